// The server's tree store without a network: what subscribers are told, and
// a write the storage cannot save leaves the tree as it was and tells nobody.
#include "server/tree_store.hpp"

#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace hf::server {
namespace {

using db::Value;

struct Recorder : Subscriber {
  std::vector<Value> got;
  std::vector<Message> texts;
  void Deliver(Message message) override {
    got.push_back(Value::parse(*message));
    texts.push_back(std::move(message));
  }
};

// Saves until told to fail.
class FlakyStorage : public Storage {
 public:
  explicit FlakyStorage(bool* fail) : fail_(fail) {}
  bool Load(db::detail::Tree&, std::string*) override { return true; }
  bool Save(const std::vector<Change>&, std::string* error) override {
    if (*fail_) *error = "disk full";
    return !*fail_;
  }
  std::string Describe() const override { return "flaky"; }

 private:
  bool* fail_;
};

class TreeStoreTest : public ::testing::Test {
 protected:
  TreeStoreTest() : store_(std::make_unique<FlakyStorage>(&fail_), [] { return int64_t{1000}; }) {}

  std::string Set(const std::string& path, Value v) {
    std::vector<db::WritePart> parts;
    EXPECT_EQ(db::PrepareSet(path, std::move(v), &parts), "");
    return store_.Write(std::move(parts));
  }
  std::string Update(const std::string& path, Value v) {
    std::vector<db::WritePart> parts;
    EXPECT_EQ(db::PrepareUpdate(path, std::move(v), &parts), "");
    return store_.Write(std::move(parts));
  }
  Value At(const std::string& path) { return store_.Read(db::QuerySpec{path, {}, {}, {}}).value; }

