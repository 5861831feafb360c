#pragma once
// The realtime JSON-tree database, as the game sees it.
//
// One tree of JSON values without arrays (value.hpp gives the rules). The game
// reaches a node through a Reference built from a path; every operation is
// asynchronous and answers with plain data, so that an embedded store
// (EmbeddedDatabase) and a network client talking to harfiyen-server
// implement the same primitive operations below.
//
// Threads:
// - Completions of one-shot reads, writes and the readiness check run on the
//   service's own thread, never on the frame thread. They may start new
//   operations; they must not block on the service (Settle).
// - Value listeners run on the frame thread (the engine's FrameQueue). A
//   listener is called with the current value when it is attached and again
//   after every write that changes the value at its node (a write at, under or
//   above the node; a write that leaves the node's value as it was does not
//   call it, as with a hosted service). A removed node is reported as a
//   snapshot that does not exist. After RemoveValueListener returns on the
//   frame thread the listener is never called again, even for a report already
//   queued.
// - Operations of one client are applied in the order they were issued, so a
//   read issued after a write sees that write.
//
// Every completion runs exactly once, within a bounded time: succeeded,
// failed (with an error text) or cancelled. The embedded store answers as
// soon as it has done the work. The network client fails a call that the
// server has not answered in time with "timed out" (so while the server
// cannot be reached, calls fail after that bound instead of waiting); a write
// made while offline still stays queued and is sent, in order, once the
// connection is back, although its completion has run. What is in flight at
// Shutdown is cancelled.
//
// Errors are never thrown. An invalid key, path or value (value.hpp) fails the
// operation with a clear error text and writes nothing; a listener receives an
// error event instead of a snapshot and is detached.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::db {

using Value = nlohmann::json;  // complete in value.hpp
namespace detail {
struct SnapshotData;
}

enum class Status { Succeeded, Failed, Cancelled };
std::string_view ToString(Status s);

// What a read returns: a node's key and its value (null when absent). Cheap to
// copy: snapshots share their value. The children of a query's result come in
// the query's order; every other snapshot lists children in key order.
//
// A snapshot of the embedded store holds the store's own immutable node (no
// copy, however big): Child, Children, HasChild and ChildrenCount walk it,
// and GetValue builds the node's value once, on first use (thread-safe), and
// keeps it.
class Snapshot {
 public:
  Snapshot();  // does not exist, empty key
  Snapshot(std::string key, Value value);
  Snapshot(std::string key, std::shared_ptr<const Value> value,
           std::shared_ptr<const std::vector<std::string>> order = nullptr);
  Snapshot(std::string key, std::shared_ptr<const detail::SnapshotData> data);

  bool Exists() const;
  const std::string& Key() const;
  const Value& GetValue() const;  // null when absent
  // `path` is one key or keys joined by "/"; a missing child is a snapshot
  // that does not exist, keyed by the last key of `path`.
  bool HasChild(std::string_view path) const;
  Snapshot Child(std::string_view path) const;
  std::vector<Snapshot> Children() const;
  std::size_t ChildrenCount() const;

 private:
  std::string key_;
  std::shared_ptr<const detail::SnapshotData> data_;  // null when absent
};

struct ReadResult {
  Status status = Status::Failed;
  std::string error;  // set when Failed or Cancelled
  Snapshot snapshot;  // set when Succeeded
  bool ok() const { return status == Status::Succeeded; }
};

struct WriteResult {
  Status status = Status::Failed;
  std::string error;
  bool ok() const { return status == Status::Succeeded; }
};

// One report to a value listener: either an error or the node's snapshot.
struct ValueEvent {
  std::string error;
  Snapshot snapshot;
  bool ok() const { return error.empty(); }
};

// The answer of the readiness check (anything but Available means the game
// does not use the database for the rest of the run). The network client
// waits a bounded time for its first connection before it answers.
enum class Readiness { Available, Unavailable };
std::string_view ToString(Readiness r);
struct ReadyResult {
  Readiness status = Readiness::Unavailable;
  std::string detail;
};

using ReadCallback = std::function<void(const ReadResult&)>;
using WriteCallback = std::function<void(const WriteResult&)>;
using ValueListener = std::function<void(const ValueEvent&)>;
using ReadyCallback = std::function<void(const ReadyResult&)>;
using ListenerId = std::uint64_t;  // 0 is never a listener

