#pragma once
// Internal to the embedded store (and to harfiyen-server's storage): the
// in-memory tree and the indexes of ordered queries. Single-threaded: the
// owner serialises every call. What it hands out (Items, snapshots) is
// immutable and may be read on any thread.
//
// The tree is persistent: a node is never changed once anybody but the tree
// holds it. An object is a B+tree of its children in key order (db::KeyLess),
// whose nodes are shared by reference count; a write copies only the path
// from the root to the child it replaces (O(depth × fan-out)), and every
// earlier version stays whole for whoever holds it. So a snapshot of any node
// costs a reference, however big the node, and a listener's report costs
// what changed. Plain values sit inline in their parent's entry; keys are
// compact (short ones inline, long ones shared).
//
// The tree is normalised: no nulls inside, no empty objects.
//
// Ordered queries do not sort: the first query by (node, child key) builds an
// index of that node's children, a balanced tree of (rank of the child key's
// value, child key); every later write under the node moves only the entry of
// the child it touched (O(log n)), and a write at or above the node compares
// the old and the new children, skipping the subtrees they share, and moves
// the entries of those that differ. The last N of an ordered query are then
// read from the end of the index in O(N + log n).
#include "platform/database/value.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hf::db::detail {

using Path = std::vector<std::string>;

// ------------------------------------------------------------ keys

// An immutable text in 16 bytes: up to 14 bytes inline, longer ones in a
// shared block.
class Key {
 public:
  Key() { Clear(); }
  explicit Key(std::string_view text);
  Key(const Key& other);
  Key(Key&& other) noexcept;
  Key& operator=(const Key& other);
  Key& operator=(Key&& other) noexcept;
  ~Key() { Release(); }

  std::string_view view() const;
  std::string str() const { return std::string(view()); }

 private:
  friend class Entry;
  static constexpr size_t kInline = 14;
  static constexpr unsigned char kHeap = 1;
  static constexpr unsigned char kObject = 2;  // used by Entry
  struct Heap {
    std::atomic<uint32_t> refs;
    uint32_t length;
    char text[1];
  };
  void Clear();
  void Release();
  Heap* heap() const;
  unsigned char& flags() { return bytes_[15]; }
  unsigned char flags() const { return bytes_[15]; }

  alignas(8) unsigned char bytes_[16];
};

// ------------------------------------------------------------ nodes

class Node;

// A counted reference to an immutable node.
class NodeRef {
 public:
  NodeRef() = default;
  explicit NodeRef(const Node* n);
  NodeRef(const NodeRef& o);
  NodeRef(NodeRef&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
  NodeRef& operator=(NodeRef o) noexcept {
    std::swap(node_, o.node_);
    return *this;
  }
  ~NodeRef();
  const Node* get() const { return node_; }
  const Node* operator->() const { return node_; }
  const Node& operator*() const { return *node_; }
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const NodeRef& o) const { return node_ == o.node_; }
  // Takes over a node made with new (its count is still zero).
  static NodeRef Adopt(Node* n) { return NodeRef(n); }

 private:
  const Node* node_ = nullptr;
};

// A node's value as the tree holds it: absent, a plain value, or an object
// (shared). Cheap to copy: objects are shared, plain values copied.
class Item {
 public:
  Item() = default;
  explicit Item(NodeRef object) : object_(std::move(object)) {}
  // `plain` must not be an object; null is absent.
  static Item Plain(Value plain);
  // A normalised value (value.hpp: Normalized), objects converted in O(size).
  static Item From(Value v);

  bool exists() const { return object_ || !plain_.is_null(); }
  bool is_object() const { return static_cast<bool>(object_); }
  const Node* object() const { return object_.get(); }
  const NodeRef& object_ref() const { return object_; }
  const Value& plain() const { return plain_; }  // null for objects and when absent
  size_t size() const;  // children of an object, else 0

  // A fresh copy of the value (null when absent).
  Value ToValue() const;
  // The value, made once per object node and kept with it (thread-safe);
  // valid as long as this Item's node lives.
  const Value& Materialized() const;