  bool fail_ = false;
  TreeStore store_;
};

TEST_F(TreeStoreTest, AFailedSaveChangesNothingAndTellsNobody) {
  ASSERT_EQ(Set("a", {{"p", 5}, {"q", {{"r", 1}}}}), "");
  Recorder r;
  store_.Subscribe(&r, 1, db::QuerySpec{"a", {}, {}, {}});
  store_.Subscribe(&r, 2, db::QuerySpec{"a", std::string("r"), 1, {}});
  ASSERT_EQ(r.got.size(), 2u);
  const Value before = At("");

  fail_ = true;
  struct Case {
    const char* what;
    std::function<std::string()> write;
  };
  const std::vector<Case> cases = {
      {"a set below", [&] { return Set("a/q/r", 2); }},
      {"a plain value turned into an object", [&] { return Set("a/p/x", 1); }},
      {"an update of several keys", [&] { return Update("a", {{"p", nullptr}, {"q/r", 3}, {"n", "x"}}); }},
      {"the whole node removed", [&] { return Set("a", nullptr); }},
      {"a set above", [&] { return Set("", {{"b", 1}}); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.write(), "disk full") << c.what;
    EXPECT_TRUE(db::StrictEqual(At(""), before)) << c.what << ": " << At("").dump();
  }
  EXPECT_EQ(r.got.size(), 2u);

  // Once saving works again, the same writes go through and are told.
  fail_ = false;
  ASSERT_EQ(Set("a/p/x", 1), "");
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got.back()["changes"], (Value{{{"path", "p/x"}, {"value", 1}}}));
}

TEST_F(TreeStoreTest, SubscribersAreToldInTheOrderTheySubscribed) {
  Recorder r1, r2;
  store_.Subscribe(&r2, 5, db::QuerySpec{"x/y", {}, {}, {}});
  store_.Subscribe(&r1, 5, db::QuerySpec{"x", {}, {}, {}});
  ASSERT_EQ(Set("x/y/z", 1), "");
  // r2 (below) and r1 (above) each get one delta for one write.
  ASSERT_EQ(r2.got.size(), 2u);
  ASSERT_EQ(r1.got.size(), 2u);
  EXPECT_EQ(r2.got[1]["changes"], (Value{{{"path", "z"}, {"value", 1}}}));
  EXPECT_EQ(r1.got[1]["changes"], (Value{{{"path", "y/z"}, {"value", 1}}}));
  // A write above both: each gets its whole node; a removed node is null.
  ASSERT_EQ(Set("x", {{"w", 2}}), "");
  EXPECT_EQ(r2.got[2]["changes"], (Value{{{"path", ""}, {"value", nullptr}}}));
  EXPECT_EQ(r1.got[2]["changes"], (Value{{{"path", ""}, {"value", {{"w", 2}}}}}));
  // Gone subscribers hear nothing.
  store_.UnsubscribeAll(&r1);
  store_.Unsubscribe(&r2, 5);
  ASSERT_EQ(Set("x/y", 3), "");
  EXPECT_EQ(r1.got.size(), 3u);
  EXPECT_EQ(r2.got.size(), 3u);
  EXPECT_EQ(store_.SubscriptionCount(), 0u);
}

// One write's news is made once: subscribers of one path and number get the
// very same buffer, others of the path the same changes under their own
// number, and the subscribers of one ordered query share its answer.
TEST_F(TreeStoreTest, AWritesNewsIsOneSharedBufferPerPathAndNumber) {
  std::vector<Recorder> plain(4), ordered(3);
  for (size_t i = 0; i < plain.size(); ++i) store_.Subscribe(&plain[i], i < 3 ? 7 : 9, db::QuerySpec{"rooms", {}, {}, {}});
  for (auto& r : ordered) store_.Subscribe(&r, 3, db::QuerySpec{"rooms", std::string("State"), 2, {}});
  ASSERT_EQ(Set("rooms/r1", {{"State", 0}}), "");
  ASSERT_EQ(Set("rooms/r2", {{"State", 1}}), "");
  for (auto& r : plain) ASSERT_EQ(r.got.size(), 3u);
  for (auto& r : ordered) ASSERT_EQ(r.got.size(), 3u);
  for (size_t w = 1; w < 3; ++w) {
    EXPECT_EQ(plain[0].texts[w], plain[1].texts[w]) << "not shared";
    EXPECT_EQ(plain[0].texts[w], plain[2].texts[w]) << "not shared";
    EXPECT_EQ(ordered[0].texts[w], ordered[1].texts[w]) << "not shared";
    EXPECT_EQ(ordered[0].texts[w], ordered[2].texts[w]) << "not shared";
    EXPECT_NE(plain[0].texts[w], plain[3].texts[w]);
    EXPECT_EQ(plain[3].got[w]["sub"], 9);
    EXPECT_EQ(plain[0].got[w]["sub"], 7);
    EXPECT_EQ(plain[0].got[w]["changes"], plain[3].got[w]["changes"]);
  }
  EXPECT_EQ(plain[0].got[2], (Value{{"ev", "delta"}, {"sub", 7}, {"changes", {{{"path", "r2"}, {"value", {{"State", 1}}}}}}}));
  EXPECT_EQ(ordered[2].got[2], (Value{{"ev", "value"},
                                      {"sub", 3},
                                      {"value", {{"r1", {{"State", 0}}}, {"r2", {{"State", 1}}}}},
                                      {"order", {"r1", "r2"}}}));
  // One write of several nodes below one subscribed path: one delta with all.
  ASSERT_EQ(Update("rooms", {{"r1/State", 2}, {"r3/State", 0}}), "");
  EXPECT_EQ(plain[3].got.back()["changes"],
            (Value{{{"path", "r1/State"}, {"value", 2}}, {{"path", "r3/State"}, {"value", 0}}}));
  EXPECT_EQ(ordered[0].got.back()["order"], (Value{"r2", "r1"}));
}

// A storage that commits in groups, held and failed at will; it records
// how many writes each transaction had. Called on the committer's thread.
class GatedStorage : public Storage {
 public:
  bool Load(db::detail::Tree&, std::string*) override { return true; }
  bool Save(const std::vector<Change>& changes, std::string* error) override {
    return SaveGroup({changes}, error);
  }
  bool CommitsInGroups() const override { return true; }
  bool SaveGroup(const std::vector<std::vector<Change>>& writes, std::string* error) override {
    std::unique_lock lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [this] { return !hold; });
    if (fail) {
      fail = false;
      *error = "disk full";
      return false;
    }
    groups.push_back(writes.size());
    // A write of `refuse_alone`'s paths is refused by itself, as a shared
    // store refuses one checked on a value it no longer holds.
    refused.clear();
    for (size_t k = 0; k < writes.size(); ++k)
      for (const Change& c : writes[k])
        if (refuse_alone.count(db::JoinPath(*c.path))) {
          refused.resize(writes.size());
          refused[k] = "stale " + db::JoinPath(*c.path);
        }
    changed.notify_all();
    return true;
  }
  std::vector<std::string> GroupRefused() const override { return refused; }
  std::string Describe() const override { return "gated"; }
  bool Answers(std::string* error) override {
    std::lock_guard lock(mutex);
    if (!unreachable) return true;
    *error = "the database is unreachable";
    return false;
  }
  // A backup notes how many groups were committed when it ran.
  bool Backup(const std::filesystem::path& dest, std::string* error) override {
    std::lock_guard lock(mutex);
    if (dest.empty()) {
      *error = "nowhere";
      return false;
    }
    backed_up_after.push_back(groups.size());
    return true;
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false, fail = false, unreachable = false;
  std::set<std::string> refuse_alone;
  std::vector<std::string> refused;
  int entered = 0;
  std::vector<size_t> groups;
  std::vector<size_t> backed_up_after;
};

class GroupCommitTest : public ::testing::Test {
 protected:
  GroupCommitTest() {
    auto storage = std::make_unique<GatedStorage>();
    gate_ = storage.get();
    store_ = std::make_unique<TreeStore>(std::move(storage), [] { return int64_t{1000}; });
    store_->CommitInGroups([this](std::function<void()> t) {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(t));
      arrived_.notify_all();
    });
  }
  ~GroupCommitTest() override { store_->StopCommitting(); }

