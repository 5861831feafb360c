// Writes, reads, snapshots, keys, push keys, server timestamps, threads.
#include "db_test_support.hpp"

#include <set>

namespace hf::db::testing {
namespace {

using WriteReadTest = DatabaseTest;

TEST_F(WriteReadTest, SetThenReadBack) {
  ASSERT_TRUE(SetNow("Main/Scores/u1", {{"Name", "Ali Veli"}, {"Hak", 5}, {"Level", 0}}).ok());
  auto r = Get(db_->Ref("Main/Scores/u1"));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.snapshot.Exists());
  EXPECT_EQ(r.snapshot.Key(), "u1");
  EXPECT_EQ(r.snapshot.Child("Name").GetValue(), "Ali Veli");
  EXPECT_EQ(r.snapshot.ChildrenCount(), 3u);
  EXPECT_EQ(Read("Main/Scores/u1/Hak"), 5);
}

TEST_F(WriteReadTest, SnapshotChildByPathAndMissingChild) {
  ASSERT_TRUE(SetNow("r", {{"Board", {{"s1", 4}}}}).ok());
  auto s = Get(db_->Ref("r")).snapshot;
  EXPECT_EQ(s.Child("Board/s1").GetValue(), 4);
  EXPECT_EQ(s.Child("Board/s1").Key(), "s1");
  EXPECT_TRUE(s.HasChild("Board/s1"));
  EXPECT_FALSE(s.HasChild("Board/s2"));
  EXPECT_FALSE(s.Child("Board/s2").Exists());
  EXPECT_EQ(s.Child("Board/s2").Key(), "s2");
  EXPECT_FALSE(s.Child("Board/s1/deeper").Exists());
  EXPECT_TRUE(s.Child("Board/s2").GetValue().is_null());
}

TEST_F(WriteReadTest, ChildrenComeInKeyOrderIntegerKeysFirst) {
  ASSERT_TRUE(SetNow("k", {{"10", 1}, {"9", 1}, {"-1", 1}, {"a", 1}, {"B", 1}, {"01", 1}, {"s10", 1}, {"s2", 1},
                           {"2147483648", 1}, {"-0", 1}})
                  .ok());
  std::vector<std::string> keys;
  for (const auto& c : Get(db_->Ref("k")).snapshot.Children()) keys.push_back(c.Key());
  // "01", "-0" and numbers past 32 bits are texts, sorted by their bytes.
  EXPECT_EQ(keys, (std::vector<std::string>{"-1", "9", "10", "-0", "01", "2147483648", "B", "a", "s10", "s2"}));
}

TEST_F(WriteReadTest, NumbersKeepIntegerOrFloat) {
  ASSERT_TRUE(SetNow("n", {{"i", 3}, {"f", 3.0}, {"neg", -7}, {"big", 9007199254740993LL}, {"u", 5u}}).ok());
  const Value v = Read("n");
  EXPECT_TRUE(v["i"].is_number_integer());
  EXPECT_TRUE(v["f"].is_number_float());
  EXPECT_EQ(v["big"].get<int64_t>(), 9007199254740993LL);
  EXPECT_EQ(v["neg"].get<int>(), -7);
  EXPECT_EQ(v["u"].get<int>(), 5);
}

TEST_F(WriteReadTest, SetNullRemovesAndPrunesEmptyParents) {
  ASSERT_TRUE(SetNow("a/b/c", 1).ok());
  ASSERT_TRUE(SetNow("a/x", 2).ok());
  ASSERT_TRUE(SetNow("a/b/c", nullptr).ok());
  EXPECT_EQ(Read("a"), (Value{{"x", 2}})) << "a/b, left empty, vanishes; a keeps x";
  ASSERT_TRUE(SetNow("a/x", nullptr).ok());
  EXPECT_FALSE(Get(db_->Ref("a")).snapshot.Exists());
  EXPECT_TRUE(Read("").is_null()) << "the whole tree is now empty";
}

TEST_F(WriteReadTest, EmptyObjectsAndNullChildrenVanish) {
  ASSERT_TRUE(SetNow("e", {{"keep", 1}, {"gone", nullptr}, {"empty", Value::object()}, {"deep", {{"x", Value::object()}}}})
                  .ok());
  EXPECT_EQ(Read("e"), (Value{{"keep", 1}}));
  ASSERT_TRUE(SetNow("e", Value::object()).ok());
  EXPECT_FALSE(Get(db_->Ref("e")).snapshot.Exists()) << "setting an empty object is removal";
}

TEST_F(WriteReadTest, RemoveIsSetNull) {
  ASSERT_TRUE(SetNow("r/a", 1).ok());
  ASSERT_TRUE(Wait([&](WriteCallback cb) { db_->Ref("r/a").Remove(std::move(cb)); }).ok());
  EXPECT_FALSE(Get(db_->Ref("r")).snapshot.Exists());
}

TEST_F(WriteReadTest, UpdateWithPathKeysLeavesOtherKeys) {
  ASSERT_TRUE(SetNow("Main/Scores/u1", {{"Name", "A"}, {"Hak", 5}, {"Stats", {{"w", 1}, {"l", 2}}}}).ok());
  ASSERT_TRUE(UpdateNow("Main/Scores/u1", {{"Hak", 4}, {"Stats/w", 2}, {"New/deep/key", true}}).ok());
  EXPECT_EQ(Read("Main/Scores/u1"),
            (Value{{"Name", "A"}, {"Hak", 4}, {"Stats", {{"w", 2}, {"l", 2}}}, {"New", {{"deep", {{"key", true}}}}}}));
  // A null in an update removes that key; an object replaces the child whole.
  ASSERT_TRUE(UpdateNow("Main/Scores/u1", {{"Name", nullptr}, {"Stats", {{"w", 0}}}}).ok());
  EXPECT_EQ(Read("Main/Scores/u1"), (Value{{"Hak", 4}, {"Stats", {{"w", 0}}}, {"New", {{"deep", {{"key", true}}}}}}));
}

TEST_F(WriteReadTest, UpdateOfTheRootAndEmptyUpdate) {
  ASSERT_TRUE(UpdateNow("", {{"Main/Settings/Versiyon", "1.0"}, {"TimeSetter/Time", 5}}).ok());
  EXPECT_EQ(Read("Main/Settings/Versiyon"), "1.0");
  EXPECT_TRUE(UpdateNow("x", Value::object()).ok());
  EXPECT_FALSE(Get(db_->Ref("x")).snapshot.Exists());
}

TEST_F(WriteReadTest, OverlappingUpdateKeysAreRefused) {
  auto r = UpdateNow("u", {{"a", 1}, {"a/b", 2}});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("overlap"), std::string::npos);
  EXPECT_FALSE(Get(db_->Ref("u")).snapshot.Exists());
  EXPECT_TRUE(UpdateNow("u", {{"a", 1}, {"ab/c", 2}}).ok()) << "a mere common prefix of text is fine";
}

