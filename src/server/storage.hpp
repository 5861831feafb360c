#pragma once
// Where harfiyen-server keeps the tree between runs. The server holds the
// whole tree in memory (db::detail::Tree) and hands every write to its
// storage before acknowledging it; a storage makes the write durable whole or
// not at all. SQLite (the embedded store's own file layout) is the default;
// the interface is kept narrow so that a shared store for several server
// nodes can implement it too.
#include "platform/database/tree.hpp"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hf::server {

class Storage {
 public:
  virtual ~Storage() = default;

  // Fills `tree` (empty) with what is stored. False, with `error`, when the
  // stored data cannot be read.
  virtual bool Load(db::detail::Tree& tree, std::string* error) = 0;

  // One node a write changed: its path, the value it now holds (nullptr:
  // absent), and the depths of ancestors that held a plain value and became
  // objects (db::detail::Tree::Exchanged).
  struct Change {
    const db::detail::Path* path;
    const db::Value* now;
    const std::vector<size_t>* replaced_plain;
    // Where in `now` the write's server timestamp sits (keys below `path`),
    // for a storage that gives the timestamp itself (WriteStamp).
    const std::vector<db::detail::Path>* stamps = nullptr;
    // A shared store: what this node's tree held at `path` before the write
    // (nullptr: absent), when the write is only valid on that value (its
    // access check read it). A store that holds something else there fails
    // the write (Stale()).
    bool compare = false;
    const db::Value* before = nullptr;
  };
  // Makes one write durable: all of `changes` or none. False, with `error`,
  // when nothing was saved.
  virtual bool Save(const std::vector<Change>& changes, std::string* error) = 0;
  // Several writes in one transaction and one flush: all of them or none.
  // (By default one after the other.) A shared store may refuse a write of
  // the group alone, because it was checked on a value the store no longer
  // holds: the others are saved, and GroupRefused() says which.
  virtual bool SaveGroup(const std::vector<std::vector<Change>>& writes, std::string* error);
  // After a SaveGroup that returned true: for each of its writes, "" (saved)
  // or why the store refused that write alone (a stale compared value; the
  // write changed nothing). Empty: every write was saved.
  virtual std::vector<std::string> GroupRefused() const { return {}; }
  // True when the storage may run on a thread of its own and save in groups
  // (GroupCommitter): every call to it that saves goes through that thread.
  virtual bool CommitsInGroups() const { return false; }
  // The server timestamps the last SaveGroup gave each of its writes, when
  // the storage makes them (WriteStamp, for a group).
  virtual std::vector<std::optional<int64_t>> GroupStamps() const { return {}; }

  // True when other nodes write to the same store: a write that changes
  // nothing in this node's tree is saved all the same, since this node may
  // not have heard yet what the store holds.
  virtual bool Shared() const { return false; }

  // The server timestamp the last Save gave the write's stamps, when the
  // storage makes them (a shared store: unique and in commit order across
  // its nodes); nothing when the node's clock gives them.
  virtual std::optional<int64_t> WriteStamp() const { return std::nullopt; }

  // True when the last Save failed because the store held, at a compared
  // path, another value than this node's tree: the tree had not heard a
  // write of another node yet.
  virtual bool Stale() const { return false; }

  // An ordered query by `order_by` on the node at `parent` has built its
  // index in the tree: a storage that can build it while loading remembers
  // it, so the first such query after a restart finds it ready.
  virtual void NoteIndex(const db::detail::Path& parent, const db::detail::Path& order_by) {
    (void)parent;
    (void)order_by;
  }

  // A short description for the log and the readiness check.
  virtual std::string Describe() const = 0;

  // True when the store answers a trivial read now (the readiness check);
  // false, with `error`, when it cannot be reached.
  virtual bool Answers(std::string* error) {
    (void)error;
    return true;
  }