  // Hands `value` at `path` over; its result lands in `results_[n]`.
  void Write(const std::string& path, Value v, int n) {
    std::vector<db::WritePart> parts;
    ASSERT_EQ(db::PrepareSet(path, std::move(v), &parts), "");
    store_->Write(std::move(parts), {}, false, [this, n](const std::string& error) { results_.emplace_back(n, error); });
  }
  // Runs on this thread (the network thread) what the committer handed
  // back, once `count` completions have come.
  void RunPosted(size_t count) {
    std::vector<std::function<void()>> run;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [&] { return posted_.size() >= count; });
      run.swap(posted_);
    }
    for (auto& t : run) t();
  }
  void Hold() {
    std::lock_guard lock(gate_->mutex);
    gate_->hold = true;
  }
  void WaitEntered(int n) {
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [&] { return gate_->entered >= n; });
  }
  void Release(bool fail = false) {
    std::lock_guard lock(gate_->mutex);
    gate_->hold = false;
    gate_->fail = fail;
    gate_->changed.notify_all();
  }
  Value At(const std::string& path) { return store_->Read(db::QuerySpec{path, {}, {}, {}}).value; }

  GatedStorage* gate_ = nullptr;
  std::unique_ptr<TreeStore> store_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::pair<int, std::string>> results_;
};

TEST_F(GroupCommitTest, WritesThatComeDuringACommitGoTogetherIntoTheNextAndAreToldOnceDurable) {
  Recorder r;
  store_->Subscribe(&r, 1, db::QuerySpec{"a", {}, {}, {}});
  Hold();
  Write("a/w1", 1, 1);
  WaitEntered(1);  // the first write's commit is under way
  for (int i = 2; i <= 6; ++i) Write("a/w" + std::to_string(i), i, i);
  // Applied at once (the next request sees them), told and answered later.
  EXPECT_EQ(At("a"), (Value{{"w1", 1}, {"w2", 2}, {"w3", 3}, {"w4", 4}, {"w5", 5}, {"w6", 6}}));
  EXPECT_EQ(store_->PendingWrites(), 6u);
  EXPECT_EQ(r.got.size(), 1u);
  EXPECT_TRUE(results_.empty());
  Release();
  RunPosted(6);
  ASSERT_EQ(results_.size(), 6u);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(results_[static_cast<size_t>(i - 1)], (std::pair<int, std::string>{i, ""}));
  EXPECT_EQ(gate_->groups, (std::vector<size_t>{1, 5}));
  // Each write's own news, in order, with what it wrote (not what came after).
  ASSERT_EQ(r.got.size(), 7u);
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(r.got[static_cast<size_t>(i)]["changes"], (Value{{{"path", "w" + std::to_string(i)}, {"value", i}}}));
  EXPECT_EQ(store_->PendingWrites(), 0u);
  EXPECT_EQ(store_->CommittedGroups(), 2u);
}

