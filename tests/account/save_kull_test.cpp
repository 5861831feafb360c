// The save-file record: its stream, the file on disk, the protected password,
// and streams written by other writers or damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "../support/stream_builder.hpp"
#include "account/password_protect.hpp"
#include "account/save_kull.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"
#include "platform/nrbf/nrbf.hpp"
#include "../support/temp_folder.hpp"

namespace hf {
namespace {

namespace fs = std::filesystem;
using nrbf::BinaryType;
using nrbf::PrimitiveType;
using nrbf::testing::StreamBuilder;

// The member list of the file: name, binary type, primitive type.
struct MemberInfo {
  const char* name;
  BinaryType binary;
  PrimitiveType primitive;
};
constexpr BinaryType S = BinaryType::String, P = BinaryType::Primitive;
constexpr PrimitiveType N = PrimitiveType::None, B = PrimitiveType::Boolean, I = PrimitiveType::Int32,
                        F = PrimitiveType::Single;
const MemberInfo kMembers[23] = {
    {"savedUsername", S, N}, {"savedEmail", S, N},    {"savedPassword", S, N}, {"istToday", S, N},
    {"tecToday", S, N},      {"userid", S, N},        {"yeniOyuncus", P, B},   {"isAutoLogOns", P, B},
    {"isSoundsOnS", P, B},   {"isDuelInvite", P, B},  {"proPicInd2", P, I},    {"girisRekSayac", P, I},
    {"rateSayac", P, I},     {"updateIndex", P, I},   {"istStatus", P, I},     {"toplamPuan", P, I},
    {"offlineHak", P, I},    {"newMailind", P, I},    {"istDY", P, B},         {"ist1v1", P, B},
    {"istKlas", P, B},       {"ses", P, F},           {"music", P, F},
};

// A stream as another writer may lay it out: any ids and library name, and
// `values` holding the 23 member values.
std::string ForeignStream(std::int32_t root, std::int32_t lib, std::string_view libName, const std::string& values,
                          std::string_view className = "SaveKull") {
  StreamBuilder b;
  b.Header(root).Library(lib, libName).U8(5).I32(root).Str(className).I32(23);
  for (const MemberInfo& m : kMembers) b.Str(m.name);
  for (const MemberInfo& m : kMembers) b.U8(static_cast<std::uint8_t>(m.binary));
  for (const MemberInfo& m : kMembers) {
    if (m.binary == P) b.U8(static_cast<std::uint8_t>(m.primitive));
  }
  b.I32(lib).Raw(values).End();
  return b.str();
}

// Values after the six text members: the numbers and flags of a typical file.
std::string TailValues(bool unusedSet = false) {
  StreamBuilder b;
  b.U8(1).U8(unusedSet).U8(1).U8(0);                  // yeniOyuncus, isAutoLogOns, isSoundsOnS, isDuelInvite
  b.I32(7).I32(3).I32(2).I32(unusedSet ? 11 : 0).I32(unusedSet ? 12 : 0);  // ... updateIndex, istStatus
  b.I32(1500).I32(4).I32(9);                           // toplamPuan, offlineHak, newMailind
  b.U8(unusedSet).U8(unusedSet).U8(unusedSet);        // istDY, ist1v1, istKlas
  b.F32(0.5f).F32(0.25f);                              // ses, music
  return b.str();
}

SaveKull Filled() {
  SaveKull k;
  k.savedUsername = "Şule Çağ";
  k.savedEmail = "şulexçağ";
  k.savedPassword = "pw-1";
  k.userid = "uid-7f3a";
  k.yeniOyuncus = true;
  k.isSoundsOnS = true;
  k.isDuelInvite = true;
  k.proPicInd2 = 12;
  k.girisRekSayac = 5;
  k.rateSayac = -3;
  k.toplamPuan = 123456;
  k.offlineHak = 8;
  k.newMailind = 2;
  k.ses = 0.75f;
  k.music = 0.125f;
  return k;
}

SaveKull WithUnusedSet(SaveKull k) {
  k.istToday = "01-02-2021";
  k.tecToday = "x";
  k.isAutoLogOns = true;
  k.updateIndex = 4;
  k.istStatus = 9;
  k.istDY = k.ist1v1 = k.istKlas = true;
  return k;
}

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(SaveKullStream, EveryUsedMemberRoundTrips) {
  const SaveKull k = Filled();
  std::string error;
  auto bytes = EncodeSaveKull(k, &error);
  ASSERT_TRUE(bytes) << error;
  auto back = DecodeSaveKull(*bytes, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, k);

  SaveKull nulls;  // null texts and zero values survive as such
  auto back2 = DecodeSaveKull(*EncodeSaveKull(nulls));
  ASSERT_TRUE(back2);
  EXPECT_EQ(*back2, nulls);
  EXPECT_FALSE(back2->savedUsername.has_value());
}

TEST(SaveKullStream, HasTheDocumentedLayoutAndUnusedMembersAtDefaults) {
  auto bytes = EncodeSaveKull(WithUnusedSet(Filled()));
  ASSERT_TRUE(bytes);
  std::string error;
  auto c = nrbf::Read(*bytes, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->objectId, 1);
  EXPECT_EQ(c->libraryId, 2);
  EXPECT_EQ(c->className, "SaveKull");
  EXPECT_EQ(c->libraryName, kSaveLibraryName);
  ASSERT_EQ(c->members.size(), 23u);
  for (int i = 0; i < 23; ++i) {
    SCOPED_TRACE(kMembers[i].name);
    EXPECT_EQ(c->members[i].name, kMembers[i].name);
    EXPECT_EQ(c->members[i].binaryType, kMembers[i].binary);
    EXPECT_EQ(c->members[i].primitiveType, kMembers[i].primitive);
  }
  // The header: root id 1, header id -1, version 1.0.
  EXPECT_EQ(bytes->substr(0, 17), StreamBuilder().Header(1).str());
  for (const char* name : {"istToday", "tecToday"}) EXPECT_TRUE(c->Find(name)->IsNull()) << name;
  for (const char* name : {"isAutoLogOns", "istDY", "ist1v1", "istKlas"}) {
    EXPECT_EQ(c->Find(name)->value, nrbf::Value(false)) << name;
  }
  for (const char* name : {"updateIndex", "istStatus"}) {
    EXPECT_EQ(c->Find(name)->value, nrbf::Value(std::int32_t{0})) << name;
  }
  EXPECT_EQ(c->Find("toplamPuan")->value, nrbf::Value(std::int32_t{123456}));
  EXPECT_EQ(c->Find("music")->value, nrbf::Value(0.125f));
}

TEST(SaveKullStream, ReadsAnotherWritersStreamWithAReferenceAndOtherIds) {
  StreamBuilder values;
  values.ObjectString(-3, "Ali Veli").ObjectString(40, "alixveli").Reference(-3)  // password = the name
      .ObjectString(41, "old").ObjectNull().ObjectString(42, "uid-42").Raw(TailValues(true));
  std::string error;
  auto k = DecodeSaveKull(ForeignStream(9, 1000, "Other.Library, Version=3.1.0.0", values.str()), &error);
  ASSERT_TRUE(k) << error;
  EXPECT_EQ(k->savedUsername, "Ali Veli");
  EXPECT_EQ(k->savedEmail, "alixveli");
  EXPECT_EQ(k->savedPassword, "Ali Veli");
  EXPECT_EQ(k->userid, "uid-42");
  EXPECT_TRUE(k->yeniOyuncus);
  EXPECT_TRUE(k->isSoundsOnS);
  EXPECT_FALSE(k->isDuelInvite);
  EXPECT_EQ(k->proPicInd2, 7);
  EXPECT_EQ(k->girisRekSayac, 3);
  EXPECT_EQ(k->rateSayac, 2);
  EXPECT_EQ(k->toplamPuan, 1500);
  EXPECT_EQ(k->offlineHak, 4);
  EXPECT_EQ(k->newMailind, 9);
  EXPECT_EQ(k->ses, 0.5f);
  EXPECT_EQ(k->music, 0.25f);
  // Unused members are ignored on reading.
  EXPECT_FALSE(k->istToday.has_value());
  EXPECT_FALSE(k->isAutoLogOns);
  EXPECT_EQ(k->updateIndex, 0);
  EXPECT_EQ(k->istStatus, 0);
  EXPECT_FALSE(k->istDY || k->ist1v1 || k->istKlas);
}

TEST(SaveKullStream, RefusesWhatIsNotASaveKull) {
  const std::string texts = StreamBuilder().ObjectNull().ObjectNull().ObjectNull().ObjectNull().ObjectNull()
                                .ObjectNull().str();
  // ses written as Int32 instead of Single.
  std::string wrongType = ForeignStream(1, 2, "L", texts + TailValues());
  {
    // The last primitive types: istKlas Boolean, ses Single, music Single.
    const std::string head = StreamBuilder().U8(1).U8(11).U8(11).str();
    const std::string swapped = StreamBuilder().U8(1).U8(8).U8(11).str();
    const auto at = wrongType.find(head);
    ASSERT_NE(at, std::string::npos);
    wrongType.replace(at, head.size(), swapped);
  }
  std::string renamed = ForeignStream(1, 2, "L", texts + TailValues());
  renamed.replace(renamed.find("music"), 5, "muzik");
  StreamBuilder shortClass;
  shortClass.Header(1).Library(2, "L").U8(5).I32(1).Str("SaveKull").I32(1).Str("savedUsername").U8(1).I32(2)
      .ObjectNull().End();
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"another class", ForeignStream(1, 2, "L", texts + TailValues(), "Settings"), "not a SaveKull"},
      {"one member", shortClass.str(), "1 members instead of 23"},
      {"a renamed member", renamed, "member 23 is muzik instead of music"},
      {"a member of another type", wrongType, "member ses has the wrong type"},
      {"not a stream", "{\"savedUsername\":\"x\"}", "no serialization header"},
      {"empty", "", "empty stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(DecodeSaveKull(c.bytes, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The untouched fixture is accepted, so each refusal is due to its change.
  EXPECT_TRUE(DecodeSaveKull(ForeignStream(1, 2, "L", texts + TailValues())));
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
  }
  fs::path SavePath() const { return SaveFile::In(folder_.path()); }

