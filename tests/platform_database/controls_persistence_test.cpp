// Test controls (hold, fail, settle) and the file under the data folder.
#include "db_test_support.hpp"

#include <sqlite3.h>

#include <fstream>

namespace hf::db::testing {
namespace {

using ControlsTest = DatabaseTest;
using PersistenceTest = DatabaseTest;

// Both operations are carried out while held, so the write takes effect but neither callback runs
// until ReleaseHeld. The read was queued after the write and therefore sees 1.
TEST_F(ControlsTest, HeldCompletionArrivesLateButTheWriteIsApplied) {
  db_->HoldCompletions(true);
  std::atomic<int> writes{0}, reads{0};
  Value seen;
  db_->Ref("late").Set(1, [&](const WriteResult& r) { writes += r.ok(); });
  db_->Ref("late").Get([&](const ReadResult& r) {
    seen = r.snapshot.GetValue();
    ++reads;
  });
  db_->Settle();  // does not wait for held completions
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(db_->HeldCount(), 2u);
  // Holding is turned off first so that Read's own completion is not held: Get blocks on a future
  // that only its completion fills, and would otherwise wait for ever.
  db_->HoldCompletions(false);
  EXPECT_EQ(Read("late"), 1) << "the write itself is applied";
  db_->ReleaseHeld();
  db_->Settle();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(seen, 1) << "the late answer carries the value of its own time";
  EXPECT_EQ(db_->HeldCount(), 0u);
}

// The count is checked while completions are still held. The two events are the attach report,
// with nothing at "l" yet, and the report of Set(3).
TEST_F(ControlsTest, ListenersAreNotHeld) {
  Recorder rec;
  db_->HoldCompletions(true);
  db_->Ref("l").AddValueListener(rec.Callback());
  db_->Ref("l").Set(3);
  Pump();
  ASSERT_EQ(rec.events.size(), 2u);
  db_->HoldCompletions(false);
  db_->ReleaseHeld();
}

// A fault matches its exact path. Reading the parent "TimeSetter", which contains the faulted
// node, neither fails nor uses up the fault; the first read of "TimeSetter/Time" does both, and
// the second succeeds.
TEST_F(ControlsTest, FailNextFaultsOneReadOnThatPathOnly) {
  ASSERT_TRUE(SetNow("TimeSetter/Time", 5).ok());
  db_->FailNext("TimeSetter/Time", Operation::Read);
  auto other = Get(db_->Ref("TimeSetter"));
  EXPECT_TRUE(other.ok()) << "a different path is not faulted";
  auto faulted = Get(db_->Ref("TimeSetter/Time"));
  EXPECT_FALSE(faulted.ok());
  EXPECT_EQ(faulted.status, Status::Failed);
  EXPECT_EQ(faulted.error, "injected fault");
  EXPECT_TRUE(Get(db_->Ref("TimeSetter/Time")).ok()) << "only the next one";
}

// The status and text given to FailNext come back unchanged in the result. The read afterwards
// shows that the faulted write left no value behind.
TEST_F(ControlsTest, FailNextWriteWritesNothingAndCanCancel) {
  db_->FailNext("w", Operation::Write, Status::Cancelled, "gone");
  auto r = SetNow("w", 1);
  EXPECT_EQ(r.status, Status::Cancelled);
  EXPECT_EQ(r.error, "gone");
  EXPECT_FALSE(Get(db_->Ref("w")).snapshot.Exists());
}

// A readiness check has no path, so the fault is set with an empty one. Status::Failed arrives as
// Readiness::Unavailable, with the given text as the detail.
TEST_F(ControlsTest, FailNextReadinessCheck) {
  db_->FailNext({}, Operation::ReadyCheck, Status::Failed, "no service");
  std::promise<ReadyResult> p;
  db_->CheckReady([&](const ReadyResult& r) { p.set_value(r); });
  auto r = p.get_future().get();
  EXPECT_EQ(r.status, Readiness::Unavailable);
  EXPECT_EQ(r.detail, "no service");
}

// Each completion issues the next write, so Settle must also wait for work that did not exist when
// it was called. The writes carry 0 to 19; the twentieth completion raises depth to 20 and issues
// none. The callback refers to depth and to itself on this stack, so the chain has to end before
// the test returns.
TEST_F(ControlsTest, SettleWaitsForChainedOperations) {
  std::atomic<int> depth{0};
  std::function<void(const WriteResult&)> next = [&](const WriteResult&) {
    if (++depth < 20) db_->Ref("chain").Set(depth.load(), next);
  };
  db_->Ref("chain").Set(0, next);
  db_->Settle();
  EXPECT_EQ(depth, 20);
}

TEST_F(PersistenceTest, ValuesSurviveAReopen) {
  ASSERT_TRUE(SetNow("Main/Scores/u1", {{"Name", "Çağrı"}, {"Hak", 5}, {"f", 1.0}, {"b", false}, {"deep", {{"x", "y"}}}}).ok());
  ASSERT_TRUE(UpdateNow("Main/Scores/u1", {{"Hak", 4}, {"deep", nullptr}}).ok());
  ASSERT_TRUE(SetNow("p", 1).ok());
  ASSERT_TRUE(SetNow("p/q", 2).ok());  // the plain value at "p" goes from the file too
  ASSERT_TRUE(SetNow("gone/a", 1).ok());
  ASSERT_TRUE(SetNow("gone", nullptr).ok());
  const Value before = Read("");
  // Open destroys the old store before it makes the new one, so the second Read sees what was
  // loaded from the file and not what was left in memory.
  Open();
  ASSERT_TRUE(db_->IsPersistent());
  const Value after = Read("");
  EXPECT_TRUE(StrictEqual(before, after)) << before.dump() << "\n" << after.dump();
  EXPECT_TRUE(after["Main"]["Scores"]["u1"]["f"].is_number_float());
  EXPECT_EQ(after["p"], (Value{{"q", 2}}));
}

// The second write replaces the whole root, so the rows of "a" and "b/c" must leave the file as
// well, or they would come back on the reopen.
TEST_F(PersistenceTest, RootWritesSurviveAReopen) {
  ASSERT_TRUE(SetNow("", {{"a", 1}, {"b", {{"c", 2}}}}).ok());
  ASSERT_TRUE(SetNow("", {{"z", 1}}).ok());
  Open();
  EXPECT_EQ(Read(""), (Value{{"z", 1}}));
}

TEST_F(PersistenceTest, QueriesWorkOnALoadedStore) {
  for (int i = 0; i < 50; ++i) db_->Ref("S/u" + std::to_string(i) + "/Level").Set(i);
  Pump();
  Open();
  // Levels run from 0 to 49, so the last two are u48 and u49 in rising order. Ordering by key
  // would give another result, as "u9" sorts after "u49" as text.
  auto r = Get(db_->Ref("S").OrderByChild("Level").LimitToLast(2));
  ASSERT_EQ(r.snapshot.ChildrenCount(), 2u);
  EXPECT_EQ(r.snapshot.Children()[1].Key(), "u49");
}

TEST_F(PersistenceTest, DamagedFileIsLoggedAndTheStoreRunsInMemory) {
  // The store is closed before its file is overwritten, and closed again further down before the
  // bytes are compared, so that anything written while closing would show up too.
  db_.reset();
  {
    std::ofstream out(dir_ / "database.sqlite3", std::ios::binary | std::ios::trunc);
    out << std::string(8192, '\x5a');
  }
  log::Clear();
  Open();
  EXPECT_FALSE(db_->IsPersistent());
  EXPECT_TRUE(log::Contains(log::Level::Error, "running in memory only"));
  ASSERT_TRUE(SetNow("still/works", 1).ok());
  EXPECT_EQ(Read("still/works"), 1);
  std::promise<ReadyResult> p;
  db_->CheckReady([&](const ReadyResult& r) { p.set_value(r); });
  auto ready = p.get_future().get();
  // Running in memory still counts as available; only the detail tells a caller that nothing will
  // be saved.
  EXPECT_EQ(ready.status, Readiness::Available);
  EXPECT_NE(ready.detail.find("in memory only"), std::string::npos);
  db_.reset();
  std::ifstream in(dir_ / "database.sqlite3", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, std::string(8192, '\x5a')) << "a damaged file is left as it was";
}

TEST_F(PersistenceTest, DamagedRowIsLoggedAndTheStoreRunsInMemory) {
  ASSERT_TRUE(SetNow("a", 1).ok());
  db_.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "database.sqlite3").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO nodes(path, value) VALUES('b', '[1,2')", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  Open();
  EXPECT_FALSE(db_->IsPersistent());
  EXPECT_TRUE(log::Contains(log::Level::Error, "damaged"));
}

TEST_F(PersistenceTest, UnwritableFolderRunsInMemory) {
  db_.reset();
  const auto file_in_the_way = dir_ / "blocker";
  { std::ofstream(file_in_the_way) << "x"; }
  EmbeddedOptions o;
  EmbeddedDatabase mem(frames_, file_in_the_way / "sub", o);  // a folder under a file cannot exist
  EXPECT_FALSE(mem.IsPersistent());
  std::promise<WriteResult> p;
  mem.Ref("a").Set(1, [&](const WriteResult& r) { p.set_value(r); });
  EXPECT_TRUE(p.get_future().get().ok());
}

TEST_F(PersistenceTest, SecondStoreOnTheSameFileRunsInMemory) {
  ASSERT_TRUE(db_->IsPersistent());
  ASSERT_TRUE(SetNow("a", 1).ok());
  EmbeddedDatabase second(frames_, dir_, EmbeddedOptions{});
  EXPECT_FALSE(second.IsPersistent()) << "the first store holds the file";
  ASSERT_TRUE(SetNow("a", 2).ok());
  // The second store is still alive at this point but holds no file, so the reopen can take the
  // file over and find the first store's last value, 2.
  Open();
  EXPECT_EQ(Read("a"), 2);
}

TEST_F(PersistenceTest, NoDataFolderMeansMemoryOnly) {
  db_.reset();
  // SetUp has already opened a store on this folder, so its files must go first, or the final
  // check would find the old database file.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  Open(/*persistent=*/false);
  EXPECT_FALSE(db_->IsPersistent());
  ASSERT_TRUE(SetNow("a", 1).ok());
  EXPECT_EQ(Read("a"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "database.sqlite3"));
}

}  // namespace
}  // namespace hf::db::testing