  Item Child(std::string_view key) const;
  Item At(const Path& path, size_t from = 0) const;

 private:
  friend class Tree;
  friend class Entry;
  Value plain_;
  NodeRef object_;
};

// Equality of values, integers told from floats (StrictEqual); shared
// subtrees are equal without a look inside.
bool Same(const Item& a, const Item& b);

// One child of an object: its key and its value (plain inline, or an object).
class Entry {
 public:
  Entry(Key key, Item item);
  Entry(const Entry& o);
  Entry(Entry&& o) noexcept;
  Entry& operator=(const Entry& o);
  Entry& operator=(Entry&& o) noexcept;
  ~Entry() { Destroy(); }

  std::string_view key() const { return key_.view(); }
  const Key& key_ref() const { return key_; }
  bool is_object() const { return key_.flags() & Key::kObject; }
  const Node* object() const { return is_object() ? object_ : nullptr; }
  const Value& plain() const;  // null for objects
  Item item() const;
  Item Take();  // moves the value out, leaving a null plain value
  void Put(Item item);

 private:
  void Destroy();
  void Init(Item&& item);
  Key key_;
  union {
    Value plain_;
    const Node* object_;
  };
};

// A node of an object's B+tree: a leaf of entries or an inner node of
// branches, with the number of entries below it. The root of an object also
// keeps the object's value once it has been asked for (Materialized).
class Node {
 public:
  struct Branch {
    Key first;  // the first key below
    NodeRef child;
  };
  Node() = default;
  Node(const Node& o) : leaf(o.leaf), size(o.size), entries(o.entries), branches(o.branches) {}
  ~Node() { delete cache_.load(std::memory_order_acquire); }

  // An object of `sorted` (strictly increasing keys, none absent) in O(n);
  // null when empty.
  static NodeRef Build(std::vector<Entry> sorted);

  const Entry* Find(std::string_view key) const;
  std::string_view FirstKey() const;
  const Value& Materialized() const;
  Value ToValue() const;

  // In key order.
  template <typename F>
  void ForEach(F&& f) const {
    if (leaf) {
      for (const auto& e : entries) f(e);
    } else {
      for (const auto& b : branches) b.child->ForEach(f);
    }
  }

  mutable std::atomic<uint32_t> refs{0};
  bool leaf = true;
  uint32_t size = 0;
  std::vector<Entry> entries;    // leaf
  std::vector<Branch> branches;  // inner

  // Only for a node nobody but its one owner holds, before changing it.
  void DropCache() { delete cache_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  mutable std::atomic<Value*> cache_{nullptr};
};

// Walks an object's entries in key order.
class Cursor {
 public:
  explicit Cursor(const Node* root);
  bool done() const { return stack_.empty(); }
  const Entry& operator*() const { return stack_.back().first->entries[stack_.back().second]; }
  const Entry* operator->() const { return &**this; }
  void Next();
  // The leaf whose first entry the cursor stands at, or nullptr.
  const Node* LeafStart() const {
    return !stack_.empty() && stack_.back().second == 0 ? stack_.back().first : nullptr;
  }
  // Past the rest of the current leaf.
  void SkipLeaf();

 private:
  void Descend(const Node* n);
  std::vector<std::pair<const Node*, size_t>> stack_;
};

// What a snapshot holds (database.hpp): a node of a tree, or a value of its
// own (or a part of one), and a query's order of children.
struct SnapshotData {
  Item item;
  // A plain child inside a node that `owner` keeps: GetValue's reference
  // then lives as long as the parent's snapshot, as a child's of a value does.
  const Value* plain = nullptr;
  std::shared_ptr<const SnapshotData> owner;
  std::shared_ptr<const Value> value;  // when not from a tree
  std::shared_ptr<const std::vector<std::string>> order;
};

// ------------------------------------------------------------ queries

// Where a child stands in an ordered query, by the value of its order key:
// absent (null), false, true, numbers by value (integers and floats compared
// exactly), texts by bytes, objects all equal.
struct OrderValue {
  enum Rank : uint8_t { Null, False, True, Number, Text, Object };
  Rank rank = Null;
  bool is_float = false;
  int64_t integer = 0;
  double real = 0;
  std::string text;

