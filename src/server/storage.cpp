#include "server/storage.hpp"

#include "platform/database/node_file.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

#include <algorithm>

namespace hf::server {

namespace {
void CollectStamps(const db::Value& v, db::detail::Path& at, std::vector<db::detail::Path>* out) {
  if (!v.is_object()) return;
  if (db::IsServerTimestamp(v)) {
    out->push_back(at);
    return;
  }
  for (auto it = v.begin(); it != v.end(); ++it) {
    at.push_back(it.key());
    CollectStamps(*it, at, out);
    at.pop_back();
  }
}
}  // namespace

std::vector<db::detail::Path> FindStamps(const db::Value& v) {
  std::vector<db::detail::Path> out;
  db::detail::Path at;
  CollectStamps(v, at, &out);
  return out;
}

void PutStamp(db::Value& v, const db::detail::Path& below, int64_t stamp) {
  db::Value* node = &v;
  for (const auto& key : below) {
    if (!node->is_object()) return;
    auto it = node->find(key);
    if (it == node->end()) return;
    node = &*it;
  }
  if (node->is_number()) *node = stamp;
}

bool Storage::SaveGroup(const std::vector<std::vector<Change>>& writes, std::string* error) {
  for (const auto& w : writes) {
    if (!Save(w, error)) return false;
  }
  return true;
}

GroupCommitter::GroupCommitter(Storage& storage, Post post, size_t max_group)
    : storage_(storage), post_(std::move(post)), max_group_(std::max<size_t>(1, max_group)) {
  thread_ = std::thread([this] { Run(); });
}

GroupCommitter::~GroupCommitter() { Stop(); }

void GroupCommitter::Submit(std::vector<OwnedChange> changes, Done done) {
  Submit(std::move(changes), Finished([done = std::move(done)](const Outcome& o) { done(o.error); }));
}

void GroupCommitter::Submit(std::vector<OwnedChange> changes, Finished done) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Item{std::move(changes), std::move(done), generation_, {}});
  wake_.notify_one();
}

void GroupCommitter::RunBetween(std::function<std::string()> task, Done done) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Item{{}, Finished([done = std::move(done)](const Outcome& o) { done(o.error); }), generation_,
                        std::move(task)});
  wake_.notify_one();
}

void GroupCommitter::NoteIndex(db::detail::Path parent, db::detail::Path order_by) {
  std::lock_guard lock(mutex_);
  notes_.emplace_back(std::move(parent), std::move(order_by));
  wake_.notify_one();
}

void GroupCommitter::Resume() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

bool GroupCommitter::SaveNow(const std::vector<Storage::Change>& changes, std::string* error) {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !committing_; });
  const bool ok = storage_.Save(changes, error);
  if (ok) ++groups_;
  return ok;
}

void GroupCommitter::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stop_ && !thread_.joinable()) return;
    stop_ = true;
    inline_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

uint64_t GroupCommitter::Groups() const {
  std::lock_guard lock(mutex_);
  return groups_;
}

void GroupCommitter::Run() {
  for (;;) {
    std::vector<Item> group;
    std::vector<std::pair<db::detail::Path, db::detail::Path>> notes;
    bool failed_before = false, run_inline = false, stale = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty() || !notes_.empty(); });
      if (queue_.empty() && notes_.empty()) break;  // stopping, nothing left
      notes.swap(notes_);
      // A group: the writes waiting now, all of one fate (refused after a
      // failure, or saved together).
      if (!queue_.empty()) failed_before = queue_.front().generation <= failed_generation_;
      if (!queue_.empty() && queue_.front().task) {
        // A task goes alone, between the groups before and after it.
        group.push_back(std::move(queue_.front()));
        queue_.pop_front();
        failed_before = false;
      } else {
        while (!queue_.empty() && group.size() < max_group_ && !queue_.front().task &&
               (queue_.front().generation <= failed_generation_) == failed_before) {
          group.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
      }
      committing_ = true;
      run_inline = inline_;
      if (failed_before) stale = failed_stale_;
    }
    for (auto& [parent, order_by] : notes) storage_.NoteIndex(parent, order_by);
    std::string error;
    bool ok = true;
    std::vector<std::optional<int64_t>> stamps(group.size());
    std::vector<std::string> refused(group.size());  // refused alone, the rest saved
    std::string probe_error;
    const bool task = !group.empty() && group[0].task;
    if (task) {
      // Its answer is the item's outcome, as a readiness check's is.
      probe_error = group[0].task();
    } else if (failed_before) {
      ok = false;
      error = "an earlier write could not be saved";
    } else {
      std::vector<std::vector<Storage::Change>> writes;
      std::vector<size_t> item_of;  // the group's item of each write saved
      writes.reserve(group.size());
      for (size_t k = 0; k < group.size(); ++k) {
        auto& item = group[k];
        if (item.changes.empty()) continue;
        auto& w = writes.emplace_back();
        item_of.push_back(k);
        for (auto& c : item.changes) {
          Storage::Change change{&c.path, c.now ? &*c.now : nullptr, &c.replaced_plain,
                                 c.stamps.empty() ? nullptr : &c.stamps};
          change.compare = c.compare;
          change.before = c.before ? &*c.before : nullptr;
          w.push_back(change);
        }
      }
      if (writes.empty() && !group.empty()) {
        // Only asked whether the storage answers (the readiness check): a
        // refusal is theirs alone and holds no write back.
        std::string why;
        if (!storage_.Answers(&why)) probe_error = why.empty() ? std::string("the storage does not answer") : why;
      } else if (!writes.empty()) {
        ok = storage_.SaveGroup(writes, &error);
        if (!ok && error.empty()) error = "the storage failed";
        if (!ok) stale = storage_.Stale();
        if (ok) {
          const auto given = storage_.GroupStamps();
          for (size_t k = 0; k < given.size() && k < item_of.size(); ++k) stamps[item_of[k]] = given[k];
          const auto alone = storage_.GroupRefused();
          for (size_t k = 0; k < alone.size() && k < item_of.size(); ++k) refused[item_of[k]] = alone[k];
        }
      }
    }
    {
      std::lock_guard lock(mutex_);
      if (!ok && !failed_before) {
        failed_generation_ = generation_;
        failed_stale_ = stale;
      }
      if (ok && !failed_before && !task) ++groups_;
      committing_ = false;
      run_inline = run_inline || inline_;
      idle_.notify_all();
    }
    for (size_t k = 0; k < group.size(); ++k) {
      Outcome outcome{error, stamps[k], !ok && stale};
      if (ok && group[k].changes.empty()) outcome.error = probe_error;
      if (ok && !refused[k].empty()) outcome = Outcome{refused[k], std::nullopt, true, true};
      if (run_inline) {
        group[k].done(outcome);
      } else {
        post_([done = std::move(group[k].done), outcome = std::move(outcome)] { done(outcome); });
      }
    }
  }
}