// The readiness check: answered after the writes before it, so a commit that
// hangs holds it up (and the admin page's timeout says "not ready"); a
// storage that cannot be reached says why, and no write is held back by it.
TEST_F(GroupCommitTest, TheReadinessProbeWaitsForTheCommitsBeforeItAndTellsAnUnreachableStore) {
  Hold();
  Write("a/w1", 1, 1);
  WaitEntered(1);
  store_->Probe([this](const std::string& error) { results_.emplace_back(100, error); });
  {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(posted_.empty()) << "answered while a commit before it hangs";
  }
  Release();
  RunPosted(2);
  ASSERT_EQ(results_.size(), 2u);
  EXPECT_EQ(results_[1], (std::pair<int, std::string>{100, ""}));
  {
    std::lock_guard lock(gate_->mutex);
    gate_->unreachable = true;
  }
  store_->Probe([this](const std::string& error) { results_.emplace_back(101, error); });
  RunPosted(1);
  // (A probe that shares a group with writes is answered by their commit.)
  Write("a/w2", 2, 2);
  RunPosted(1);
  ASSERT_EQ(results_.size(), 4u);
  EXPECT_EQ(results_[2], (std::pair<int, std::string>{101, "the database is unreachable"}));
  EXPECT_EQ(results_[3], (std::pair<int, std::string>{2, ""}));
}

// A backup runs alone between two groups: after every write handed over
// before it, before every one after; writes go on meanwhile.
TEST_F(GroupCommitTest, ABackupRunsBetweenTheGroupsBeforeAndAfterIt) {
  Hold();
  Write("a/w1", 1, 1);
  WaitEntered(1);
  Write("a/w2", 2, 2);
  Write("a/w3", 3, 3);
  store_->Backup("/backup/tree.sqlite3", [this](const std::string& error) { results_.emplace_back(100, error); });
  store_->Backup("", [this](const std::string& error) { results_.emplace_back(101, error); });
  Write("a/w4", 4, 4);
  Release();
  RunPosted(6);
  ASSERT_EQ(results_.size(), 6u);
  const std::vector<int> order = {results_[0].first, results_[1].first, results_[2].first,
                                  results_[3].first, results_[4].first, results_[5].first};
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 100, 101, 4}));
  EXPECT_EQ(results_[3].second, "");
  EXPECT_EQ(results_[4].second, "nowhere") << "a failed backup says why";
  EXPECT_EQ(results_[5].second, "") << "and holds no write back";
  EXPECT_EQ(gate_->groups, (std::vector<size_t>{1, 2, 1}));
  EXPECT_EQ(gate_->backed_up_after, (std::vector<size_t>{2})) << "after w1 and w2+w3, before w4";
  EXPECT_EQ(store_->CommittedGroups(), 3u) << "a backup is no commit";
}

TEST_F(GroupCommitTest, AFailedGroupTakesBackItsWritesAndEveryLaterOneAndTellsNobody) {
  Write("a/kept", 1, 0);
  RunPosted(1);
  ASSERT_EQ(results_.size(), 1u);
  Recorder r;
  store_->Subscribe(&r, 1, db::QuerySpec{"a", {}, {}, {}});
  const Value before = At("");
  Hold();
  Write("a/kept", 2, 1);
  WaitEntered(2);
  Write("a/kept/x", 3, 2);  // a plain value turned into an object, on top of the failing write
  Write("b", {{"c", 4}}, 3);
  Release(/*fail=*/true);
  RunPosted(3);
  ASSERT_EQ(results_.size(), 4u);
  EXPECT_EQ(results_[1], (std::pair<int, std::string>{1, "disk full"}));
  EXPECT_EQ(results_[2].first, 2);
  EXPECT_FALSE(results_[2].second.empty());
  EXPECT_EQ(results_[3].first, 3);
  EXPECT_FALSE(results_[3].second.empty());
  EXPECT_TRUE(db::StrictEqual(At(""), before)) << At("").dump();
  EXPECT_EQ(r.got.size(), 1u);
  EXPECT_EQ(gate_->groups, (std::vector<size_t>{1})) << "the later writes were never saved";
  // Then writes go through again.
  Write("a/kept", 5, 4);
  RunPosted(1);
  ASSERT_EQ(results_.size(), 5u);
  EXPECT_EQ(results_[4], (std::pair<int, std::string>{4, ""}));
  EXPECT_EQ(At("a"), (Value{{"kept", 5}}));
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(gate_->groups, (std::vector<size_t>{1, 1}));
}

