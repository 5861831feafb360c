// Test controls (hold, fail, settle) and the file under the data folder.
#include "db_test_support.hpp"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

namespace hf::db::testing {
namespace {

using ControlsTest = DatabaseTest;
using PersistenceTest = DatabaseTest;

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
  db_->HoldCompletions(false);
  EXPECT_EQ(Read("late"), 1) << "the write itself is applied";
  db_->ReleaseHeld();
  db_->Settle();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(seen, 1) << "the late answer carries the value of its own time";
  EXPECT_EQ(db_->HeldCount(), 0u);
}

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

TEST_F(ControlsTest, FailNextWriteWritesNothingAndCanCancel) {
  db_->FailNext("w", Operation::Write, Status::Cancelled, "gone");
  auto r = SetNow("w", 1);
  EXPECT_EQ(r.status, Status::Cancelled);
  EXPECT_EQ(r.error, "gone");
  EXPECT_FALSE(Get(db_->Ref("w")).snapshot.Exists());
}

TEST_F(ControlsTest, FailNextReadinessCheck) {
  db_->FailNext({}, Operation::ReadyCheck, Status::Failed, "no service");
  std::promise<ReadyResult> p;
  db_->CheckReady([&](const ReadyResult& r) { p.set_value(r); });
  auto r = p.get_future().get();
  EXPECT_EQ(r.status, Readiness::Unavailable);
  EXPECT_EQ(r.detail, "no service");
}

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
  Open();
  ASSERT_TRUE(db_->IsPersistent());
  const Value after = Read("");
  EXPECT_TRUE(StrictEqual(before, after)) << before.dump() << "\n" << after.dump();
  EXPECT_TRUE(after["Main"]["Scores"]["u1"]["f"].is_number_float());
  EXPECT_EQ(after["p"], (Value{{"q", 2}}));
}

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
  auto r = Get(db_->Ref("S").OrderByChild("Level").LimitToLast(2));
  ASSERT_EQ(r.snapshot.ChildrenCount(), 2u);
  EXPECT_EQ(r.snapshot.Children()[1].Key(), "u49");
}

TEST_F(PersistenceTest, DamagedFileIsLoggedAndTheStoreRunsInMemory) {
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
  EXPECT_EQ(ready.status, Readiness::Available);
  EXPECT_NE(ready.detail.find("in memory only"), std::string::npos);
  db_.reset();
  std::ifstream in(dir_ / "database.sqlite3", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, std::string(8192, '\x5a')) << "a damaged file is left as it was";
}

TEST_F(PersistenceTest, DamagedRowsAreSkippedAndTheRestLoadsAndIsSaved) {
  ASSERT_TRUE(SetNow("Main/Scores/u1", {{"Name", "Ayşe"}, {"Hak", 5}}).ok());
  db_.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "database.sqlite3").c_str(), &raw), SQLITE_OK);
  // Not JSON, an array, an object, null, a bare word, a path that is not one.
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO nodes(path, value) VALUES('Main/Scores/u1/Level', '[1,2'),"
                         " ('Main/Scores/u2/Hak', '[1]'), ('Main/x', '{\"a\":1}'), ('Main/y', 'null'),"
                         " ('Main/z', 'hello'), ('Main//w', '1')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  log::Clear();
  Open();
  EXPECT_TRUE(db_->IsPersistent());
  EXPECT_EQ(Read("Main"), (Value{{"Scores", {{"u1", {{"Name", "Ayşe"}, {"Hak", 5}}}}}}));
  EXPECT_TRUE(log::Contains(log::Level::Error, "skipped the damaged row at \"Main/Scores/u1/Level\""));
  EXPECT_EQ(log::Count(log::Level::Error, "skipped the damaged row"), 6);
  // Written as usual: a new value, and one at a damaged row's path.
  ASSERT_TRUE(SetNow("Main/Scores/u1/Hak", 4).ok());
  ASSERT_TRUE(SetNow("Main/Scores/u1/Level", 7).ok());
  Open();
  EXPECT_EQ(Read("Main/Scores/u1"), (Value{{"Name", "Ayşe"}, {"Hak", 4}, {"Level", 7}}));
}

TEST_F(PersistenceTest, StoreFilesAreReadableByTheUserOnly) {
  db_.reset();
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  ::umask(022);
  Open();
  ASSERT_TRUE(SetNow("a", 1).ok());
  ASSERT_TRUE(db_->IsPersistent());
  for (const char* name : {"database.sqlite3", "database.sqlite3-wal", "database.sqlite3-shm"}) {
    struct stat st {};
    if (::stat((dir_ / name).c_str(), &st) != 0) continue;  // not every mode makes every file
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // A file made wider by hand is narrowed again at the next start.
  db_.reset();
  ::chmod((dir_ / "database.sqlite3").c_str(), 0644);
  Open();
  ASSERT_TRUE(db_->IsPersistent());
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "database.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PersistenceTest, ANamedPipeOrALinkInPlaceOfTheFileIsRefusedWithoutHanging) {
  db_.reset();
  const auto file = dir_ / "database.sqlite3";
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Opening a pipe for writing without a reader would block for ever.
  std::promise<bool> opened;
  auto result = opened.get_future();
  std::thread([&] {
    Open();
    opened.set_value(db_->IsPersistent());
  }).detach();
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the store hangs on a named pipe";
    std::_Exit(1);
  }
  EXPECT_FALSE(result.get());
  EXPECT_TRUE(log::Contains(log::Level::Error, "not a regular file"));
  db_.reset();
  std::filesystem::remove(file);
  std::filesystem::create_symlink(dir_ / "elsewhere.sqlite3", file);
  Open();
  EXPECT_FALSE(db_->IsPersistent());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere.sqlite3")) << "a link is not followed";
}

TEST_F(PersistenceTest, AFullDiskKeepsTheChangesAndSavesThemOnceThereIsRoom) {
  ASSERT_TRUE(SetNow("Main/Scores/u1/Level", 1).ok());
  db_->Settle();
  // The disk is full: no file of this process may grow.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  uintmax_t largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    largest = std::max(largest, entry.file_size());
  rlimit full = before;
  full.rlim_cur = static_cast<rlim_t>(largest);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  log::Clear();
  const WriteResult failed = SetNow("Main/Scores/u1/Level", 2);
  EXPECT_FALSE(failed.ok()) << "the write is not on disk and says so";
  EXPECT_FALSE(SetNow("Main/Scores/u1/Level", 3).ok());
  EXPECT_FALSE(SetNow("Main/Scores/u1/Name", std::string(100000, 'x')).ok());
  EXPECT_FALSE(db_->SaveProblem().empty());
  EXPECT_TRUE(db_->IsPersistent()) << "the store keeps its file";
  EXPECT_EQ(Read("Main/Scores/u1/Level"), 3) << "play goes on with the changes";
  EXPECT_EQ(log::Count(log::Level::Error, "the changes are kept"), 1) << "told once, not on every batch";
  // Room again: the next batch (here a read) saves everything waiting.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(Read("Main/Scores/u1/Level"), 3);
  db_->Settle();
  EXPECT_TRUE(db_->SaveProblem().empty());
  ASSERT_TRUE(SetNow("Main/Scores/u1/Hak", 5).ok());
  Open();
  EXPECT_EQ(Read("Main/Scores/u1"), (Value{{"Level", 3}, {"Name", std::string(100000, 'x')}, {"Hak", 5}}));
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
  Open();
  EXPECT_EQ(Read("a"), 2);
}

TEST_F(PersistenceTest, NoDataFolderMeansMemoryOnly) {
  db_.reset();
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
