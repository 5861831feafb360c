#include "platform/database/node_file.hpp"

#include "platform/database/sqlite.hpp"

#include <cstdlib>

namespace hf::db::detail {

constexpr int kSchemaVersion = 1;

struct NodeFile::Statements {
  sqlite::Statement begin, commit, rollback;
  sqlite::Statement erase_all, erase_at, erase_under, insert, select_all;
};

NodeFile::NodeFile() = default;
NodeFile::~NodeFile() {
  st_.reset();  // statements before the connection
}

std::unique_ptr<NodeFile> NodeFile::Open(const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<NodeFile> {
    if (error) *error = why;
    return nullptr;
  };
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::string why;
  auto db = sqlite::Connection::Open(file, &why);
  if (!db) return fail("cannot open " + file.string() + ": " + why);

  // The exclusive lock is taken before WAL mode so that no shared-memory file
  // is made; the lock itself is held from the first write below.
  if (!db->Exec("PRAGMA locking_mode=EXCLUSIVE")) return fail(file.string() + ": " + db->Error());
  auto mode = db->Pragma("PRAGMA journal_mode=WAL");
  if (!mode) return fail(file.string() + " is not a usable database: " + db->Error());
  if (*mode != "wal") return fail(file.string() + ": cannot use the write-ahead log (journal mode " + *mode + ")");
  if (!db->Exec("PRAGMA synchronous=FULL")) return fail(file.string() + ": " + db->Error());
  auto version = db->Pragma("PRAGMA user_version");
  if (!version) return fail(file.string() + " is not a usable database: " + db->Error());
  if (std::strtol(version->c_str(), nullptr, 10) > kSchemaVersion)
    return fail(file.string() + " was written by a newer version (schema " + *version + ")");
  if (!db->Exec("BEGIN IMMEDIATE")) return fail(file.string() + " is in use by another process or damaged: " + db->Error());
  const bool schema =
      db->Exec("CREATE TABLE IF NOT EXISTS nodes(path TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID") &&
      db->Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)) && db->Exec("COMMIT");
  if (!schema) {
    const std::string e = db->Error();
    db->Exec("ROLLBACK");
    return fail(file.string() + ": cannot create the table: " + e);
  }

  std::unique_ptr<NodeFile> out(new NodeFile());
  out->st_ = std::make_unique<Statements>();
  auto& s = *out->st_;
  s.begin = db->Prepare("BEGIN IMMEDIATE");
  s.commit = db->Prepare("COMMIT");
  s.rollback = db->Prepare("ROLLBACK");
  s.erase_all = db->Prepare("DELETE FROM nodes");
  s.erase_at = db->Prepare("DELETE FROM nodes WHERE path = ?1");
  s.erase_under = db->Prepare("DELETE FROM nodes WHERE path > ?1 AND path < ?2");
  s.insert = db->Prepare("INSERT OR REPLACE INTO nodes(path, value) VALUES(?1, ?2)");
  s.select_all = db->Prepare("SELECT path, value FROM nodes");
  if (!s.begin || !s.commit || !s.rollback || !s.erase_all || !s.erase_at || !s.erase_under || !s.insert ||
      !s.select_all) {
    return fail(file.string() + ": cannot prepare statements: " + db->Error());
  }
  out->db_ = std::move(db);
  return out;
}

bool NodeFile::Load(Tree& tree, std::vector<std::string>* skipped, std::string* error) {
  auto& q = st_->select_all;
  while (q.Step()) {
    std::string path = q.Text(0);
    const std::string text = q.Text(1);
    Value v = Value::parse(text, nullptr, /*allow_exceptions=*/false);
    if (v.is_discarded() || v.is_object() || v.is_array() || v.is_null() || !CheckValue(v).empty() ||
        !CheckPath(path).empty()) {
      if (skipped) skipped->push_back(std::move(path));
      continue;
    }
    tree.Exchange(SplitPath(path), Normalized(std::move(v)));
  }
  const bool ok = q.ok();
  if (!ok && error) *error = db_->Error();
  q.Reset();
  return ok;
}

bool NodeFile::Begin() { return st_->begin.Run(); }
bool NodeFile::Commit() { return st_->commit.Run(); }
void NodeFile::Rollback() { st_->rollback.Run(); }
std::string NodeFile::Error() const { return db_->Error(); }

bool NodeFile::Write(const Path& path, const Value* now, const std::vector<size_t>& replaced_plain) {
  std::string at = JoinPath(path);
  bool ok = true;
  if (at.empty()) {
    ok = st_->erase_all.Run();
  } else {
    ok = st_->erase_at.Bind(1, at).Run() && st_->erase_under.Bind(1, at + "/").Bind(2, at + "0").Run();
  }
  for (size_t depth : replaced_plain) {
    if (!ok) break;
    ok = st_->erase_at.Bind(1, JoinPath(path, depth)).Run();
  }
  if (ok && now) ok = InsertLeaves(at, *now);
  return ok;
}

bool NodeFile::InsertLeaves(std::string& prefix, const Value& v) {
  if (!v.is_object()) return st_->insert.Bind(1, prefix).Bind(2, v.dump()).Run();
  const size_t length = prefix.size();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (length) prefix += '/';
    prefix += it.key();
    const bool ok = InsertLeaves(prefix, *it);
    prefix.resize(length);
    if (!ok) return false;
  }
  return true;
}

}  // namespace hf::db::detail
