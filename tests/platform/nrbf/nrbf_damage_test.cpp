// Damaged, truncated and foreign streams: each is refused with a reason, and
// thousands of mutations of a valid stream never crash the reader or make it
// read out of bounds (run under AddressSanitizer as well).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/nrbf/nrbf.hpp"
#include "../../support/stream_builder.hpp"

namespace hf::nrbf {
namespace {

using testing::StreamBuilder;

// Reads from a heap block of exactly the stream's size, so that
// AddressSanitizer catches a read one byte past the end.
std::optional<ClassRecord> ReadExact(const std::string& bytes, std::string* error = nullptr) {
  const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  return Read(std::span<const std::uint8_t>(exact.data(), exact.size()), error);
}

// Class "K": s (String), b (Boolean), n (Int32), f (Single).
StreamBuilder& ClassHead(StreamBuilder& b, std::int32_t id = 1, std::int32_t lib = 2) {
  return b.U8(5).I32(id).Str("K").I32(4).Str("s").Str("b").Str("n").Str("f")
      .U8(1).U8(0).U8(0).U8(0).U8(1).U8(8).U8(11).I32(lib);
}

std::string Valid() {
  StreamBuilder b;
  b.Header(1).Library(2, "L");
  return ClassHead(b).ObjectString(3, "text").U8(1).I32(7).F32(0.25f).End().str();
}

std::string WithHead(std::string_view tail) {
  StreamBuilder b;
  b.Header(1).Library(2, "L");
  return ClassHead(b).Raw(tail).str();
}

struct Refusal {
  const char* what;
  std::string bytes;
  const char* reason;  // part of the error message
};

TEST(NrbfReader, RefusesEachKindOfDamageWithAReason) {
  const std::string values = StreamBuilder().ObjectString(3, "text").U8(1).I32(7).F32(0.25f).str();
  const Refusal cases[] = {
      {"empty", "", "empty stream"},
      {"foreign bytes", "PK\x03\x04 not ours", "no serialization header"},
      {"truncated header", StreamBuilder().U8(0).I32(1).str(), "truncated header"},
      {"version 2.0", StreamBuilder().Header(1, 2, 0).str(), "unsupported format version 2.0"},
      {"no records at all", StreamBuilder().Header(1).str(), "missing message end"},
      {"no message end", WithHead(values), "missing message end"},
      {"unknown record type", StreamBuilder().Header(1).U8(200).str(), "unsupported record type 200"},
      {"array at top level", StreamBuilder().Header(1).U8(15).I32(1).I32(3).U8(8).str(),
       "unsupported record type 15"},
      {"method call", StreamBuilder().Header(1).U8(21).str(), "unsupported record type 21"},
      {"root never written", StreamBuilder().Header(1).Library(2, "L").End().str(), "root object 1 not found"},
      {"class is not the root",
       [] {
         StreamBuilder b;
         b.Header(1).Library(2, "L");
         return ClassHead(b, 5).str();
       }(),
       "is not the root object 1"},
      {"second class record", WithHead(values + StreamBuilder().U8(5).str()), "second class record"},
      {"undeclared library",
       [] {
         StreamBuilder b;
         b.Header(1).Library(2, "L");
         return ClassHead(b, 1, 3).str();
       }(),
       "undeclared library 3"},
      {"library declared twice", StreamBuilder().Header(1).Library(2, "L").Library(2, "M").str(),
       "library id 2 declared twice"},
      {"negative member count", StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(-1).str(),
       "bad member count -1"},
      {"member count over the limit",
       StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(1025).Raw(std::string(4000, 'a')).str(),
       "bad member count 1025"},
      {"member count above the bytes left",
       StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(1000).Str("a").str(),
       "bad member count 1000"},
      {"string length above 1 MiB", StreamBuilder().Header(1).Library(2, "").U8(6).I32(3).U8(0x81).U8(0x80).U8(0x40).str(),
       "too long"},
      {"string length above the bytes left", StreamBuilder().Header(1).Library(2, "").ObjectString(3, "").str().substr(0, 28)
           + "\x05" "ab",
       "truncated string object"},
      // At the boundary: one byte more than is left is refused at the string;
      // exactly what is left is read, and the stream ends after it.
      {"string length one above the bytes left",
       StreamBuilder().Header(1).Library(2, "").ObjectString(3, "").str().substr(0, 28) + "\x03" "ab",
       "truncated string object"},
      {"string length exactly the bytes left",
       StreamBuilder().Header(1).Library(2, "").ObjectString(3, "").str().substr(0, 28) + "\x02" "ab",
       "missing message end"},
      {"length prefix of six bytes",
       StreamBuilder().Header(1).U8(12).I32(2).U8(0x80).U8(0x80).U8(0x80).U8(0x80).U8(0x80).U8(0x00).str(),
       "bad length prefix"},
      {"length prefix above 2^31-1",
       StreamBuilder().Header(1).U8(12).I32(2).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x08).str(),
       "bad length prefix"},
      {"invalid UTF-8 in a string", WithHead(StreamBuilder().U8(6).I32(3).Str("\xC3\x28").str()), "not valid UTF-8"},
      {"bad binary type",
       StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(1).Str("x").U8(8).str(),
       "bad binary type 8"},
      {"primitive type 4",
       StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(1).Str("x").U8(0).U8(4).str(),
       "bad primitive type 4"},
      {"primitive type String",
       StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(1).Str("x").U8(0).U8(18).str(),
       "bad primitive type 18"},
      {"Int64 member value",
       StreamBuilder().Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(1).Str("x").U8(0).U8(9).I32(2)
           .I32(0).I32(0).End().str(),
       "unsupported primitive type Int64"},
      {"Boolean byte 2", WithHead(StreamBuilder().ObjectNull().U8(2).I32(7).F32(1).End().str()), "Boolean value 2"},
      {"array as a member value", WithHead(StreamBuilder().U8(17).I32(3).I32(0).str()), "unsupported record type 17"},
      {"reference to nothing", WithHead(StreamBuilder().Reference(42).U8(0).I32(0).F32(0).End().str()),
       "refers to unknown object 42"},
      {"reference to the class itself", WithHead(StreamBuilder().Reference(1).U8(0).I32(0).F32(0).End().str()),
       "refers to non-string object 1"},
      {"object id used twice",
       WithHead(StreamBuilder().ObjectString(1, "dup").U8(0).I32(0).F32(0).End().str()), "object id 1 used twice"},
      {"null run of zero", WithHead(StreamBuilder().U8(13).U8(0).str()), "bad null count 0"},
      {"null run past the members", WithHead(StreamBuilder().U8(14).I32(5).str()), "bad null count 5"},
      {"bytes after the message end", Valid() + "x", "1 bytes after the message end"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(ReadExact(c.bytes, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(NrbfReader, NullRunOverAPrimitiveIsRefused) {
  // Members: a (String), n (Int32), z (String); a run of two nulls from a
  // would have to cover the inline n.
  StreamBuilder b;
  b.Header(1).Library(2, "L").U8(5).I32(1).Str("K").I32(3).Str("a").Str("n").Str("z")
      .U8(1).U8(0).U8(1).U8(8).I32(2).U8(13).U8(2).I32(0).ObjectNull().End();
  std::string error;
  EXPECT_FALSE(Read(b.str(), &error));
  EXPECT_NE(error.find("covers primitive member n"), std::string::npos) << error;
}

TEST(NrbfReader, TheValidFixtureReads) {
  // Guards the refusal tests above: their streams differ from this one only
  // by the damage they name.
  std::string error;
  auto r = Read(Valid(), &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->members[0].value, Value(std::string("text")));
  EXPECT_EQ(r->members[1].value, Value(true));
  EXPECT_EQ(r->members[2].value, Value(std::int32_t{7}));
  EXPECT_EQ(r->members[3].value, Value(0.25f));
}

std::string Sample() {
  // A record shaped like the save file's: 23 members with a reference.
  ClassRecord r;
  r.className = "Sample";
  r.libraryName = "Library, Version=1.0.0.0";
  for (int i = 0; i < 6; ++i) r.members.push_back(Member::Text("t" + std::to_string(i), i % 3 ? "vä" : "ş"));
  r.members[4] = Member::Text("t4", std::nullopt);
  for (int i = 0; i < 4; ++i) r.members.push_back(Member::Boolean("b" + std::to_string(i), i % 2));
  for (int i = 0; i < 8; ++i) r.members.push_back(Member::Int32("i" + std::to_string(i), i * 1000 - 3));
  for (int i = 0; i < 3; ++i) r.members.push_back(Member::Boolean("c" + std::to_string(i), false));
  r.members.push_back(Member::Single("f0", 0.75f));
  r.members.push_back(Member::Single("f1", 1.0f));
  return *Write(r, {.shareEqualStrings = true});
}

void ExpectCleanOutcome(const std::string& bytes) {
  std::string error;
  auto r = ReadExact(bytes, &error);
  if (r) {
    EXPECT_TRUE(error.empty());
    EXPECT_LE(r->members.size(), static_cast<std::size_t>(kMaxMembers));
  } else {
    EXPECT_FALSE(error.empty());
  }
}

TEST(NrbfReader, EveryTruncationIsRefused) {
  const std::string full = Sample();
  ASSERT_TRUE(Read(full));
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::string error;
    EXPECT_FALSE(ReadExact(full.substr(0, n), &error)) << "prefix of " << n << " bytes";
    EXPECT_FALSE(error.empty());
  }
}

TEST(NrbfReader, EverySingleBitFlipEndsCleanly) {
  const std::string full = Sample();
  int refused = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string m = full;
      m[i] = static_cast<char>(m[i] ^ (1 << bit));
      ExpectCleanOutcome(m);
      if (!ReadExact(m)) ++refused;
    }
  }
  // Flips in the structure are caught; flips inside text or numbers may not be.
  EXPECT_GT(refused, 0);
}

TEST(NrbfReader, RandomMutationsNeverCrash) {
  const std::string full = Sample();
  std::mt19937 rng(20210815);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 20000; ++round) {
    std::string m = full;
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits && !m.empty(); ++e) {
      switch (pick(5)) {
        case 0: m[pick(m.size())] = static_cast<char>(pick(256)); break;              // overwrite
        case 1: m[pick(m.size())] ^= static_cast<char>(1 << pick(8)); break;          // flip
        case 2: m.erase(pick(m.size()), 1 + pick(8)); break;                          // delete
        case 3: m.insert(pick(m.size()), 1 + pick(4), static_cast<char>(pick(256))); break;  // insert
        default: m.resize(pick(m.size())); break;                                     // truncate
      }
    }
    ExpectCleanOutcome(m);
  }
}

}  // namespace
}  // namespace hf::nrbf
