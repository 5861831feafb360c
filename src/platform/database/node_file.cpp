#include "platform/database/node_file.hpp"

#include "platform/database/sqlite.hpp"

#include <algorithm>
#include <cstdlib>

namespace hf::db::detail {

constexpr int kSchemaVersion = 1;

struct NodeFile::Statements {
  sqlite::Statement begin, commit, rollback;
  sqlite::Statement erase_all, erase_at, erase_under, insert, select_all;
  sqlite::Statement select_indexes, insert_index;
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
  sqlite::Connection::Schema schema;
  schema.version = kSchemaVersion;
  schema.tables = {
      "CREATE TABLE IF NOT EXISTS nodes(path TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID",
      "CREATE TABLE IF NOT EXISTS query_indexes(parent TEXT NOT NULL, order_by TEXT NOT NULL,"
      " PRIMARY KEY(parent, order_by)) WITHOUT ROWID"};
  std::string why;
  auto db = sqlite::Connection::OpenStore(file, schema, &why);
  if (!db) return fail(why);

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
  s.select_all = db->Prepare("SELECT path, value FROM nodes ORDER BY path");
  s.select_indexes = db->Prepare("SELECT parent, order_by FROM query_indexes");
  s.insert_index = db->Prepare("INSERT OR IGNORE INTO query_indexes(parent, order_by) VALUES(?1, ?2)");
  if (!s.begin || !s.commit || !s.rollback || !s.erase_all || !s.erase_at || !s.erase_under || !s.insert ||
      !s.select_all || !s.select_indexes || !s.insert_index) {
    return fail(file.string() + ": cannot prepare statements: " + db->Error());
  }
  out->db_ = std::move(db);
  return out;
}

namespace {

// The plain values the store writes most, read without the general parser:
// integers in their shortest form that fit 64 bits, true, false, and texts
// without escapes or control characters (still checked for UTF-8). Anything
// else (floats, escapes, damaged text) goes to the parser; both give the same
// value for what this reads.
bool ReadSimpleLeaf(std::string_view t, Value* out) {
  if (t.empty()) return false;
  if (t == "true" || t == "false") {
    *out = t[0] == 't';
    return true;
  }
  if (t[0] == '"') {
    if (t.size() < 2 || t.back() != '"') return false;
    const std::string_view inner = t.substr(1, t.size() - 2);
    for (char c : inner) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    *out = std::string(inner);
    return true;
  }
  size_t i = t[0] == '-' ? 1 : 0;
  const size_t digits = t.size() - i;
  // At most 18 digits always fit; "-0", "007" and longer numbers go to the parser.
  if (digits == 0 || digits > 18 || (t[i] == '0' && (digits > 1 || i == 1))) return false;
  int64_t n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    n = n * 10 + (t[i] - '0');
  }
  *out = t[0] == '-' ? -n : n;
  return true;
}

// The leaf a row holds, or discarded when the row is damaged.
Value ReadLeaf(std::string_view text) {
  Value v;
  if (ReadSimpleLeaf(text, &v)) {
    if (v.is_string() && !CheckValue(v).empty()) return Value(Value::value_t::discarded);
    return v;
  }
  v = Value::parse(text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded() || v.is_object() || v.is_array() || v.is_null() || !CheckValue(v).empty())
    return Value(Value::value_t::discarded);
  return Normalized(std::move(v));
}

// One object being built while loading: its key in its parent, its
// children so far, and the plain value a row gave the node itself.
struct Building {
  std::string key;
  std::vector<Entry> children;
  Value plain;
};

// The node a level makes once all its rows are read. Rows come in the order
// of their paths' text, which is not key order for integer-like keys, nor
// where a key goes on with a character below "/": "b-x" comes between "b"
// and "b/c", so the plain row of "b" and the rows below it arrive as two
// entries. Those are sorted into key order, and of the two the object stays,
// as a write below a plain value makes it an object. (Paths are unique and a
// subtree's rows are contiguous, so no other two entries share a key.)
Item Finish(Building& level) {
  if (level.children.empty()) return Item::Plain(std::move(level.plain));
  auto& c = level.children;
  const auto not_before = [](const Entry& a, const Entry& b) { return CompareKeys(a.key(), b.key()) >= 0; };
  if (std::adjacent_find(c.begin(), c.end(), not_before) != c.end()) {
    std::stable_sort(c.begin(), c.end(), [](const Entry& a, const Entry& b) { return CompareKeys(a.key(), b.key()) < 0; });
    std::vector<Entry> merged;
    merged.reserve(c.size());
    for (auto& e : c) {
      if (!merged.empty() && merged.back().key() == e.key()) {
        if (e.is_object() || !merged.back().is_object()) merged.back() = std::move(e);
        continue;
      }
      merged.push_back(std::move(e));
    }
    c = std::move(merged);
  }
  return Item(Node::Build(std::move(c)));
}

}  // namespace

