#pragma once
// The server's tree: the whole database in memory (the embedded store's own
// tree and ordered indexes), its storage, and the subscriptions of every
// connection. Single-threaded: the server calls it from its one network
// thread only.
//
// A write is applied to the tree, handed to the storage, and only when the
// storage has saved it are the subscribers told; when saving fails the tree
// is put back as it was and nobody is told (nothing was acknowledged).
//
// With a storage that commits in groups (CommitInGroups), saving runs on a
// thread of its own: a write is applied to the tree at once (the next
// request's checks and reads see it), handed to the committer, and its
// subscribers and writer are told when its group is durable. A group that
// fails takes back its writes and every later one (they were checked on a
// tree that held them), newest first, and refuses them all.
//
// What a subscriber is told (PROTOCOL.md, "Subscriptions"): the whole value
// when it subscribes; after a write that changes its node, only what changed
// (a "delta" event of changes relative to the node); an ordered subscription
// gets its whole selection again whenever the selection changed.
//
// A write's news is serialised once per subscribed path (and once per
// distinct ordered query), and the finished text is one immutable buffer
// shared by every subscriber it goes to; subscribers that differ only in
// their subscription number get texts that share the serialised part.
#include "platform/database/database.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/write_check.hpp"
#include "server/storage.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hf::server {

class Histogram;

// A finished message text, shared by everyone it is sent to; never changed.
using Message = std::shared_ptr<const std::string>;
inline Message MakeMessage(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// What a read or a subscription selects, as this server takes it: the
// database's query (a node, or its children ordered by a child key and
// limited to the last N), and two selections of the server's own on top of
// an ordered one: only the children whose order value equals `equal_to`,
// and of those the first N (`limit_to_first`) or the last N (the query's
// limit). Children of one order value come in key order. The server keeps
// the children that match each such selection as the tree changes, so a
// write elsewhere in a large node costs the selection nothing.
struct Query {
  Query() = default;
  Query(db::QuerySpec s) : spec(std::move(s)) {}  // NOLINT: a plain query is a query
  db::QuerySpec spec;
  std::optional<db::Value> equal_to;
  std::optional<uint64_t> limit_to_first;
  bool IsQuery() const { return spec.IsQuery() || equal_to || limit_to_first; }
  bool Filtered() const { return equal_to.has_value(); }
};
// "" when the server can serve `q`; otherwise why not (db::CheckQuery's
// texts, and the rules of the server's own selections).
std::string CheckSelection(const Query& q);

// Whoever holds subscriptions (a connection). Receives finished JSON texts.
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual void Deliver(Message message) = 0;
};

class TreeStore {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds since 1970
  TreeStore(std::unique_ptr<Storage> storage, Clock clock);
  ~TreeStore();

  bool Load(std::string* error);
  const db::detail::Tree& Tree() const { return tree_; }
  const Storage& GetStorage() const { return *storage_; }
  int64_t Now() const { return clock_(); }

  struct Result {
    db::Value value;  // null when absent
    std::optional<std::vector<std::string>> order;  // queries only
  };
  // A checked query (db::CheckQuery).
  Result Read(const Query& q);
  // The value of the node at `path` as JSON text. A large object's text is
  // kept with the version of the node it was made from and shared by every
  // reader and new subscriber until a write changes that node.
  Message ValueText(const std::string& path);

  // Applies a checked write (db::PrepareSet / PrepareUpdate; server
  // timestamps already resolved). Empty on success; otherwise the storage's
  // reason, and nothing changed.
  // `stamps[i]`: where in part i the write's server timestamps sit (keys
  // below its path); a storage that makes its own timestamps puts its value
  // there, in the store, the tree and what subscribers are told.
  // `compare`: a shared store saves the write only where it holds what this
  // tree held before it; otherwise the write fails and StaleWrite() is true.
  std::string Write(std::vector<db::WritePart> parts, std::vector<std::vector<db::detail::Path>> stamps = {},
                    bool compare = false);
  // `compare[i]` for part i alone (a part whose check read nothing of the
  // tree, a feed's slot say, is saved whatever the store held: the last
  // write wins).
  std::string Write(std::vector<db::WritePart> parts, std::vector<std::vector<db::detail::Path>> stamps,
                    std::vector<bool> compare);
  // The same, finished later when the storage commits in groups: `saved`
  // runs on the network thread once the write is durable ("") or refused
  // (the reason), after its subscribers were told. Without a committer it
  // runs before this returns.
  using Saved = std::function<void(const std::string& error)>;
  void Write(std::vector<db::WritePart> parts, std::vector<std::vector<db::detail::Path>> stamps, bool compare,
             Saved saved);
  void Write(std::vector<db::WritePart> parts, std::vector<std::vector<db::detail::Path>> stamps,
             std::vector<bool> compare, Saved saved);

