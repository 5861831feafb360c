#pragma once
// The tree in a PostgreSQL database shared by several server nodes.
//
// Layout: one row per record, a record being a node at a fixed depth below
// its collection ("Main/Scores/<uid>", "Main/Rooms/<id>"; one level deeper
// under "Main/Dailies/<date>/<uid>"), holding the record's whole subtree as
// jsonb, with its parent path and key in columns of their own. A plain value
// above that depth has a row of its own. The ordered reads of the boards
// ("Level", "DuelPuan", "DuelSeri", "DuelRekor", "Maraton", "Today") have
// indexes on (parent, value->key), so the ten best of a collection are ten
// index entries, not a scan.
//
// A group of writes is one transaction and one statement (one round trip):
// the store's function harfiyen_save_each takes the batch as one jsonb. A
// write checked on a value the store no longer holds is refused alone, the
// rest of its group saved. Each write
// merges each changed node into its record inside the database (a write
// touches only its own path, never a copy of the record a node holds), then
// takes its change number from a sequence and is logged under it; the
// channel "harfiyen_changes" is notified once per group, after it commits,
// from a transaction of its own (one that notifies holds the store's
// notification lock until its commit is flushed). A write holds its
// records' rows when it takes its number, so two writes of one record have
// numbers in their commit order; writes of different records wait for
// nobody, and may commit out of number order (StoreFollower allows for it).
// Only writes with a server timestamp take the one counter row, so that the
// timestamps increase in commit order across the nodes. Every value and path
// goes as a parameter; the statements are fixed text.
#include "server/storage.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;  // libpq's connection

namespace hf::server {

// True for "postgresql://…" and "postgres://…" (the libpq connection URIs).
bool IsPostgresUrl(const std::string& store);

// Records sit at this many keys: 4 under "Main/Dailies", 3 elsewhere.
size_t RecordDepth(const db::detail::Path& path);

// One committed change read back from the log: its number, the node that
// made it, and what it wrote ({"path": "a/b", "value": …} each).
struct LoggedChange {
  int64_t version = 0;
  std::string node;
  db::Value parts;
};

class PostgresStorage : public Storage {
 public:
  // Connects, and makes the tables and functions when they are missing.
  // Nullptr, with `error` (never showing the password), when it cannot.
  static std::unique_ptr<PostgresStorage> Open(const std::string& url, std::string* error);
  ~PostgresStorage() override;

  bool Load(db::detail::Tree& tree, std::string* error) override;
  bool Save(const std::vector<Change>& changes, std::string* error) override;
  // One transaction and one round trip for all of them (a function of the
  // store's, harfiyen_save_each, takes the batch as one jsonb). A stale
  // write is refused alone: GroupRefused().
  bool SaveGroup(const std::vector<std::vector<Change>>& writes, std::string* error) override;
  std::string Describe() const override;
  bool Answers(std::string* error) override;
  bool Shared() const override { return true; }
  // Saves run on the committer's thread, on a connection of their own; the
  // reads of the log and of the whole tree on another.
  bool CommitsInGroups() const override { return true; }
  std::vector<std::optional<int64_t>> GroupStamps() const override { return stamps_; }
  std::vector<std::string> GroupRefused() const override { return refused_; }
  std::optional<int64_t> WriteStamp() const override { return stamp_; }
  bool Stale() const override { return stale_; }

  // This node's name in the change log (host and process, with a random
  // part: unique across the nodes of one store).
  const std::string& NodeName() const { return node_; }
  // The highest change number in the tree loaded last.
  int64_t Version() const { return version_; }
  void SetVersion(int64_t v) { version_ = v; }
  // What this node wrote under `version` ({"path", "value"} parts), kept
  // until the log has been read past it; nullptr when unknown.
  // (Kept by the saving thread, read by the network thread.)
  std::optional<db::Value> OwnChange(int64_t version) const;
  void ForgetOwnUpTo(int64_t version);
  std::map<int64_t, db::Value> OwnChanges() const;
  // What this node wrote under each number from `version` on whose paths
  // meet (one holds the other) any of `paths`, in number order: neither the
  // whole list copied nor a part read again for each change of another node.
  std::vector<std::pair<int64_t, db::Value>> OwnChangesMeeting(int64_t version,
                                                                const std::vector<db::detail::Path>& paths) const;
  // The database process that serves this node's saves (0: not connected):
  // the one that notifies the channel of this node's groups.
  int SavingBackend() const;
  // Changes numbered above `after` and those numbered in `gaps`, in number
  // order (this node's own with empty parts: its tree holds them); the store's clock (ms) and the lowest number its log still holds
  // (0: none). False, with `error`, when the log cannot be read.
  bool ReadChanges(int64_t after, const std::vector<int64_t>& gaps, std::vector<LoggedChange>* out, int64_t* now_ms,
                   int64_t* oldest, std::string* error);
  // Where the last Load stands in the log.
  struct LogPosition {
    int64_t high = 0;  // the highest number in the tree; every lower one is too, but the gaps
    std::map<int64_t, int64_t> gaps;  // number -> the store's clock (ms) when it was first missed
  };
  const LogPosition& Loaded() const { return loaded_; }
  // A number missed for this long (ms) belongs to a write that will never
  // commit: a write's statement ends within 10 s of its start.
  static constexpr int64_t kGapSettledMs = 20000;
  // More gaps than this at once: the node reads the whole tree again.
  static constexpr size_t kMostGaps = 100000;

 private:
  struct Impl;
  explicit PostgresStorage(std::unique_ptr<Impl> impl);
  // Tells the other nodes (the channel "harfiyen_changes") that changes up
  // to `last` are committed.
  void Announce(int64_t last);
  std::unique_ptr<Impl> impl_;  // saves
  std::unique_ptr<Impl> read_;  // the log and the whole tree
  std::string node_;
  int64_t version_ = 0;
  LogPosition loaded_;
  mutable std::mutex own_mutex_;
  struct Own {
    db::Value parts;  // [{"path", "value"}…], as logged
    std::vector<db::detail::Path> paths;
  };
  std::map<int64_t, Own> own_;
  std::optional<int64_t> stamp_;
  std::vector<std::optional<int64_t>> stamps_;
  std::vector<std::string> refused_;  // per write of the last group: "" or why it alone was refused
  bool stale_ = false;
};

// A connection to the store that gives up after 5 s when the database does not
// answer (unless the URL says otherwise), and never waits on a statement for
// more than 10 s: the network thread is never held by a store that went away.
::pg_conn* ConnectToStore(const std::string& url);

// The URL without its password, for the log.
std::string RedactedUrl(const std::string& url);

}  // namespace hf::server