// The rows come in path order, so neighbours share most of their path: the
// objects along the previous row's path stay open, and each row closes those
// below the last key it shares with it and opens its own. Each object is
// built once from its children, and the whole tree is handed to the tree at
// once.
bool NodeFile::Load(Tree& tree, std::vector<std::string>* skipped, std::string* error) {
  std::vector<Building> levels(1);     // levels[k]: the object after k keys of the previous row's path
  std::string previous;                // the path of the last row loaded
  std::vector<size_t> ends;            // where each of its keys ends in it
  std::vector<std::string_view> keys;  // the row's keys below the shared ones
  auto close_to = [&](size_t depth) {
    while (levels.size() > depth + 1) {
      Building top = std::move(levels.back());
      levels.pop_back();
      Item item = Finish(top);
      if (item.exists()) levels.back().children.emplace_back(Key(top.key), std::move(item));
    }
  };
  auto& q = st_->select_all;
  while (q.Step()) {
    const std::string_view path = q.View(0);
    // Keys shared with the previous row (checked with it).
    size_t same = 0;
    const size_t limit = std::min(path.size(), previous.size());
    while (same < limit && path[same] == previous[same]) ++same;
    size_t shared = 0;
    while (shared < ends.size() && ends[shared] <= same &&
           (ends[shared] == path.size() || path[ends[shared]] == '/'))
      ++shared;
    // The others are checked as CheckPath would: no empty key, every key a
    // key, at most kMaxPathKeys of them.
    keys.clear();
    bool path_ok = true;
    for (size_t start = shared == 0 ? 0 : ends[shared - 1] + 1; path_ok && start <= path.size();) {
      if (shared == 0 && path.empty()) break;  // the root
      size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view key = path.substr(start, end - start);
      path_ok = shared + keys.size() < kMaxPathKeys && CheckKey(key).empty();
      keys.push_back(key);
      start = end + 1;
    }
    Value leaf = path_ok ? ReadLeaf(q.View(1)) : Value(Value::value_t::discarded);
    if (leaf.is_discarded()) {
      if (skipped) skipped->emplace_back(path);
      continue;
    }
    ends.resize(shared);
    close_to(shared);
    for (const std::string_view key : keys) {
      levels.push_back(Building{std::string(key), {}, Value()});
      ends.push_back(static_cast<size_t>(key.data() + key.size() - path.data()));
    }
    // A plain value with rows below it becomes an object (Finish), as a
    // write below it would make it.
    levels.back().plain = std::move(leaf);
    previous.assign(path);
  }
  const bool ok = q.ok();
  if (!ok && error) *error = db_->Error();
  q.Reset();
  if (!ok) return false;
  close_to(0);
  tree.Reset(Finish(levels.front()));
  BuildIndexes(tree);
  return true;
}

// A remembered index whose row is damaged (not two paths) is not built; the
// query builds it when it first runs, as it would without the row.
void NodeFile::BuildIndexes(Tree& tree) {
  auto& q = st_->select_indexes;
  while (q.Step()) {
    const std::string_view parent = q.View(0), order_by = q.View(1);
    if (!CheckPath(parent).empty() || !CheckPath(order_by).empty()) continue;
    Path parent_keys = SplitPath(parent), order_keys = SplitPath(order_by);
    indexes_.insert({std::string(parent), std::string(order_by)});
    tree.Select(parent_keys, order_keys, size_t{0});  // builds the index, returns no keys
  }
  q.Reset();
}

void NodeFile::NoteIndex(const Path& parent, const Path& order_by) {
  auto key = std::make_pair(JoinPath(parent), JoinPath(order_by));
  if (indexes_.count(key)) return;
  indexes_.insert(key);
  pending_indexes_.push_back(std::move(key));
}

bool NodeFile::SaveIndexes() {
  if (pending_indexes_.empty()) return true;
  if (!st_->begin.Run()) return false;
  bool ok = true;
  for (const auto& [parent, order_by] : pending_indexes_) {
    ok = st_->insert_index.Bind(1, parent).Bind(2, order_by).Run();
    if (!ok) break;
  }
  if (ok && st_->commit.Run()) {
    pending_indexes_.clear();
    return true;
  }
  st_->rollback.Run();
  return false;
}

bool NodeFile::Begin() { return st_->begin.Run(); }
bool NodeFile::Commit() { return st_->commit.Run(); }
void NodeFile::Rollback() { st_->rollback.Run(); }
std::string NodeFile::Error() const { return db_->Error(); }

bool NodeFile::Backup(const std::filesystem::path& dest, std::string* error) { return db_->BackupTo(dest, error); }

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