// Where a read or a listener looks: a node, or its children ordered by a child
// key (ties by key) and limited to the last N; or, of those, only the
// children whose order value equals a given one (in key order), and of these
// the first or the last N.
struct QuerySpec {
  std::string path;                           // "" is the root
  std::optional<std::string> order_by;        // a child key or path
  std::optional<std::size_t> limit_to_last;   // positive
  std::string error;                          // a query that cannot be made
  std::shared_ptr<const Value> equal_to = nullptr;          // null, a boolean, a number or a text; needs order_by
  std::optional<std::size_t> limit_to_first = std::nullopt;  // positive; needs equal_to, not beside limit_to_last
  bool IsQuery() const {
    return order_by.has_value() || limit_to_last.has_value() || equal_to || limit_to_first.has_value();
  }
};

class Database;

// A read-only view of a node or of an ordered selection of its children.
class Query {
 public:
  Query() = default;
  const QuerySpec& Spec() const { return spec_; }
  const std::string& Path() const { return spec_.path; }

  // One-shot read; `done` runs on the service thread.
  void Get(ReadCallback done) const;
  // `listener` runs on the frame thread; see the top of this header.
  ListenerId AddValueListener(ValueListener listener) const;
  void RemoveValueListener(ListenerId id) const;

  // Children ordered by the child at `key` (a key or a path): those without
  // it first, then false, true, numbers, texts, objects; ties by key.
  Query OrderByChild(std::string_view key) const;
  // Only the last `n` children of the order (n > 0).
  Query LimitToLast(std::size_t n) const;
  // Only the children whose order value equals `value` (null: those without
  // the order key), in key order; needs OrderByChild. A store that predates
  // it answers the whole order, and the network client selects on its side.
  Query EqualTo(const Value& value) const;
  // Only the first `n` of the children EqualTo selects (n > 0).
  Query LimitToFirst(std::size_t n) const;

 protected:
  Query(Database* db, QuerySpec spec) : db_(db), spec_(std::move(spec)) {}
  Database* db_ = nullptr;
  QuerySpec spec_;
};

// A node by path. A value type: copy it freely; it must not outlive its
// database. Building a reference never fails; an invalid path fails each
// operation made through it.
class Reference : public Query {
 public:
  Reference() = default;
  const std::string& Key() const { return key_; }  // last key; "" for the root
  Reference Child(std::string_view path) const;
  Reference Parent() const;  // the root's parent is the root
  Reference Root() const;
  // A new child under a unique key; keys of one database sort in the order in
  // which Push made them.
  Reference Push() const;

  // Replaces the node's value; null (or an empty object) removes it and
  // parents left empty vanish.
  void Set(Value value, WriteCallback done = {}) const;
  // `updates` is an object whose keys are child keys or relative paths; each
  // is set as Set would, all in one change (listeners see one report).
  void UpdateChildren(Value updates, WriteCallback done = {}) const;
  void Remove(WriteCallback done = {}) const;

 private:
  friend class Database;
  Reference(Database* db, std::string path);
  std::string key_;
};

// The service. The game holds one for the whole run.
class Database {
 public:
  virtual ~Database() = default;

  Reference Root();
  Reference Ref(std::string_view path);  // keys joined by "/", "" for the root

  // How long Settle waits unless told otherwise.
  static constexpr std::chrono::milliseconds kSettleDeadline{60000};

  // Whether the service can be used; `done` runs on the service thread.
  virtual void CheckReady(ReadyCallback done) = 0;
  // Blocks until no operation is in flight (completions delivered, listener
  // reports posted) or `deadline` has passed; true when nothing is in flight.
  // Used by headless runs and tests; a no-op (false) when called from a
  // completion.
  virtual bool Settle(std::chrono::milliseconds deadline = kSettleDeadline) = 0;
  // Ends the service's work for the run, waiting at most `deadline`: writes
  // issued so far are made durable (embedded) or sent and acknowledged
  // (network); what is still in flight then is cancelled. Listeners are not
  // called after it returns.
  virtual void Shutdown(std::chrono::milliseconds deadline) = 0;

  // The primitive operations behind References and Queries. Paths are
  // checked by the implementation.
  virtual void Read(const QuerySpec& query, ReadCallback done) = 0;
  virtual void Set(const std::string& path, Value value, WriteCallback done) = 0;
  virtual void Update(const std::string& path, Value updates, WriteCallback done) = 0;
  virtual ListenerId Listen(const QuerySpec& query, ValueListener listener) = 0;
  virtual void Unlisten(ListenerId id) = 0;
  virtual std::string NewPushKey() = 0;
};

}  // namespace hf::db
