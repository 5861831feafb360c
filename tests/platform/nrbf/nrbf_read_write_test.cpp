// The writer's exact layout, round trips, and the reader on streams that use
// other ids, libraries, references and null runs than the writer does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/nrbf/nrbf.hpp"
#include "../../support/stream_builder.hpp"

namespace hf::nrbf {
namespace {

using testing::StreamBuilder;

std::string FromHex(std::string_view hex) {
  std::string out;
  int nibbles = 0, acc = 0;
  for (char ch : hex) {
    int v = -1;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    if (v < 0) continue;  // spaces separate the fields
    acc = acc * 16 + v;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(acc));
      nibbles = acc = 0;
    }
  }
  return out;
}

ClassRecord SmallRecord() {
  ClassRecord r;
  r.objectId = 1;
  r.className = "P";
  r.libraryId = 2;
  r.libraryName = "L";
  r.members = {Member::Text("a", "hi"), Member::Text("b", std::nullopt), Member::Boolean("c", true),
               Member::Int32("d", -2), Member::Single("e", 1.5f)};
  return r;
}

TEST(NrbfWriter, WritesTheDocumentedLayoutByteForByte) {
  const std::string expected = FromHex(
      "00 01000000 FFFFFFFF 01000000 00000000"       // header: root 1, header -1, version 1.0
      "0C 02000000 01 4C"                            // library 2 "L"
      "05 01000000 01 50 05000000"                   // class 1 "P", 5 members
      "01 61 01 62 01 63 01 64 01 65"                // member names a..e
      "01 01 00 00 00"                               // String, String, Primitive x3
      "01 08 0B"                                     // Boolean, Int32, Single
      "02000000"                                     // library id
      "06 03000000 02 6869"                          // a = string object 3 "hi"
      "0A"                                           // b = null
      "01"                                           // c = true
      "FEFFFFFF"                                     // d = -2
      "0000C03F"                                     // e = 1.5
      "0B");                                         // message end
  std::string error;
  auto bytes = Write(SmallRecord(), {}, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(*bytes, expected);
}

TEST(NrbfReadWrite, RoundTripKeepsEveryValueAndType) {
  ClassRecord r;
  r.objectId = 1;
  r.className = "Sample";
  r.libraryId = 2;
  r.libraryName = "Harfiyen, Version=1.0";
  r.members = {
      Member::Text("name", "Şule Çağ ıİ Ωμέγα 名前 😀"),
      Member::Text("empty", ""),
      Member::Text("none", std::nullopt),
      Member::Text("long", std::string(300, 'x')),
      Member::Boolean("yes", true),
      Member::Boolean("no", false),
      Member::Int32("min", std::numeric_limits<std::int32_t>::min()),
      Member::Int32("max", std::numeric_limits<std::int32_t>::max()),
      Member::Single("half", -0.5f),
      Member::Single("big", 3.0e38f),
  };
  std::string error;
  auto bytes = Write(r, {}, &error);
  ASSERT_TRUE(bytes) << error;
  auto back = Read(*bytes, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->objectId, 1);
  EXPECT_EQ(back->className, "Sample");
  EXPECT_EQ(back->libraryId, 2);
  EXPECT_EQ(back->libraryName, r.libraryName);
  ASSERT_EQ(back->members.size(), r.members.size());
  for (std::size_t i = 0; i < r.members.size(); ++i) {
    SCOPED_TRACE(r.members[i].name);
    EXPECT_EQ(back->members[i].name, r.members[i].name);
    EXPECT_EQ(back->members[i].binaryType, r.members[i].binaryType);
    EXPECT_EQ(back->members[i].primitiveType, r.members[i].primitiveType);
    EXPECT_EQ(back->members[i].value, r.members[i].value);
    EXPECT_FALSE(back->members[i].viaReference);
  }
  ASSERT_NE(back->Find("none"), nullptr);
  EXPECT_TRUE(back->Find("none")->IsNull());
  EXPECT_EQ(back->Find("missing"), nullptr);
}

TEST(NrbfReadWrite, LengthPrefixBoundaries) {
  // 7-bit groups: one byte up to 127, two up to 16383, three from 16384.
  struct Case {
    std::size_t length;
    std::string prefix;
  } cases[] = {{0, FromHex("00")},        {127, FromHex("7F")},     {128, FromHex("8001")},
               {16383, FromHex("FF7F")},  {16384, FromHex("808001")}, {kMaxStringBytes, FromHex("808040")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ClassRecord r;
    r.className = "S";
    r.members = {Member::Text("t", std::string(c.length, 'q'))};
    auto bytes = Write(r);
    ASSERT_TRUE(bytes);
    const std::string tail = c.prefix + std::string(c.length, 'q') + FromHex("0B");
    ASSERT_GE(bytes->size(), tail.size());
    EXPECT_EQ(bytes->substr(bytes->size() - tail.size()), tail);
    auto back = Read(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<std::string>(back->members[0].value).size(), c.length);
  }
}

TEST(NrbfReadWrite, NanSurvivesAsNan) {
  ClassRecord r;
  r.className = "S";
  r.members = {Member::Single("f", std::numeric_limits<float>::quiet_NaN())};
  auto back = Read(*Write(r));
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::isnan(std::get<float>(back->members[0].value)));
}

TEST(NrbfWriter, SharedStringsBecomeMemberReferences) {
  ClassRecord r;
  r.className = "S";
  r.members = {Member::Text("a", "same"), Member::Text("b", "other"), Member::Text("c", "same")};
  auto shared = Write(r, {.shareEqualStrings = true});
  auto separate = Write(r);
  ASSERT_TRUE(shared && separate);
  // "same" is written once and referred to by id 3.
  EXPECT_NE(shared->find(FromHex("09 03000000 0B")), std::string::npos);
  EXPECT_EQ(separate->find(FromHex("09 03000000")), std::string::npos);
  auto back = Read(*shared);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->members[2].value, Value(std::string("same")));
  EXPECT_TRUE(back->members[2].viaReference);
  EXPECT_FALSE(back->members[0].viaReference);
}

