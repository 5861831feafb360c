#include "server/storage.hpp"

#include "platform/database/node_file.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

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
    if (!file_->Begin()) {
      *error = "cannot begin a transaction: " + file_->Error();
      return false;
    }
    for (const Change& c : changes) {
      if (!file_->Write(*c.path, c.now, *c.replaced_plain)) {
        *error = "cannot save a write: " + file_->Error();
        file_->Rollback();
        return false;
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