TEST_F(WriteReadTest, PlainValueOnTheWayIsReplacedByAnObject) {
  ASSERT_TRUE(SetNow("p", 5).ok());
  ASSERT_TRUE(SetNow("p/q", 1).ok());
  EXPECT_EQ(Read("p"), (Value{{"q", 1}}));
}

TEST_F(WriteReadTest, ReadAfterWriteSeesTheWriteWithoutWaiting) {
  db_->Ref("order").Set(1);
  db_->Ref("order").Set(2);
  EXPECT_EQ(Read("order"), 2);
}

// ------------------------------------------------------------ keys

struct BadKey {
  const char* name;
  std::string key;
};
void PrintTo(const BadKey& k, std::ostream* os) { *os << k.name; }

class BadKeyTest : public DatabaseTest, public ::testing::WithParamInterface<BadKey> {};

TEST_P(BadKeyTest, RefusedWithAClearErrorAndNothingWritten) {
  const std::string& key = GetParam().key;
  auto set = Wait([&](WriteCallback cb) { db_->Ref("Main").Child(key).Set(1, std::move(cb)); });
  EXPECT_FALSE(set.ok());
  EXPECT_FALSE(set.error.empty());
  auto update = UpdateNow("Main", {{key, 1}, {"fine", 2}});
  EXPECT_FALSE(update.ok());
  auto nested = SetNow("Main", {{"ok", {{key, 1}}}});
  EXPECT_FALSE(nested.ok());
  EXPECT_FALSE(Get(db_->Ref("Main")).snapshot.Exists()) << "nothing of any of the three is written";
  auto read = Get(db_->Ref("Main").Child(key));
  EXPECT_FALSE(read.ok());
  EXPECT_TRUE(log::Contains(log::Level::Error, "refused"));
}