// A write the store refuses alone (checked on a value a shared store no
// longer holds) is taken back by itself: the writes of its group and after
// it are durable and told, one on top of it keeps its own value, and the
// next writes go through without a failed generation.
TEST_F(GroupCommitTest, AWriteRefusedAloneIsTakenBackAloneAndTheOthersAreDurableAndTold) {
  Write("a/kept", 1, 0);
  RunPosted(1);
  Recorder r;
  store_->Subscribe(&r, 1, db::QuerySpec{"a", {}, {}, {}});
  Recorder rb;
  store_->Subscribe(&rb, 2, db::QuerySpec{"b", {}, {}, {}});
  {
    std::lock_guard lock(gate_->mutex);
    gate_->refuse_alone = {"a/kept"};
  }
  Hold();
  Write("a/first", 0, 1);
  WaitEntered(2);
  std::vector<bool> stale_at_completion;
  auto write = [&](const std::string& path, Value v, int n) {
    std::vector<db::WritePart> parts;
    ASSERT_EQ(db::PrepareSet(path, std::move(v), &parts), "");
    store_->Write(std::move(parts), {}, false, [this, n, &stale_at_completion](const std::string& error) {
      results_.emplace_back(n, error);
      stale_at_completion.push_back(store_->StaleWrite());
    });
  };
  write("a/kept", 2, 2);    // refused alone
  write("a/kept/x", 3, 3);  // on top of it: the plain 2 made an object
  write("b/c", 4, 4);       // elsewhere
  EXPECT_EQ(At("a"), (Value{{"first", 0}, {"kept", {{"x", 3}}}}));
  Release();
  RunPosted(4);
  ASSERT_EQ(results_.size(), 5u);
  EXPECT_EQ(results_[1], (std::pair<int, std::string>{1, ""}));
  EXPECT_EQ(results_[2], (std::pair<int, std::string>{2, "stale a/kept"}));
  EXPECT_EQ(results_[3], (std::pair<int, std::string>{3, ""}));
  EXPECT_EQ(results_[4], (std::pair<int, std::string>{4, ""}));
  EXPECT_EQ(stale_at_completion, (std::vector<bool>{true, false, false})) << "the refusal is not marked stale";
  EXPECT_EQ(gate_->groups, (std::vector<size_t>{1, 1, 3}));
  // The store holds kept = 1 with x = 3 written over it: so does the tree.
  EXPECT_EQ(At("a"), (Value{{"first", 0}, {"kept", {{"x", 3}}}}));
  EXPECT_EQ(At("b"), (Value{{"c", 4}}));
  // Told: the first write and the one on top, measured from the value the
  // store kept (not from the refused 2); nothing of the refused write.
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got[1]["changes"], (Value{{{"path", "first"}, {"value", 0}}}));
  EXPECT_EQ(r.got[2]["changes"], (Value{{{"path", "kept/x"}, {"value", 3}}}));
  ASSERT_EQ(rb.got.size(), 2u);
  EXPECT_EQ(rb.got[1]["changes"], (Value{{{"path", "c"}, {"value", 4}}})) << rb.got[1].dump();
  EXPECT_EQ(store_->PendingWrites(), 0u);
  // No write after it is refused for it.
  Write("a/y", 5, 5);
  RunPosted(1);
  ASSERT_EQ(results_.size(), 6u);
  EXPECT_EQ(results_[5], (std::pair<int, std::string>{5, ""}));
  EXPECT_EQ(At("a/y"), Value(5));
}