  testing::TempFolder folder_;
  keystore::FileKeyStore keys_{folder_.path() / keystore::FileKeyStore::kFileName};
};

TEST_F(SaveFileTest, LivesInTheDataFolderUnderItsName) {
  EXPECT_EQ(SavePath(), folder_.path() / "zuvero2021.gd");
  EXPECT_TRUE(SavePath().string().ends_with("/zuvero2021.gd"));
}

TEST_F(SaveFileTest, WritesWholeAndAtomicallyWithOwnerOnlyAccess) {
  std::string error;
  SaveKull first = Filled();
  ASSERT_TRUE(SaveFile::Write(SavePath(), first, &error)) << error;
  SaveKull second = Filled();
  second.savedUsername = "x";  // a shorter file replaces a longer one whole
  second.savedEmail.reset();
  ASSERT_TRUE(SaveFile::Write(SavePath(), second, &error)) << error;
  EXPECT_EQ(Contents(SavePath()), *EncodeSaveKull(second));
  auto back = SaveFile::Read(SavePath(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, second);

  struct stat st {};
  ASSERT_EQ(::stat(SavePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(folder_.path())) {
    ++entries;
    EXPECT_EQ(e.path(), SavePath());  // no temporary file is left behind
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SaveFileTest, AFailedWriteLeavesTheOldFileAsItWas) {
  ASSERT_TRUE(SaveFile::Write(SavePath(), Filled()));
  const std::string before = Contents(SavePath());
  SaveKull bad = Filled();
  bad.savedUsername = std::string("\xC3\x28");  // not UTF-8: cannot be written faithfully
  std::string error;
  EXPECT_FALSE(SaveFile::Write(SavePath(), bad, &error));
  EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;
  EXPECT_EQ(Contents(SavePath()), before);

  const fs::path blocked = folder_.path() / "file" / "zuvero2021.gd";  // its folder is a file
  Put(folder_.path() / "file", "x");
  EXPECT_FALSE(SaveFile::Write(blocked, Filled(), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SaveFileTest, MissingIsSilentAndUnreadableSaysWhy) {
  std::string error = "unchanged?";
  EXPECT_FALSE(SaveFile::Read(SavePath(), &error));
  EXPECT_EQ(error, "");

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty file", "", "empty stream"},
      {"foreign file", "\x89PNG\r\n\x1a\n", "no serialization header"},
      {"too large", std::string(SaveFile::kMaxBytes + 1, '\0'), "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(SavePath(), c.bytes);
    EXPECT_FALSE(SaveFile::Read(SavePath(), &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(LoadSave(SavePath(), keys_));
    EXPECT_TRUE(log::Contains(log::Level::Info, "treated as missing"));
  }
  fs::remove(SavePath());
  fs::create_directory(SavePath());
  EXPECT_FALSE(SaveFile::Read(SavePath(), &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // A named pipe is refused at once (opened without a writer it would block),
  // and is no save file to the game: it is replaced by the next write.
  fs::remove(SavePath());
  ASSERT_EQ(::mkfifo(SavePath().c_str(), 0600), 0);
  EXPECT_FALSE(SaveFile::Read(SavePath(), &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(LoadSave(SavePath(), keys_));
  ASSERT_TRUE(StoreSave(SavePath(), Filled(), keys_));
  EXPECT_EQ(LoadSave(SavePath(), keys_)->record, Filled());
}

TEST_F(SaveFileTest, TruncatedAndBitFlippedFilesAreNoFileNeverACrash) {
  ASSERT_TRUE(SaveFile::Write(SavePath(), Filled()));
  const std::string good = Contents(SavePath());
  for (std::size_t n = 0; n < good.size(); ++n) {
    Put(SavePath(), good.substr(0, n));
    std::string error;
    EXPECT_FALSE(SaveFile::Read(SavePath(), &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  std::mt19937 rng(4242);
  int refused = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string bad = good;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= static_cast<char>(1u << (rng() % 8));
    std::string error;
    auto r = DecodeSaveKull(bad, &error);
    if (!r) {
      ++refused;
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_F(SaveFileTest, ThePasswordIsNeverInTheFileInClear) {
  SaveKull k = Filled();
  k.savedPassword = "Gizli-Şifre-9";
  ASSERT_TRUE(StoreSave(SavePath(), k, keys_));
  const std::string bytes = Contents(SavePath());
  EXPECT_EQ(bytes.find("Gizli-Şifre-9"), std::string::npos);
  auto raw = SaveFile::Read(SavePath());
  ASSERT_TRUE(raw && raw->savedPassword);
  EXPECT_TRUE(IsProtected(*raw->savedPassword));

  auto loaded = LoadSave(SavePath(), keys_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->record, k);
  EXPECT_FALSE(loaded->passwordWasPlain);
}

TEST_F(SaveFileTest, APasswordReferringToTheNameIsReadAndRewrittenProtected) {
  StreamBuilder values;
  values.ObjectString(5, "Ali Veli").ObjectString(6, "alixveli").Reference(5).ObjectNull().ObjectNull()
      .ObjectString(7, "uid-1").Raw(TailValues());
  Put(SavePath(), ForeignStream(1, 3, "Another.Library", values.str()));

  auto loaded = LoadSave(SavePath(), keys_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->record.savedUsername, "Ali Veli");
  EXPECT_EQ(loaded->record.savedPassword, "Ali Veli");
  EXPECT_TRUE(loaded->passwordWasPlain);

  // The caller rewrites at once; the file then holds the protected form.
  ASSERT_TRUE(StoreSave(SavePath(), loaded->record, keys_));
  auto raw = SaveFile::Read(SavePath());
  ASSERT_TRUE(raw && raw->savedPassword);
  EXPECT_TRUE(IsProtected(*raw->savedPassword));
  auto again = LoadSave(SavePath(), keys_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->record.savedPassword, "Ali Veli");
  EXPECT_EQ(again->record.savedUsername, "Ali Veli");
  EXPECT_FALSE(again->passwordWasPlain);
}

TEST_F(SaveFileTest, APlainPasswordUnderAnotherLibraryIsReadWhollyAndUnusedMembersAreReset) {
  StreamBuilder values;
  values.ObjectString(3, "Can").ObjectString(4, "can").ObjectString(5, "plain-pw").ObjectString(6, "stale")
      .ObjectString(7, "stale2").ObjectString(8, "uid-9").Raw(TailValues(true));
  Put(SavePath(), ForeignStream(1, 2, "Some.Game, Version=1.2.3.4, Culture=neutral", values.str()));

  auto loaded = LoadSave(SavePath(), keys_);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->passwordWasPlain);
  EXPECT_EQ(loaded->record.savedPassword, "plain-pw");
  EXPECT_EQ(loaded->record.savedEmail, "can");
  EXPECT_EQ(loaded->record.userid, "uid-9");
  EXPECT_EQ(loaded->record.toplamPuan, 1500);
  EXPECT_EQ(loaded->record.music, 0.25f);

  ASSERT_TRUE(StoreSave(SavePath(), WithUnusedSet(loaded->record), keys_));
  const std::string bytes = Contents(SavePath());
  EXPECT_EQ(bytes.find("plain-pw"), std::string::npos);
  EXPECT_EQ(bytes.find("stale"), std::string::npos);
  auto c = nrbf::Read(bytes);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->Find("istToday")->IsNull());
  EXPECT_TRUE(c->Find("tecToday")->IsNull());
  for (const char* name : {"isAutoLogOns", "istDY", "ist1v1", "istKlas"}) {
    EXPECT_EQ(c->Find(name)->value, nrbf::Value(false)) << name;
  }
  for (const char* name : {"updateIndex", "istStatus"}) {
    EXPECT_EQ(c->Find(name)->value, nrbf::Value(std::int32_t{0})) << name;
  }
}

TEST_F(SaveFileTest, ALostKeyReadsAsAnEmptyPasswordAndKeepsTheRest) {
  SaveKull k = Filled();
  ASSERT_TRUE(StoreSave(SavePath(), k, keys_));
  fs::remove(keys_.path());
  log::Clear();
  auto loaded = LoadSave(SavePath(), keys_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->record.savedPassword, "");
  EXPECT_FALSE(loaded->passwordWasPlain);
  EXPECT_EQ(loaded->record.savedUsername, k.savedUsername);
  EXPECT_EQ(loaded->record.toplamPuan, k.toplamPuan);
  EXPECT_TRUE(log::Contains(log::Level::Warning, "reads as empty"));
}

TEST_F(SaveFileTest, WithoutAUsableKeyNothingIsWritten) {
  ASSERT_TRUE(StoreSave(SavePath(), Filled(), keys_));
  const std::string before = Contents(SavePath());
  Put(keys_.path(), "short");  // the key file is damaged
  log::Clear();
  SaveKull changed = Filled();
  changed.rateSayac = 99;
  EXPECT_FALSE(StoreSave(SavePath(), changed, keys_));
  EXPECT_EQ(Contents(SavePath()), before);
  EXPECT_TRUE(log::Contains(log::Level::Warning, "password cannot be protected"));
  EXPECT_EQ(Contents(keys_.path()), "short");  // and the key file is not replaced
}

}  // namespace
}  // namespace hf