INSTANTIATE_TEST_SUITE_P(Keys, BadKeyTest,
                         ::testing::Values(BadKey{"empty", ""}, BadKey{"dot", "a.b"}, BadKey{"hash", "a#b"},
                                           BadKey{"dollar", "$a"}, BadKey{"open", "a["}, BadKey{"close", "]"},
                                           BadKey{"newline", "a\nb"}, BadKey{"tab", "\t"},
                                           BadKey{"nul", std::string("a\0b", 3)}, BadKey{"del", "a\x7f"},
                                           BadKey{"badutf8", "\xc3("}, BadKey{"long", std::string(769, 'k')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteReadTest, EmptyPieceInAPathIsRefused) {
  // "Main/Rooms/" + an empty room id must not address the whole table.
  ASSERT_TRUE(SetNow("Main/Rooms/r1/State", 0).ok());
  auto r = Wait([&](WriteCallback cb) { db_->Ref("Main/Rooms/").Remove(std::move(cb)); });
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(Wait([&](WriteCallback cb) { db_->Ref("Main//Rooms").Remove(std::move(cb)); }).ok());
  EXPECT_FALSE(Wait([&](WriteCallback cb) { db_->Ref("Main/Rooms").Child("").Remove(std::move(cb)); }).ok());
  EXPECT_EQ(Read("Main/Rooms/r1/State"), 0);
}

TEST_F(WriteReadTest, PathsDeeperThan32KeysAreRefused) {
  auto path = [](size_t keys) {
    std::string p = "k";
    for (size_t i = 1; i < keys; ++i) p += "/k";
    return p;
  };
  EXPECT_TRUE(SetNow(path(32), 1).ok());
  EXPECT_EQ(Read(path(32)), 1);
  const WriteResult deep = SetNow(path(33), 2);
  EXPECT_FALSE(deep.ok());
  EXPECT_NE(deep.error.find("more than 32 keys"), std::string::npos) << deep.error;
  // An update's base and key together make the path.
  EXPECT_FALSE(UpdateNow(path(20), {{path(13), 3}}).ok());
  EXPECT_TRUE(UpdateNow(path(20), {{path(12), 4}}).ok());
  EXPECT_FALSE(Get(db_->Ref(path(4000))).ok()) << "a read of a very long path is refused too";
  EXPECT_EQ(Read(path(32)), 4);
}

TEST_F(WriteReadTest, UnicodeKeysAndTextsAreFine) {
  ASSERT_TRUE(SetNow("Main/UserCheck/Çağrı Işık", {{"u1", "Çağrı Işık"}}).ok());
  ASSERT_TRUE(UpdateNow("Main/Scores/u1", {{"DuelSayısı", 3}}).ok());
  EXPECT_EQ(Read("Main/UserCheck/Çağrı Işık/u1"), "Çağrı Işık");
  EXPECT_EQ(Read("Main/Scores/u1/DuelSayısı"), 3);
}

TEST_F(WriteReadTest, ArraysAndOtherNonValuesAreRefused) {
  auto r = SetNow("a", {{"list", Value::array({1, 2})}});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("array"), std::string::npos);
  EXPECT_FALSE(SetNow("a", std::nan("")).ok());
  EXPECT_FALSE(SetNow("a", std::string("\xff")).ok());
  EXPECT_FALSE(UpdateNow("a", 5).ok()) << "an update must be an object";
  EXPECT_FALSE(Get(db_->Ref("a")).snapshot.Exists());
}

// ------------------------------------------------------------ push keys

TEST_F(WriteReadTest, PushKeysAreUniqueAndSortInCreationOrder) {
  std::vector<std::string> made;
  auto rooms = db_->Ref("Main/Rooms");
  for (int i = 0; i < 300; ++i) {
    // Same millisecond, forward, and a clock that goes back.
    if (i == 100) now_ms_ += 5;
    if (i == 200) now_ms_ -= 1000;
    if (i > 200) now_ms_ += i % 2;
    auto child = rooms.Push();
    made.push_back(child.Key());
    child.Set({{"i", i}});
  }
  EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), made.size());
  auto sorted = made;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, made);
  std::vector<std::string> listed;
  for (const auto& c : Get(rooms).snapshot.Children()) {
    listed.push_back(c.Key());
    EXPECT_FALSE(IsIntegerKey(c.Key()));
    EXPECT_TRUE(CheckKey(c.Key()).empty());
  }
  EXPECT_EQ(listed, made) << "children of pushed keys come in creation order";
}