  // Copies what is stored, as the last commit left it, into a new file at
  // `dest` (backup.hpp). Called between commits, from the thread that saves.
  // False, with `error`, for a store that is not backed up this way.
  virtual bool Backup(const std::filesystem::path& dest, std::string* error) {
    (void)dest;
    *error = "this store is not backed up by the server";
    return false;
  }
};

// Saves writes on a thread of its own, in groups: the writes handed over
// while one group commits go together into the next transaction and its one
// flush. Each write's completion runs through `post` (the network thread),
// in the order the writes were handed over, once it is durable or failed.
// After a failed group every write is refused until Resume() (the tree that
// the later writes were checked on has been put back by then).
class GroupCommitter {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Done = std::function<void(const std::string& error)>;  // "" : durable
  // What became of a write: "" (durable) or why not; the server timestamp the
  // storage gave it; whether it was refused because this node's tree was
  // behind a shared store (it, or a write before it in its group), and
  // whether it was refused alone (the rest of its group was saved, and the
  // writes after it go on).
  struct Outcome {
    std::string error;
    std::optional<int64_t> stamp;
    bool stale = false;
    bool alone = false;
  };
  using Finished = std::function<void(const Outcome&)>;
  // One node a write changed, owning what it holds (Storage::Change).
  struct OwnedChange {
    db::detail::Path path;
    std::optional<db::Value> now;  // nothing: absent
    std::vector<size_t> replaced_plain;
    std::vector<db::detail::Path> stamps;
    bool compare = false;
    std::optional<db::Value> before;  // with compare; nothing: absent
  };

  GroupCommitter(Storage& storage, Post post, size_t max_group = 1024);
  ~GroupCommitter();  // Stop()

  // An empty `changes` saves nothing and completes after the writes before it.
  void Submit(std::vector<OwnedChange> changes, Done done);
  void Submit(std::vector<OwnedChange> changes, Finished done);
  // Runs `task` on the committing thread between two groups, after the
  // writes handed over before it; its answer goes to `done` as a write's.
  void RunBetween(std::function<std::string()> task, Done done);
  void NoteIndex(db::detail::Path parent, db::detail::Path order_by);
  void Resume();
  // Saves `changes` at once on the calling thread, after everything handed
  // over (start-up and tests, before the network thread runs).
  bool SaveNow(const std::vector<Storage::Change>& changes, std::string* error);
  // Finishes what was handed over; completions from here on run on the
  // committing thread itself (the network thread has stopped), and then it ends.
  void Stop();
  // Transactions committed so far (each with one or more writes).
  uint64_t Groups() const;

 private:
  struct Item {
    std::vector<OwnedChange> changes;
    Finished done;
    uint64_t generation;
    std::function<std::string()> task;  // instead of changes (RunBetween)
  };
  void Run();

  Storage& storage_;
  Post post_;
  const size_t max_group_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Item> queue_;
  std::vector<std::pair<db::detail::Path, db::detail::Path>> notes_;
  bool committing_ = false;
  bool stop_ = false;
  bool inline_ = false;
  uint64_t generation_ = 1;
  uint64_t failed_generation_ = 0;  // writes of this generation or older fail
  bool failed_stale_ = false;       // and the failure was a stale write
  uint64_t groups_ = 0;
  std::thread thread_;
};

// Where in `v` the server-timestamp placeholders sit (keys below `v`).
std::vector<db::detail::Path> FindStamps(const db::Value& v);
// Sets the number at `below` in `v` to `stamp`; nothing when no number is there.
void PutStamp(db::Value& v, const db::detail::Path& below, int64_t stamp);

// The tree in one SQLite file (WAL, synchronous=FULL, an exclusive lock: a
// second server on the same folder fails to open it). Nullptr, with `error`,
// when the file cannot be opened.
std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& file, std::string* error);
// Nothing kept: for tests and for a server started without a data folder.
std::unique_ptr<Storage> MemoryStorage();

}  // namespace hf::server