  static OrderValue Of(const Value* v);
  static OrderValue Of(const Item& v);
};
int Compare(const OrderValue& a, const OrderValue& b);
inline bool operator==(const OrderValue& a, const OrderValue& b) { return Compare(a, b) == 0; }

bool IsPrefix(const Path& prefix, const Path& path);
// The node at `path` (its keys from `from` on) inside `root`; nullptr when absent.
const Value* Lookup(const Value& root, const Path& path, size_t from = 0);

class Tree {
 public:
  // The whole tree as a value, made on demand and kept until the next write
  // (Find likewise). Prefer Get, which shares.
  const Value& Root() const { return root_.Materialized(); }
  // The node at `path`, or nullptr when absent. Valid until the next write.
  const Value* Find(const Path& path) const;
  // The node at `path`, shared (absent when there is none).
  Item Get(const Path& path) const;
  const Item& RootItem() const { return root_; }

  struct Exchanged {
    Item old;  // what the node held (absent when nothing)
    // Depths (number of keys) of ancestors that held a plain value and were
    // turned into objects by this write.
    std::vector<size_t> replaced_plain;
  };
  // Sets the node at `path` to `value` (normalised; null removes and prunes
  // parents left empty) and keeps the indexes in step.
  Exchanged Exchange(const Path& path, Value value);
  Exchanged Exchange(const Path& path, Item value);

  // Replaces the whole tree by `root` (normalised) in O(size): for loading.
  void Reset(Value root);
  void Reset(Item root);

  // The keys of the children of `path` in the query's order, ascending: all
  // of them, or the last `limit`. `order_by` absent: key order.
  std::vector<std::string> Select(const Path& path, const std::optional<Path>& order_by,
                                  std::optional<size_t> limit);
  // The keys of the children of `path` whose value at `order_by` ranks as
  // `equal`, in key order: all of them, the first `first` or the last
  // `last`. O(log n + what it returns), from the same index as Select.
  std::vector<std::string> SelectEqual(const Path& path, const Path& order_by, const OrderValue& equal,
                                       std::optional<size_t> first, std::optional<size_t> last);

  size_t IndexCount() const { return indexes_.size(); }
  // How many indexes have been built so far (a query that built one adds 1).
  uint64_t IndexesBuilt() const { return built_; }
  // At most `n` indexes are kept: building one past it drops the one a query
  // used least recently (built again when a query needs it). Unbounded
  // unless set.
  void SetIndexLimit(size_t n);
  size_t IndexLimit() const { return index_limit_; }

 private:
  struct IndexEntry {
    OrderValue order;
    std::string key;
  };
  struct EntryLess {
    using is_transparent = void;  // an order value alone stands before or after all its keys
    bool operator()(const IndexEntry& a, const IndexEntry& b) const;
    bool operator()(const IndexEntry& a, const OrderValue& b) const { return Compare(a.order, b) < 0; }
    bool operator()(const OrderValue& a, const IndexEntry& b) const { return Compare(a, b.order) < 0; }
  };
  struct Index {
    Path parent;
    Path order_by;
    std::set<IndexEntry, EntryLess> entries;
    uint64_t used = 0;  // when a query last used it (tick_)
  };
  struct Touched {
    Index* index;
    std::string child;
    std::optional<OrderValue> before;
  };

  Index& GetIndex(const Path& parent, const Path& order_by);
  std::optional<OrderValue> ChildOrder(const Index& index, const std::string& child) const;
  void Refresh(Index& index, const Item& before, const Item& after);
  void SetIn(Item& slot, const Path& path, size_t i, Item& value, Exchanged& out);

  Item root_;
  void DropLeastUsedIndex(const Index* keep);

  std::map<std::pair<std::string, std::string>, Index> indexes_;
  uint64_t tick_ = 0;
  uint64_t built_ = 0;
  size_t index_limit_ = SIZE_MAX;
};

}  // namespace hf::db::detail