TEST_F(WriteReadTest, PushKeysOfDifferentMillisecondsCarryTheTime) {
  now_ms_ = 1000;
  const auto a = db_->Ref("x").Push().Key();
  now_ms_ = 2000;
  const auto b = db_->Ref("x").Push().Key();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_LT(a.substr(0, 8), b.substr(0, 8));
}

// ------------------------------------------------------------ server time

TEST_F(WriteReadTest, ServerTimestampIsReplacedByTheStoresClock) {
  now_ms_ = 1'234'567'890'123;
  ASSERT_TRUE(SetNow("TimeSetter/Time", ServerTimestamp()).ok());
  const Value t = Read("TimeSetter/Time");
  EXPECT_TRUE(t.is_number_integer());
  EXPECT_EQ(t.get<int64_t>(), 1'234'567'890'123);
  EXPECT_EQ(ToText(t), "1234567890123");
  now_ms_ = 99;
  ASSERT_TRUE(UpdateNow("e", {{"at", ServerTimestamp()}, {"nested/at", ServerTimestamp()}, {"x", {{"t", ServerTimestamp()}}}})
                  .ok());
  EXPECT_EQ(Read("e"), (Value{{"at", 99}, {"nested", {{"at", 99}}}, {"x", {{"t", 99}}}}));
}

// ------------------------------------------------------------ threads and readiness

TEST_F(WriteReadTest, CompletionsRunOnTheServiceThread) {
  std::promise<std::thread::id> write_thread, read_thread, ready_thread;
  db_->Ref("t").Set(1, [&](const WriteResult&) { write_thread.set_value(std::this_thread::get_id()); });
  db_->Ref("t").Get([&](const ReadResult&) { read_thread.set_value(std::this_thread::get_id()); });
  db_->CheckReady([&](const ReadyResult&) { ready_thread.set_value(std::this_thread::get_id()); });
  const auto w = write_thread.get_future().get();
  EXPECT_NE(w, std::this_thread::get_id()) << "a completion must not run on the frame thread";
  EXPECT_EQ(read_thread.get_future().get(), w);
  EXPECT_EQ(ready_thread.get_future().get(), w);
}

TEST_F(WriteReadTest, ReadinessCheckSaysAvailable) {
  std::promise<ReadyResult> p;
  db_->CheckReady([&](const ReadyResult& r) { p.set_value(r); });
  EXPECT_EQ(p.get_future().get().status, Readiness::Available);
  EXPECT_TRUE(db_->IsPersistent());
}

TEST_F(WriteReadTest, ACompletionMayStartTheNextOperation) {
  std::promise<Value> p;
  db_->Ref("chain").Set(1, [&](const WriteResult&) {
    db_->Ref("chain").Get([&](const ReadResult& r) { p.set_value(r.snapshot.GetValue()); });
    db_->Settle();  // refused from the service thread instead of deadlocking
  });
  EXPECT_EQ(p.get_future().get(), 1);
  EXPECT_TRUE(log::Contains(log::Level::Warning, "Settle called from a completion"));
}

}  // namespace
}  // namespace hf::db::testing