// Taken back alone with nothing on top: the tree goes back to what the
// store holds, and a write after it that meets it is not affected.
TEST_F(GroupCommitTest, AWriteRefusedAloneLeavesTheStoresValueAndALaterWriteElsewhereInTheRecord) {
  Write("rooms/r1", {{"State", 0}, {"Name", "A"}}, 0);
  RunPosted(1);
  Query lobby(db::QuerySpec{"rooms", std::string("State"), std::nullopt, {}});
  lobby.equal_to = 0;
  lobby.limit_to_first = 10;
  Recorder r;
  store_->Subscribe(&r, 1, lobby);
  ASSERT_EQ(r.got.size(), 1u);
  {
    std::lock_guard lock(gate_->mutex);
    gate_->refuse_alone = {"rooms/r1/State"};
  }
  Hold();
  Write("rooms/r0/State", 0, 1);
  WaitEntered(2);
  Write("rooms/r1/State", 3, 2);  // refused alone
  Write("rooms/r1/Name", "B", 3);
  EXPECT_EQ(store_->Read(lobby).order, (std::vector<std::string>{"r0"}));
  Release();
  RunPosted(3);
  ASSERT_EQ(results_.size(), 4u);
  EXPECT_EQ(results_[2].second, "stale rooms/r1/State");
  EXPECT_EQ(results_[3].second, "");
  EXPECT_EQ(At("rooms/r1"), (Value{{"State", 0}, {"Name", "B"}}));
  // The open room is back in the lobby's selection.
  EXPECT_EQ(store_->Read(lobby).order, (std::vector<std::string>{"r0", "r1"}));
  ASSERT_GE(r.got.size(), 2u);
  EXPECT_EQ(r.got.back()["order"], (Value{"r0", "r1"}));
}

TEST_F(GroupCommitTest, AFailedGroupPutsTheSelectionsByValueBackToo) {
  Write("rooms/r1/State", 0, 0);
  Write("rooms/r2/State", 5, 1);
  RunPosted(2);
  Query lobby(db::QuerySpec{"rooms", std::string("State"), std::nullopt, {}});
  lobby.equal_to = 0;
  lobby.limit_to_first = 10;
  Recorder r;
  store_->Subscribe(&r, 1, lobby);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0]["order"], (Value{"r1"}));
  int entered = 0;
  {
    std::lock_guard lock(gate_->mutex);
    entered = gate_->entered;
  }
  Hold();
  Write("rooms/r2/State", 0, 2);
  WaitEntered(entered + 1);
  Write("rooms/r1/State", 3, 3);  // on top of the failing write
  // Applied at once: a read sees both.
  EXPECT_EQ(store_->Read(lobby).order, (std::vector<std::string>{"r2"}));
  Release(/*fail=*/true);
  RunPosted(2);
  EXPECT_EQ(store_->Read(lobby).order, (std::vector<std::string>{"r1"}));
  EXPECT_EQ(r.got.size(), 1u) << "told of a write that was not saved";
  // The next change is told against what is really there.
  Write("rooms/r3/State", 0, 4);
  RunPosted(1);
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[1]["order"], (Value{"r1", "r3"}));
}