TEST(NrbfWriter, RefusesWhatItCannotWriteFaithfully) {
  Member object = Member::Text("o", "x");
  object.binaryType = BinaryType::Object;
  Member int64 = Member::Int32("i", 1);
  int64.primitiveType = PrimitiveType::Int64;
  Member mismatch = Member::Boolean("b", true);
  mismatch.value = std::int32_t{1};
  Member textInPrimitive = Member::Int32("n", 0);
  textInPrimitive.value = std::string("0");
  struct Case {
    const char* what;
    Member member;
    const char* error;
  } cases[] = {
      {"object member", object, "only String and Primitive"},
      {"Int64 primitive", int64, "only Boolean, Int32 and Single"},
      {"bool typed, int held", mismatch, "does not match"},
      {"int typed, text held", textInPrimitive, "does not match"},
      {"invalid UTF-8 text", Member::Text("t", std::string("\xC3\x28")), "not valid UTF-8"},
      {"text above the limit", Member::Text("t", std::string(kMaxStringBytes + 1, 'a')), "longer than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassRecord r;
    r.className = "S";
    r.members = {c.member};
    std::string error;
    EXPECT_FALSE(Write(r, {}, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  ClassRecord badName;
  badName.className = "\xFF";
  std::string error;
  EXPECT_FALSE(Write(badName, {}, &error));
  EXPECT_NE(error.find("class name"), std::string::npos);
}

// Class "K" with members s1, s2, s3 (String) and n (Int32), as the record of
// another writer might lay it out.
StreamBuilder& ClassK(StreamBuilder& b, std::int32_t id, std::int32_t lib) {
  return b.U8(5).I32(id).Str("K").I32(4).Str("s1").Str("s2").Str("s3").Str("n")
      .U8(1).U8(1).U8(1).U8(0).U8(8).I32(lib);
}

TEST(NrbfReader, TakesAnyIdsLibraryAndBothReferenceDirections) {
  StreamBuilder b;
  b.Header(77).Library(-40, "Some.Other.Assembly, Culture=neutral");
  ClassK(b, 77, -40)
      .ObjectString(500, "first")
      .Reference(500)   // back to s1
      .Reference(-9)    // forward, to a string written after the class
      .I32(12345)
      .ObjectString(-9, "later")
      .End();
  std::string error;
  auto r = Read(b.str(), &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->objectId, 77);
  EXPECT_EQ(r->libraryId, -40);
  EXPECT_EQ(r->libraryName, "Some.Other.Assembly, Culture=neutral");
  EXPECT_EQ(r->className, "K");
  EXPECT_EQ(r->members[0].value, Value(std::string("first")));
  EXPECT_EQ(r->members[1].value, Value(std::string("first")));
  EXPECT_TRUE(r->members[1].viaReference);
  EXPECT_EQ(r->members[2].value, Value(std::string("later")));
  EXPECT_TRUE(r->members[2].viaReference);
  EXPECT_EQ(r->members[3].value, Value(std::int32_t{12345}));
}

TEST(NrbfReader, NullRunsAndLateLibraries) {
  struct Case {
    const char* what;
    std::string values;  // the records for s1, s2, s3
  } cases[] = {
      {"ObjectNullMultiple256 of 3", StreamBuilder().U8(13).U8(3).str()},
      {"ObjectNullMultiple of 3", StreamBuilder().U8(14).I32(3).str()},
      {"null, then a run of 2", StreamBuilder().ObjectNull().U8(13).U8(2).str()},
      {"library before a value", StreamBuilder().Library(9, "x").ObjectNull().ObjectNull().ObjectNull().str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    b.Header(1).Library(2, "L");
    ClassK(b, 1, 2).Raw(c.values).I32(-1).End();
    std::string error;
    auto r = Read(b.str(), &error);
    ASSERT_TRUE(r) << error;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r->members[i].IsNull()) << i;
    EXPECT_EQ(r->members[3].value, Value(std::int32_t{-1}));
  }
}

TEST(NrbfUtf8, AcceptsWellFormedAndRefusesMalformed) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC4\xB1", true},              // ı
      {"\xE2\x82\xAC", true},          // €
      {"\xF0\x9F\x98\x80", true},      // 😀
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\x80", false},                 // lone continuation
      {"\xC0\xAF", false},             // overlong "/"
      {"\xE0\x80\xAF", false},         // overlong, three bytes
      {"\xED\xA0\x80", false},         // surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\xE2\x82", false},             // cut short
      {"\xC4\x41", false},             // bad continuation
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace hf::nrbf
