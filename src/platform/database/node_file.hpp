#pragma once
// Internal to the embedded store: the tree on disk, in one SQLite file.
//
// One row per plain value (a leaf): its path, keys joined by "/", and its
// value as JSON text (so 5 and 5.0 stay apart). Objects have no rows of their
// own; a node's subtree is the key range ["p/", "p0"), since "0" follows "/".
// A write replaces the rows at and under its node (and a leaf at an ancestor
// that it turns into an object) inside the writer's transaction.
//
// The file is opened in WAL mode with synchronous=FULL: a committed
// transaction survives a crash of the process or of the machine, and a
// transaction cut short by one is rolled back when the file is next opened.
// A second table remembers the ordered queries that have run, as pairs of
// (node, child key): loading builds their indexes along with the tree, so the
// first such query after a reopen finds its index ready.
//
// The connection takes an exclusive lock: a second process opening the same
// file fails and runs in memory instead of diverging from the first.
#include "platform/database/tree.hpp"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hf::sqlite {
class Connection;
class Statement;
}  // namespace hf::sqlite

namespace hf::db::detail {

class NodeFile {
 public:
  static std::unique_ptr<NodeFile> Open(const std::filesystem::path& file, std::string* error);
  ~NodeFile();

  // Fills `tree` (empty) with the stored rows, in one call, and builds the
  // indexes of the remembered ordered queries. A damaged row (a value that
  // is not a plain JSON value, a path that is not a path) is left out of the
  // tree and in the file, and its path goes to `skipped`; the rest loads.
  // False when the table cannot be read at all.
  bool Load(Tree& tree, std::vector<std::string>* skipped, std::string* error);

  // An ordered query by `order_by` on the node at `parent` has built its
  // index: remember it, to build it at the next Load. Kept in memory until
  // SaveIndexes writes it (in a transaction of its own: losing it to a crash
  // costs only the index's build at the first query).
  void NoteIndex(const Path& parent, const Path& order_by);
  bool IndexesPending() const { return !pending_indexes_.empty(); }
  // How many are remembered (in the file or pending).
  size_t RememberedIndexes() const { return indexes_.size(); }
  // False when they could not be written; they stay pending.
  bool SaveIndexes();

  bool Begin();
  bool Commit();
  void Rollback();
  // The node at `path` now holds `now` (nullptr: absent).
  bool Write(const Path& path, const Value* now, const std::vector<size_t>& replaced_plain);
  std::string Error() const;
  // The whole file as its last commit left it, into a new file (Connection::BackupTo).
  bool Backup(const std::filesystem::path& dest, std::string* error);

 private:
  NodeFile();
  bool InsertLeaves(std::string& prefix, const Value& v);
  void BuildIndexes(Tree& tree);

  std::unique_ptr<sqlite::Connection> db_;
  struct Statements;
  std::unique_ptr<Statements> st_;
  std::set<std::pair<std::string, std::string>> indexes_;  // remembered, in the file or pending
  std::vector<std::pair<std::string, std::string>> pending_indexes_;
};

}  // namespace hf::db::detail