// A large node's text is made once and shared by every reader until a write
// changes that node; a write elsewhere keeps it, a small node is not kept.
TEST_F(TreeStoreTest, ALargeNodesTextIsSharedUntilItChanges) {
  Value rooms;
  for (int i = 0; i < 100; ++i) rooms["r" + std::to_string(i)] = {{"State", 0}, {"lvlA", i}};
  ASSERT_EQ(Set("rooms", rooms), "");
  ASSERT_EQ(Set("small", {{"a", 1}}), "");
  const Message first = store_.ValueText("rooms");
  EXPECT_TRUE(db::StrictEqual(Value::parse(*first), rooms));
  EXPECT_EQ(store_.ValueText("rooms"), first) << "made again for the second reader";
  Recorder r1, r2;
  store_.Subscribe(&r1, 1, db::QuerySpec{"rooms", {}, {}, {}});
  EXPECT_EQ(store_.ValueText("rooms"), first);
  ASSERT_EQ(Set("elsewhere", 1), "");
  EXPECT_EQ(store_.ValueText("rooms"), first) << "a write elsewhere dropped it";
  ASSERT_EQ(Set("rooms/r7/State", 5), "");
  const Message second = store_.ValueText("rooms");
  EXPECT_NE(second, first);
  rooms["r7"]["State"] = 5;
  EXPECT_TRUE(db::StrictEqual(Value::parse(*second), rooms));
  store_.Subscribe(&r2, 2, db::QuerySpec{"rooms", {}, {}, {}});
  ASSERT_EQ(r2.got.size(), 1u);
  EXPECT_TRUE(db::StrictEqual(r2.got[0]["value"], rooms));
  // A failed save leaves the text of what is there.
  fail_ = true;
  EXPECT_EQ(Set("rooms/r8/State", 5), "disk full");
  EXPECT_TRUE(db::StrictEqual(Value::parse(*store_.ValueText("rooms")), rooms));
  fail_ = false;
  EXPECT_NE(store_.ValueText("small"), store_.ValueText("small"));
  EXPECT_EQ(store_.KeptTexts(), 1u);
}

// A board read once is ready at the next start: its index is built while the
// file loads, and it stays right under later writes.
TEST(TreeStoreFileTest, AnOrderedQueryThatRanIsReadyAfterARestart) {
  hf::testing::TempFolder dir;
  const auto file = dir.path() / "tree.sqlite3";
  const db::QuerySpec board{"Main/Scores", std::string("Level"), 2, {}};
  auto open = [&] {
    std::string error;
    auto storage = OpenSqliteStorage(file, &error);
    EXPECT_TRUE(storage) << error;
    auto store = std::make_unique<TreeStore>(std::move(storage), [] { return int64_t{1000}; });
    EXPECT_TRUE(store->Load(&error)) << error;
    return store;
  };
  auto set = [](TreeStore& store, const std::string& path, Value v) {
    std::vector<db::WritePart> parts;
    EXPECT_EQ(db::PrepareSet(path, std::move(v), &parts), "");
    EXPECT_EQ(store.Write(std::move(parts)), "");
  };
  {
    auto store = open();
    for (int i = 0; i < 5; ++i) set(*store, "Main/Scores/u" + std::to_string(i), {{"Level", 10 * i}});
    EXPECT_EQ(store->Tree().IndexCount(), 0u);
    EXPECT_EQ(store->Read(board).order, (std::vector<std::string>{"u3", "u4"}));
    // A plain read builds nothing to remember.
    store->Read(db::QuerySpec{"Main/Scores", {}, {}, {}});
  }
  auto store = open();
  EXPECT_EQ(store->Tree().IndexCount(), 1u) << "built while loading, before any query";
  set(*store, "Main/Scores/u0", {{"Level", 99}});
  EXPECT_EQ(store->Read(board).order, (std::vector<std::string>{"u4", "u0"}));
  EXPECT_EQ(store->Tree().IndexCount(), 1u);
}

// Queries of ever new made-up paths are answered, but only so many of their
// indexes are prepared at the next start.
TEST(TreeStoreFileTest, OnlySoManyOrderedQueriesAreRememberedForTheNextStart) {
  hf::testing::TempFolder dir;
  const auto file = dir.path() / "tree.sqlite3";
  auto open = [&] {
    std::string error;
    auto store = std::make_unique<TreeStore>(OpenSqliteStorage(file, &error), [] { return int64_t{1000}; });
    EXPECT_TRUE(store->Load(&error)) << error;
    return store;
  };
  {
    auto store = open();
    for (int i = 0; i < 300; ++i) {
      const std::string node = "Made/up" + std::to_string(i);
      std::vector<db::WritePart> parts;
      ASSERT_EQ(db::PrepareSet(node + "/a", {{"k", i}}, &parts), "");
      ASSERT_EQ(store->Write(std::move(parts)), "");
      const db::QuerySpec q{node, std::string("k"), 1, {}};
      EXPECT_TRUE(store->Read(q).order.has_value());
    }
    EXPECT_EQ(store->Tree().IndexCount(), 300u);
  }
  EXPECT_EQ(open()->Tree().IndexCount(), 256u);
}

}  // namespace
}  // namespace hf::server