  // Saves from now on through a committer on a thread of its own (when the
  // storage allows it: Storage::CommitsInGroups); `post` runs a task on the
  // network thread.
  void CommitInGroups(GroupCommitter::Post post);
  bool CommitsInGroups() const { return committer_ != nullptr; }
  // Finishes the commits under way, their completions running on the
  // committer's thread (call once the network thread has stopped).
  void StopCommitting();
  // Transactions committed (with CommitInGroups), and the writes applied
  // and not yet durable.
  uint64_t CommittedGroups() const { return committer_ ? committer_->Groups() : 0; }
  size_t PendingWrites() const { return pending_.size(); }
  // True when the last write refused (Write, or a Saved completion now
  // running) was refused because this node's tree was behind a shared store.
  bool StaleWrite() const { return committer_ ? stale_refusal_ : storage_->Stale(); }
  // Another node's write was just applied (Apply): this node's writes still
  // on their way that meet it go on top of it again in the tree.
  void ReapplyPending(const std::vector<db::WritePart>& applied);
  // Whether the storage answers (the readiness check): `done("")` once it
  // has, after the writes handed to it before (on the network thread when it
  // commits in groups), or the reason it does not.
  void Probe(Saved done);
  // Copies what the storage holds into a new file at `dest`, between two
  // commits, after every write handed to it before (backup.hpp); `done` on
  // the network thread with "" or the reason.
  void Backup(std::filesystem::path dest, Saved done);
  // Where the time each save takes (handed over until durable) is counted.
  void CountCommitsInto(Histogram* h) { commit_times_ = h; }
  // A write that another node has already made durable in a shared store:
  // applied and told to the subscribers, not saved again.
  void Apply(const std::vector<db::WritePart>& parts);

  // `sub` is the subscriber's own number for it; a number in use is
  // replaced. Delivers the whole value at once.
  void Subscribe(Subscriber* who, uint64_t sub, const Query& q);
  void Unsubscribe(Subscriber* who, uint64_t sub);
  void UnsubscribeAll(Subscriber* who);
  size_t SubscriptionCount(Subscriber* who) const;
  size_t SubscriptionCount() const { return subs_.size(); }
  // Ordered subscriptions (a query: orderBy or limitToLast): those of one
  // subscriber, whether one of the same query is live, and how many
  // different queries they are in all. Subscribers of one query share its
  // work at every write, so what costs is the number of different ones.
  size_t OrderedSubscriptionCount(Subscriber* who) const;
  bool HasOrderedQuery(const Query& q) const;
  size_t OrderedQueryCount() const { return ordered_queries_.size(); }
  // Selections by equal order value kept up to date (one per path, order
  // key and value, however many subscribe to it), and the texts of large
  // values kept.
  size_t FilterCount() const { return filters_.size(); }
  size_t KeptTexts() const { return texts_.size(); }

  // At most this many query indexes are kept in memory (the least recently
  // used goes); queries of made-up keys cannot grow them without bound.
  void SetIndexLimit(size_t n) { tree_.SetIndexLimit(n); }

  // The message texts (also used by the tests).
  static std::string ValueEvent(uint64_t sub, const Result& r);

 private:
  struct Sub;
  struct Pending;
  struct Filter;
  struct KeptText {
    db::detail::NodeRef node;  // the version of the node the text was made from
    Message text;
  };
  using SubKey = std::pair<Subscriber*, uint64_t>;
  // `now[i]`: what part i's node holds after the write.
  void Notify(const std::vector<db::WritePart>& parts, const std::vector<db::detail::Item>& old,
              const std::vector<bool>& changed, const std::vector<db::detail::Item>& now);
  void Committed(const std::shared_ptr<Pending>& w, const GroupCommitter::Outcome& outcome);
  void Restamp(Pending& w, int64_t stamp);
  // `w`, refused alone by the store, taken back from the tree; the writes
  // after it (from pending_[at] on) that meet it are applied on top again.
  void TakeBackAlone(const std::shared_ptr<Pending>& w, size_t at);
  // False when writes below `children` of an ordered subscription's node
  // cannot have changed what it last sent (it selects the last N and none of
  // them is in it, nor ranks into it now).
  bool SelectionMayChange(const Sub& s, const std::vector<std::string>& children) const;
  // The tree changed at these parts' paths: the selections by value follow.
  void Touched(const std::vector<db::WritePart>& parts);
  void Rebuild(Filter& f) const;
  void Recheck(Filter& f, const std::string& child) const;
  std::shared_ptr<Filter> MakeFilter(const Query& q) const;

  std::unique_ptr<Storage> storage_;
  Clock clock_;
  db::detail::Tree tree_;
  std::map<SubKey, std::shared_ptr<Sub>> subs_;
  // By the subscribed path ("a/b"), in the order they were made.
  std::map<std::string, std::vector<std::shared_ptr<Sub>>> by_path_;
  // Live ordered subscriptions by their query, counted.
  std::map<std::string, size_t> ordered_queries_;
  // Live selections by value, by their key and by their path.
  std::map<std::string, std::shared_ptr<Filter>> filters_;
  std::map<std::string, std::vector<Filter*>> filters_by_path_;
  std::map<std::string, KeptText> texts_;
  // Writes applied and handed to the committer, oldest first.
  std::deque<std::shared_ptr<Pending>> pending_;
  bool stale_refusal_ = false;
  Histogram* commit_times_ = nullptr;
  std::unique_ptr<GroupCommitter> committer_;  // last: it stops first
};

}  // namespace hf::server