namespace {

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(std::unique_ptr<db::detail::NodeFile> file, std::filesystem::path where)
      : file_(std::move(file)), where_(std::move(where)) {}

  bool Load(db::detail::Tree& tree, std::string* error) override {
    std::vector<std::string> skipped;
    if (!file_->Load(tree, &skipped, error)) return false;
    // Damaged rows stay in the file, out of the tree; the rest is served.
    for (const auto& path : skipped) log::Error("server: a damaged row of \"" + path + "\" is left out of the tree");
    return true;
  }

  bool Save(const std::vector<Change>& changes, std::string* error) override {
    return SaveGroup(std::vector<std::vector<Change>>{changes}, error);
  }

  bool CommitsInGroups() const override { return true; }

  bool SaveGroup(const std::vector<std::vector<Change>>& writes, std::string* error) override {
    if (!file_->Begin()) {
      *error = "cannot begin a transaction: " + file_->Error();
      return false;
    }
    for (const auto& changes : writes) {
      for (const Change& c : changes) {
        if (!file_->Write(*c.path, c.now, *c.replaced_plain)) {
          *error = "cannot save a write: " + file_->Error();
          file_->Rollback();
          return false;
        }
      }
    }
    if (!file_->Commit()) {
      *error = "cannot commit: " + file_->Error();
      file_->Rollback();
      return false;
    }
    if (file_->IndexesPending()) SaveIndexes();
    return true;
  }

  // Clients choose what they query: only so many indexes are prepared at
  // start, so that queries of many made-up paths cannot grow the file and
  // every start without bound (the game's boards need a handful).
  static constexpr size_t kMaxRememberedIndexes = 256;

  void NoteIndex(const db::detail::Path& parent, const db::detail::Path& order_by) override {
    if (file_->RememberedIndexes() >= kMaxRememberedIndexes) return;
    file_->NoteIndex(parent, order_by);
    SaveIndexes();
  }

  std::string Describe() const override { return "SQLite file " + where_.string(); }
  bool Backup(const std::filesystem::path& dest, std::string* error) override { return file_->Backup(dest, error); }

 private:
  // Not saving them costs only an index build at the next start; they stay
  // pending and are tried again after the next write.
  void SaveIndexes() {
    if (!file_->SaveIndexes()) log::Warning("server: the ordered queries to prepare at start are not saved yet: " + file_->Error());
  }

  std::unique_ptr<db::detail::NodeFile> file_;
  std::filesystem::path where_;
};

class NoStorage final : public Storage {
 public:
  bool Load(db::detail::Tree&, std::string*) override { return true; }
  bool Save(const std::vector<Change>&, std::string*) override { return true; }
  std::string Describe() const override { return "memory only"; }
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& file, std::string* error) {
  auto node_file = db::detail::NodeFile::Open(file, error);
  if (!node_file) return nullptr;
  return std::make_unique<SqliteStorage>(std::move(node_file), file);
}

std::unique_ptr<Storage> MemoryStorage() { return std::make_unique<NoStorage>(); }

}  // namespace hf::server
