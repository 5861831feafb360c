#include "platform/database/tree.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace hf::db::detail {

// ---------------------------------------------------------------- Key

void Key::Clear() { std::memset(bytes_, 0, sizeof bytes_); }

// The pointer lies in raw bytes, so it is copied out with memcpy rather than read through a cast.
// It means something only while kHeap is set.
Key::Heap* Key::heap() const {
  Heap* h;
  std::memcpy(&h, bytes_, sizeof h);
  return h;
}

// Gives up this key's count on its heap block and frees the block with the last count. bytes_
// keeps the stale pointer, so the caller must overwrite it.
void Key::Release() {
  if (!(flags() & kHeap)) return;
  Heap* h = heap();
  if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    h->~Heap();
    ::operator delete(h);
  }
}

Key::Key(std::string_view text) {
  Clear();
  // Text of up to kInline bytes lives in bytes_ itself, with its length in byte 14; longer text
  // goes to a counted block that copies of the key share.
  if (text.size() <= kInline) {
    std::memcpy(bytes_, text.data(), text.size());
    bytes_[14] = static_cast<unsigned char>(text.size());
    return;
  }
  // One block holds the count, the length and the text, sized from the offset of the text, so
  // Release pairs it with a plain ::operator delete.
  void* raw = ::operator new(offsetof(Heap, text) + text.size());
  Heap* h = new (raw) Heap{{1}, static_cast<uint32_t>(text.size()), {0}};
  std::memcpy(h->text, text.data(), text.size());
  std::memcpy(bytes_, &h, sizeof h);
  flags() = kHeap;
}

Key::Key(const Key& o) {
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  if (flags() & kHeap) heap()->refs.fetch_add(1, std::memory_order_relaxed);
}

Key::Key(Key&& o) noexcept {
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  // The source becomes an empty inline key; otherwise both keys would release the same block.
  o.Clear();
}

Key& Key::operator=(const Key& o) {
  if (this != &o) {
    Key copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Key& Key::operator=(Key&& o) noexcept {
  if (this != &o) {
    Release();
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.Clear();
  }
  return *this;
}

std::string_view Key::view() const {
  if (flags() & kHeap) {
    const Heap* h = heap();
    return {h->text, h->length};
  }
  return {reinterpret_cast<const char*>(bytes_), bytes_[14]};
}

// ---------------------------------------------------------------- NodeRef

NodeRef::NodeRef(const Node* n) : node_(n) {
  if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
}

NodeRef::NodeRef(const NodeRef& o) : node_(o.node_) {
  if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
}

NodeRef::~NodeRef() {
  // The last holder deletes the node; acquire-release order makes the other holders' use of it
  // happen before that.
  if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
}

// ---------------------------------------------------------------- Entry

void Entry::Init(Item&& item) {
  // The kObject bit in the key tells which of object_ and plain_ is alive, so it changes together
  // with them. The previous member must already have been ended.
  if (item.object_) {
    key_.flags() |= Key::kObject;
    object_ = item.object_.get();
    // Counted for the entry before the item lets go, so the count cannot reach zero in between.
    object_->refs.fetch_add(1, std::memory_order_relaxed);
    item.object_ = NodeRef();
  } else {
    key_.flags() &= static_cast<unsigned char>(~Key::kObject);
    new (&plain_) Value(std::move(item.plain_));
  }
}

// Ends the live member and puts none in its place: a new one must be constructed before the entry
// is used or destroyed again.
void Entry::Destroy() {
  if (is_object()) {
    if (object_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object_;
  } else {
    plain_.~Value();
  }
}

Entry::Entry(Key key, Item item) : key_(std::move(key)) { Init(std::move(item)); }

Entry::Entry(const Entry& o) : key_(o.key_) { Init(o.item()); }

Entry::Entry(Entry&& o) noexcept : key_(std::move(o.key_)) {
  // Read from key_, since moving the key has cleared the flags of o. An object pointer comes over
  // together with its count, so the count does not change.
  if (key_.flags() & Key::kObject) {
    object_ = o.object_;
  } else {
    new (&plain_) Value(std::move(o.plain_));
    o.plain_.~Value();
  }
  // `o` is left holding a null plain value under an empty key.
  new (&o.plain_) Value();
}

Entry& Entry::operator=(const Entry& o) {
  if (this != &o) {
    Entry copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Entry& Entry::operator=(Entry&& o) noexcept {
  if (this != &o) {
    // Must come before the key changes, since the flag in the old key tells which member to end.
    Destroy();
    key_ = std::move(o.key_);
    if (key_.flags() & Key::kObject) {
      object_ = o.object_;
    } else {
      new (&plain_) Value(std::move(o.plain_));
      o.plain_.~Value();
    }
    new (&o.plain_) Value();
  }
  return *this;
}

const Value& Entry::plain() const {
  static const Value null_value;
  return is_object() ? null_value : plain_;
}

Item Entry::item() const {
  if (is_object()) return Item(NodeRef(object_));
  return Item::Plain(plain_);
}

// Lifts the value out and leaves a null plain one behind. An object leaves with the entry's own
// count instead of a second one, so a node held only by this tree stays at 1 and SetIn can go on
// editing it in place.
Item Entry::Take() {
  Item out;
  if (is_object()) {
    out.object_ = NodeRef(object_);
    object_->refs.fetch_sub(1, std::memory_order_relaxed);  // the count passes to `out`
    key_.flags() &= static_cast<unsigned char>(~Key::kObject);
    new (&plain_) Value();
  } else {
    out.plain_ = std::move(plain_);
    plain_ = Value();
  }
  return out;
}

void Entry::Put(Item item) {
  Destroy();
  Init(std::move(item));
}

// ---------------------------------------------------------------- Node

namespace {

constexpr size_t kMaxFanout = 64;

int KeyCompare(std::string_view a, std::string_view b) { return CompareKeys(a, b); }

// The mutable node behind `ref`: itself when nobody else holds it, else a
// copy put in its place.
Node& MakeUnique(NodeRef& ref) {
  // Callers go from the root down. Copying a shared node adds a count to each of its children, so
  // these are seen as shared and copied in turn when the path runs through them. A node edited in
  // place drops its cached value, which is about to be out of date.
  if (ref->refs.load(std::memory_order_acquire) == 1) {
    Node& n = const_cast<Node&>(*ref);
    n.DropCache();
    return n;
  }
  Node* copy = new Node(*ref);
  ref = NodeRef::Adopt(copy);
  return *copy;
}

// A key before the first branch gives branch 0, where InsertBelow puts it. With first keys b, f
// and k, the key g gives 1 and a gives 0.
size_t BranchFor(const Node& n, std::string_view key) {
  // The last branch whose first key is not after `key`.
  auto it = std::upper_bound(n.branches.begin(), n.branches.end(), key,
                             [](std::string_view k, const Node::Branch& b) { return KeyCompare(k, b.first.view()) < 0; });
  return it == n.branches.begin() ? 0 : static_cast<size_t>(it - n.branches.begin()) - 1;
}

size_t EntryPos(const Node& n, std::string_view key) {
  auto it = std::lower_bound(n.entries.begin(), n.entries.end(), key,
                             [](const Entry& e, std::string_view k) { return KeyCompare(e.key(), k) < 0; });
  return static_cast<size_t>(it - n.entries.begin());
}

// The branches must be in key order. The size of an inner node counts the entries below it, not
// its branches.
NodeRef Inner(std::vector<Node::Branch> branches) {
  Node* n = new Node();
  n->leaf = false;
  for (const auto& b : branches) n->size += b.child->size;
  n->branches = std::move(branches);
  return NodeRef::Adopt(n);
}

}  // namespace

const Entry* Node::Find(std::string_view key) const {
  const Node* n = this;
  while (!n->leaf) n = n->branches[BranchFor(*n, key)].child.get();
  // The branches only lead to the one leaf that could hold the key; whether it is present is
  // decided here.
  const size_t pos = EntryPos(*n, key);
  if (pos < n->entries.size() && n->entries[pos].key() == key) return &n->entries[pos];
  return nullptr;
}

std::string_view Node::FirstKey() const { return leaf ? entries.front().key() : branches.front().first.view(); }

// Builds from the bottom up; the entries must be in key order without duplicates. 5000 entries
// make 79 leaves, 78 of 64 and one of 8; as 79 is over 64, they are grouped under two inner nodes
// of 64 and 15 branches, and a root joins those. No entries give an empty reference, not an empty
// node.
NodeRef Node::Build(std::vector<Entry> sorted) {
  if (sorted.empty()) return NodeRef();
  std::vector<Node::Branch> level;
  if (sorted.size() <= kMaxFanout) {
    Node* n = new Node();
    n->size = static_cast<uint32_t>(sorted.size());
    n->entries = std::move(sorted);
    return NodeRef::Adopt(n);
  }
  for (size_t i = 0; i < sorted.size(); i += kMaxFanout) {
    const size_t end = std::min(sorted.size(), i + kMaxFanout);
    Node* n = new Node();
    n->size = static_cast<uint32_t>(end - i);
    n->entries.reserve(end - i);
    for (size_t k = i; k < end; ++k) n->entries.push_back(std::move(sorted[k]));
    Key first = n->entries.front().key_ref();
    level.push_back({std::move(first), NodeRef::Adopt(n)});
  }
  sorted.clear();
  sorted.shrink_to_fit();
  while (level.size() > kMaxFanout) {
    std::vector<Node::Branch> up;
    for (size_t i = 0; i < level.size(); i += kMaxFanout) {
      const size_t end = std::min(level.size(), i + kMaxFanout);
      std::vector<Node::Branch> group;
      group.reserve(end - i);
      for (size_t k = i; k < end; ++k) group.push_back(std::move(level[k]));
      // Taken before the group is moved away. A branch carries the first key of the whole subtree
      // below it.
      Key first = group.front().first;
      up.push_back({std::move(first), Inner(std::move(group))});
    }
    level = std::move(up);
  }
  return Inner(std::move(level));
}

Value Node::ToValue() const {
  Value out = Value::object();
  auto& map = out.get_ref<Value::object_t&>();
  ForEach([&](const Entry& e) {
    // Children come in key order; the map's own order is by bytes, so the
    // hint is right for every key but the integer-like ones.
    map.emplace_hint(map.end(), e.key(), e.is_object() ? e.object()->ToValue() : e.plain());
  });
  return out;
}

const Value& Node::Materialized() const {
  if (Value* c = cache_.load(std::memory_order_acquire)) return *c;
  auto fresh = std::make_unique<Value>(ToValue());
  Value* expected = nullptr;
  // Several threads may get here at once: the first exchange wins, a loser's copy is freed by its
  // unique_ptr, and they end up with the same object.
  if (cache_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
  return *expected;
}

// ---------------------------------------------------------------- B+tree edits

namespace {

// Inserts `e` (its key absent) below `ref`; returns a new right sibling when
// the node split.
NodeRef InsertBelow(NodeRef& ref, Entry&& e) {
  Node& n = MakeUnique(ref);
  ++n.size;
  if (n.leaf) {
    const size_t pos = EntryPos(n, e.key());
    n.entries.insert(n.entries.begin() + static_cast<std::ptrdiff_t>(pos), std::move(e));
    if (n.entries.size() <= kMaxFanout) return NodeRef();
    Node* right = new Node();
    // 65 entries split into 32 here and 33 on the right; the caller links the new sibling in next
    // to this node.
    const size_t half = n.entries.size() / 2;
    right->entries.assign(std::make_move_iterator(n.entries.begin() + static_cast<std::ptrdiff_t>(half)),
                          std::make_move_iterator(n.entries.end()));
    n.entries.erase(n.entries.begin() + static_cast<std::ptrdiff_t>(half), n.entries.end());
    right->size = static_cast<uint32_t>(right->entries.size());
    n.size = static_cast<uint32_t>(n.entries.size());
    return NodeRef::Adopt(right);
  }
  const size_t b = BranchFor(n, e.key());
  // Happens only for a key before all others, with b at 0. The branch's first key moves down with
  // it, because FirstKey reads it without looking into the child.
  if (KeyCompare(e.key(), n.branches[b].first.view()) < 0) n.branches[b].first = Key(e.key());
  NodeRef split = InsertBelow(n.branches[b].child, std::move(e));
  if (!split) return NodeRef();
  Key first(split->FirstKey());
  n.branches.insert(n.branches.begin() + static_cast<std::ptrdiff_t>(b) + 1, Node::Branch{std::move(first), std::move(split)});
  if (n.branches.size() <= kMaxFanout) return NodeRef();
  const size_t half = n.branches.size() / 2;
  std::vector<Node::Branch> moved(std::make_move_iterator(n.branches.begin() + static_cast<std::ptrdiff_t>(half)),
                                  std::make_move_iterator(n.branches.end()));
  n.branches.erase(n.branches.begin() + static_cast<std::ptrdiff_t>(half), n.branches.end());
  NodeRef right = Inner(std::move(moved));
  // The size already counts the new entry, whichever half it went to, so taking off the right half
  // leaves the size of the left.
  n.size -= right->size;
  return right;
}

void Insert(NodeRef& root, Entry e) {
  if (!root) {
    Node* n = new Node();
    n->size = 1;
    n->entries.push_back(std::move(e));
    root = NodeRef::Adopt(n);
    return;
  }
  NodeRef split = InsertBelow(root, std::move(e));
  if (!split) return;
  // The root itself split, so the tree grows by one level with both halves under a new root.
  std::vector<Node::Branch> two;
  two.push_back({Key(root->FirstKey()), root});
  // Braces evaluate from left to right, so the first key is read before split is moved from.
  two.push_back({Key(split->FirstKey()), std::move(split)});
  root = Inner(std::move(two));
}

// Removes the entry of `key` (present) below `ref`.
void EraseBelow(NodeRef& ref, std::string_view key) {
  Node& n = MakeUnique(ref);
  // Sizes are lowered on the way down, before the entry is found, which is why the key has to be
  // present.
  --n.size;
  if (n.leaf) {
    n.entries.erase(n.entries.begin() + static_cast<std::ptrdiff_t>(EntryPos(n, key)));
    return;
  }
  const size_t b = BranchFor(n, key);
  EraseBelow(n.branches[b].child, key);
  Node::Branch& branch = n.branches[b];
  // An emptied child goes together with its branch, as FirstKey would find nothing to read in it.
  if (branch.child->size == 0) {
    n.branches.erase(n.branches.begin() + static_cast<std::ptrdiff_t>(b));
    return;
  }
  if (branch.first.view() == key) branch.first = Key(branch.child->FirstKey());
  // A small child joins its right neighbour when both fit in one node.
  if (b + 1 < n.branches.size()) {
    const Node& l = *branch.child;
    const Node& r = *n.branches[b + 1].child;
    const size_t count = l.leaf ? l.entries.size() + r.entries.size() : l.branches.size() + r.branches.size();
    // Joining stops at 32, half the limit, so a joined node has room for at least 32 more before
    // it splits: 20 and 10 join, 20 and 13 stay apart.
    if (l.leaf == r.leaf && count <= kMaxFanout / 2) {
      Node& left = MakeUnique(branch.child);
      const Node& right = *n.branches[b + 1].child;
      if (left.leaf) {
        // Copied, not moved: the right node may still be part of a snapshot.
        left.entries.insert(left.entries.end(), right.entries.begin(), right.entries.end());
      } else {
        left.branches.insert(left.branches.end(), right.branches.begin(), right.branches.end());
      }
      left.size += right.size;
      n.branches.erase(n.branches.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    }
  }
}

void Erase(NodeRef& root, std::string_view key) {
  EraseBelow(root, key);
  // Joins and removals can leave the root with a single branch, whose child then takes its place.
  // The local reference keeps that child alive while the old root is released.
  while (root && !root->leaf && root->branches.size() == 1) {
    NodeRef child = root->branches.front().child;
    root = std::move(child);
  }
  // An object without children does not exist: the empty reference makes the slot read as absent,
  // and SetIn then removes it from its parent in turn. Deleting the only leaf a/b/c this way
  // removes b and a as well.
  if (root && root->size == 0) root = NodeRef();
}

// The entry of `key` below `ref`, on a path made unique; nullptr when absent
// (the path is still made unique).
Entry* MutableEntry(NodeRef& ref, std::string_view key) {
  Node& n = MakeUnique(ref);
  if (n.leaf) {
    const size_t pos = EntryPos(n, key);
    if (pos < n.entries.size() && n.entries[pos].key() == key) return &n.entries[pos];
    return nullptr;
  }
  return MutableEntry(n.branches[BranchFor(n, key)].child, key);
}

Item Single(std::string_view key, Item value) {
  std::vector<Entry> one;
  one.emplace_back(Key(key), std::move(value));
  return Item(Node::Build(std::move(one)));
}

}  // namespace

// ---------------------------------------------------------------- Cursor

Cursor::Cursor(const Node* root) {
  // The cursor keeps plain pointers and adds no counts, so the nodes must outlive it and stay
  // unchanged while it walks. A missing or empty root leaves the stack empty, which is the end.
  if (root && root->size) Descend(root);
}

void Cursor::Descend(const Node* n) {
  while (true) {
    stack_.push_back({n, 0});
    if (n->leaf) break;
    n = n->branches.front().child.get();
  }
}

void Cursor::SkipLeaf() {
  // Stands on the last entry of the leaf, so that Next finds nothing left there and climbs to the
  // following leaf.
  stack_.back().second = stack_.back().first->entries.size() - 1;
  Next();
}

void Cursor::Next() {
  while (!stack_.empty()) {
    auto& [n, pos] = stack_.back();
    ++pos;
    const size_t count = n->leaf ? n->entries.size() : n->branches.size();
    if (pos < count) {
      if (n->leaf) return;
      // Read before Descend, which pushes onto stack_ and may move the element that n and pos
      // refer to.
      const Node* child = n->branches[pos].child.get();
      Descend(child);
      return;
    }
    stack_.pop_back();
  }
}

// ---------------------------------------------------------------- Item

Item Item::Plain(Value plain) {
  Item i;
  i.plain_ = std::move(plain);
  return i;
}

Item Item::From(Value v) {
  if (!v.is_object()) return Plain(std::move(v));
  auto& map = v.get_ref<Value::object_t&>();
  // The map yields its keys in byte order, while the tree keeps integer keys first, by number. The
  // keys 10, 9 and a arrive in that order; 10 and 9 are set aside, sorted to 9, 10, and put before
  // a.
  std::vector<std::pair<int32_t, Entry>> integers;
  std::vector<Entry> entries;
  entries.reserve(map.size());
  for (auto& [key, child] : map) {
    Item item = From(std::move(child));
    // Nulls and objects that end up without children are dropped here, so the tree does not store
    // them.
    if (!item.exists()) continue;
    int32_t n = 0;
    if (IsIntegerKey(key, &n)) {
      integers.emplace_back(n, Entry(Key(key), std::move(item)));
    } else {
      entries.emplace_back(Key(key), std::move(item));
    }
  }
  // Frees the map, whose children have been moved out, before the nodes are built.
  v = Value();
  if (!integers.empty()) {
    std::sort(integers.begin(), integers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> all;
    all.reserve(integers.size() + entries.size());
    for (auto& [n, e] : integers) all.push_back(std::move(e));
    for (auto& e : entries) all.push_back(std::move(e));
    entries = std::move(all);
  }
  entries.shrink_to_fit();
  return Item(Node::Build(std::move(entries)));
}

size_t Item::size() const { return object_ ? object_->size : 0; }

Value Item::ToValue() const { return object_ ? object_->ToValue() : plain_; }

const Value& Item::Materialized() const { return object_ ? object_->Materialized() : plain_; }

Item Item::Child(std::string_view key) const {
  if (!object_) return Item();
  const Entry* e = object_->Find(key);
  return e ? e->item() : Item();
}

// from is the number of leading keys to skip; with none left the answer is this item itself. The
// walk uses plain pointers, and only the item it returns takes a count.
Item Item::At(const Path& path, size_t from) const {
  if (from >= path.size()) return *this;
  const Node* node = object_.get();
  for (size_t i = from; i < path.size(); ++i) {
    if (!node) return Item();
    const Entry* e = node->Find(path[i]);
    if (!e) return Item();
    if (i + 1 == path.size()) return e->item();
    node = e->object();
  }
  return Item();
}

namespace {

bool SameNodes(const Node* a, const Node* b);

bool SameEntries(const Entry& a, const Entry& b) {
  if (a.key() != b.key() || a.is_object() != b.is_object()) return false;
  if (a.is_object()) return SameNodes(a.object(), b.object());
  return StrictEqual(a.plain(), b.plain());
}

bool SameNodes(const Node* a, const Node* b) {
  if (a == b) return true;
  if (a->size != b->size) return false;
  // Equal contents can be cut into different nodes, depending on the edits that led to them, so
  // the entries are compared in order and not the nodes. A shared subtree or a different size
  // settles it earlier.
  Cursor x(a), y(b);
  for (; !x.done() && !y.done(); x.Next(), y.Next()) {
    if (!SameEntries(*x, *y)) return false;
  }
  return x.done() && y.done();
}

}  // namespace

bool Same(const Item& a, const Item& b) {
  if (a.is_object() != b.is_object()) return false;
  if (a.is_object()) return SameNodes(a.object(), b.object());
  if (a.plain().is_null() || b.plain().is_null()) return a.plain().is_null() && b.plain().is_null();
  return StrictEqual(a.plain(), b.plain());
}

// ---------------------------------------------------------------- ordering

const Value* Lookup(const Value& root, const Path& path, size_t from) {
  const Value* node = &root;
  for (size_t i = from; i < path.size(); ++i) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(path[i]);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node->is_null() ? nullptr : node;
}

namespace {

int CompareNumbers(const OrderValue& a, const OrderValue& b) {
  // Two integers are compared as integers: 9007199254740993 and 9007199254740992 would be equal as
  // doubles.
  if (!a.is_float && !b.is_float) return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
  // long double holds every int64 exactly on the platforms we build for.
  const long double x = a.is_float ? a.real : static_cast<long double>(a.integer);
  const long double y = b.is_float ? b.real : static_cast<long double>(b.integer);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

OrderValue OrderValue::Of(const Value* v) {
  OrderValue o;
  if (!v || v->is_null()) return o;
  switch (v->type()) {
    case Value::value_t::boolean:
      o.rank = v->get<bool>() ? True : False;
      break;
    case Value::value_t::number_integer:
      o.rank = Number;
      o.integer = v->get<int64_t>();
      break;
    case Value::value_t::number_unsigned: {
      o.rank = Number;
      const auto u = v->get<uint64_t>();
      // Above the int64 range the number is kept as a double, which rounds: 9223372036854775808
      // and 9223372036854775809 become the same value and tie.
      if (u > static_cast<uint64_t>(INT64_MAX)) {
        o.is_float = true;
        o.real = static_cast<double>(u);
      } else {
        o.integer = static_cast<int64_t>(u);
      }
      break;
    }
    case Value::value_t::number_float:
      o.rank = Number;
      o.is_float = true;
      o.real = v->get<double>();
      break;
    case Value::value_t::string:
      o.rank = Text;
      o.text = v->get<std::string>();
      break;
    case Value::value_t::object:
      o.rank = Object;
      break;
    // Arrays and the remaining types keep the default rank, the same as a missing value.
    default:
      break;
  }
  return o;
}

OrderValue OrderValue::Of(const Item& v) {
  if (v.is_object()) {
    OrderValue o;
    o.rank = Object;
    return o;
  }
  return Of(&v.plain());
}

int Compare(const OrderValue& a, const OrderValue& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  switch (a.rank) {
    case OrderValue::Number: return CompareNumbers(a, b);
    case OrderValue::Text: {
      const int c = a.text.compare(b.text);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Equal ranks of the other kinds have nothing more to compare, so they tie and EntryLess goes
    // on to the key.
    default: return 0;
  }
}

bool IsPrefix(const Path& prefix, const Path& path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// ---------------------------------------------------------------- Tree

bool Tree::EntryLess::operator()(const IndexEntry& a, const IndexEntry& b) const {
  const int c = Compare(a.order, b.order);
  if (c != 0) return c < 0;
  // Without the key as a tie-break, two children with an equal order would count as one index
  // entry and the second would be lost.
  return CompareKeys(a.key, b.key) < 0;
}

const Value* Tree::Find(const Path& path) const {
  const Item* slot = &root_;
  const Entry* entry = nullptr;
  const Node* node = root_.object();
  for (size_t i = 0; i < path.size(); ++i) {
    if (!node) return nullptr;
    entry = node->Find(path[i]);
    if (!entry) return nullptr;
    node = entry->object();
  }
  // No entry means that the path was empty, so the answer is the root, which may itself be absent.
  if (!entry) {
    if (!slot->exists()) return nullptr;
    return &slot->Materialized();
  }
  // Points into the tree itself, so a later write can make it invalid.
  return entry->is_object() ? &entry->object()->Materialized() : &entry->plain();
}

Item Tree::Get(const Path& path) const { return root_.At(path); }

// Gives nothing when the child itself is absent. A child that merely lacks a value at order_by
// gets the default order and does belong in the index.
std::optional<OrderValue> Tree::ChildOrder(const Index& index, const std::string& child) const {
  Item parent = root_.At(index.parent);
  if (!parent.is_object()) return std::nullopt;
  Item c = parent.Child(child);
  if (!c.exists()) return std::nullopt;
  return OrderValue::Of(c.At(index.order_by));
}

// Sets the node at `path` (keys from `i` on) below `slot`, changing in place
// what only this tree holds and copying the rest.
void Tree::SetIn(Item& slot, const Path& path, size_t i, Item& value, Exchanged& out) {
  if (i == path.size()) {
    // At the end of the path the old value goes out to the caller. If the new value is absent the
    // slot becomes absent too, and the level above erases its entry.
    out.old = std::move(slot);
    slot = std::move(value);
    return;
  }
  if (!slot.is_object()) {
    if (!value.exists()) return;  // nothing there to remove
    // Records how many keys lead to the plain value that now becomes an object: writing a/b/c over
    // a plain value at a records 1.
    if (slot.exists()) out.replaced_plain.push_back(i);
    Item chain = std::move(value);
    // Wraps from the last key outward: for a/b/c with i at 1, v becomes {c: v} and then {b: {c:
    // v}}.
    for (size_t k = path.size(); k-- > i;) chain = Single(path[k], std::move(chain));
    slot = std::move(chain);
    return;
  }
  NodeRef& node = slot.object_;
  // Looked up before a node here is made unique, so removing an absent key copies nothing at this
  // level.
  if (!node->Find(path[i])) {
    if (!value.exists()) return;
    Item chain = std::move(value);
    // Stops at i + 1, since path[i] becomes the key of the inserted entry itself.
    for (size_t k = path.size(); k-- > i + 1;) chain = Single(path[k], std::move(chain));
    Insert(node, Entry(Key(path[i]), std::move(chain)));
    return;
  }
  Entry* e = MutableEntry(node, path[i]);
  // While the child is out, its entry holds a null. The pointer e stays valid, because the
  // recursion changes the child's nodes and not those of this object.
  Item child = e->Take();
  SetIn(child, path, i + 1, value, out);
  if (child.exists()) {
    e->Put(std::move(child));
  } else {
    Erase(node, path[i]);
  }
}

Tree::Exchanged Tree::Exchange(const Path& path, Value value) { return Exchange(path, Item::From(std::move(value))); }

Tree::Exchanged Tree::Exchange(const Path& path, Item value) {
  Exchanged out;

  // Indexes of a node this write replaces are brought up to date from the
  // old and the new children; those of a node above it note the order of the
  // child it touches.
  std::vector<Touched> touched;
  std::vector<std::pair<Index*, Item>> rewritten;
  for (auto& [key, index] : indexes_) {
    if (IsPrefix(path, index.parent)) {
      // Fetched before the write, after which the same path leads to the new node. Holding the
      // item also keeps the old nodes alive and unedited for Refresh to compare.
      rewritten.emplace_back(&index, root_.At(index.parent));
    } else if (IsPrefix(index.parent, path)) {
      // The first test has failed, so index.parent is shorter than path and this key exists: for
      // parent a and path a/b/c it is b.
      const std::string& child = path[index.parent.size()];
      touched.push_back({&index, child, ChildOrder(index, child)});
    }
  }

  SetIn(root_, path, 0, value, out);

  for (auto& [index, before] : rewritten) Refresh(*index, before, root_.At(index->parent));
  for (auto& t : touched) {
    const std::optional<OrderValue> after = ChildOrder(*t.index, t.child);
    // Nothing moves when the child is absent both before and after, or present both times with the
    // same order.
    if (t.before.has_value() == after.has_value() && (!after || *t.before == *after)) continue;
    // An entry is found by its order and key together, so the old one must go out under the order
    // it had before the write.
    if (t.before) t.index->entries.erase(IndexEntry{std::move(*t.before), t.child});
    if (after) t.index->entries.insert(IndexEntry{*after, t.child});
  }
  return out;
}

void Tree::Reset(Value root) { Reset(Item::From(std::move(root))); }

void Tree::Reset(Item root) {
  // The indexes describe the old root; GetIndex builds them anew when a query needs them.
  indexes_.clear();
  root_ = std::move(root);
}

// Moves the index entries of the children that differ between `before` and
// `after` (the index's node then and now). Leaves the two share are skipped
// whole.
void Tree::Refresh(Index& index, const Item& before, const Item& after) {
  if (before.is_object() && after.is_object() && before.object() == after.object()) return;
  auto order_of = [&](const Entry& e) { return OrderValue::Of(e.item().At(index.order_by)); };
  auto drop = [&](const Entry& e) { index.entries.erase(IndexEntry{order_of(e), std::string(e.key())}); };
  auto add = [&](const Entry& e) { index.entries.insert(IndexEntry{order_of(e), std::string(e.key())}); };
  // Merges two walks in key order. A side that is not an object is at its end from the start, so a
  // removed node has its entries dropped and a newly made one has its children added.
  Cursor x(before.object()), y(after.object());
  while (!x.done() || !y.done()) {
    if (!x.done() && !y.done()) {
      const Node* leaf = x.LeafStart();
      // Both cursors must stand at the start of the shared leaf, so that skipping takes them past
      // the same entries.
      if (leaf && leaf == y.LeafStart()) {
        x.SkipLeaf();
        y.SkipLeaf();
        continue;
      }
    }
    if (x.done()) {
      add(*y);
      y.Next();
      continue;
    }
    if (y.done()) {
      drop(*x);
      x.Next();
      continue;
    }
    const int c = CompareKeys(x->key(), y->key());
    if (c < 0) {
      drop(*x);
      x.Next();
    } else if (c > 0) {
      add(*y);
      y.Next();
    } else {
      // The same child node, or the very same entry in memory, has the same order, which saves two
      // lookups.
      const bool shared = x->is_object() ? x->object() == y->object() : &*x == &*y;
      if (!shared && !(order_of(*x) == order_of(*y))) {
        drop(*x);
        add(*y);
      }
      x.Next();
      y.Next();
    }
  }
}

void Tree::SetIndexLimit(size_t n) {
  index_limit_ = std::max<size_t>(n, 1);
  while (indexes_.size() > index_limit_) DropLeastUsedIndex(nullptr);
}

void Tree::DropLeastUsedIndex(const Index* keep) {
  auto least = indexes_.end();
  for (auto it = indexes_.begin(); it != indexes_.end(); ++it) {
    if (&it->second == keep) continue;
    if (least == indexes_.end() || it->second.used < least->second.used) least = it;
  }
  if (least != indexes_.end()) indexes_.erase(least);
}

Tree::Index& Tree::GetIndex(const Path& parent, const Path& order_by) {
  auto key = std::make_pair(JoinPath(parent), JoinPath(order_by));
  auto it = indexes_.find(key);
  if (it != indexes_.end()) {
    it->second.used = ++tick_;
    return it->second;
  }
  Index& index = indexes_[key];
  index.parent = parent;
  index.order_by = order_by;
  index.used = ++tick_;
  ++built_;
  if (indexes_.size() > index_limit_) DropLeastUsedIndex(&index);
  Item node = root_.At(parent);
  if (node.is_object()) {
    // Sorted first, then put in at the end: linear after the sort.
    std::vector<IndexEntry> sorted;
    sorted.reserve(node.size());
    node.object()->ForEach([&](const Entry& e) {
      const Item child = e.is_object() ? Item(NodeRef(e.object())) : Item();
      sorted.push_back(IndexEntry{e.is_object() ? OrderValue::Of(child.At(order_by)) : OrderValue{}, std::string(e.key())});
    });
    std::sort(sorted.begin(), sorted.end(), EntryLess{});
    for (auto& entry : sorted) index.entries.insert(index.entries.end(), std::move(entry));
  }
  return index;
}

// A limit keeps the last keys, not the first, and the result is in ascending order with or without
// an index. A path that holds no object gives an empty list and builds no index.
std::vector<std::string> Tree::Select(const Path& path, const std::optional<Path>& order_by,
                                      std::optional<size_t> limit) {
  std::vector<std::string> keys;
  Item node = root_.At(path);
  if (!node.is_object()) return keys;
  if (order_by) {
    const Index& index = GetIndex(path, *order_by);
    const size_t n = std::min(limit.value_or(index.entries.size()), index.entries.size());
    keys.reserve(n);
    // Walks back from the end: with 5 entries and a limit of 2 it takes the 5th and the 4th, and
    // the reverse puts the 4th first.
    auto it = index.entries.end();
    for (size_t i = 0; i < n; ++i) keys.push_back((--it)->key);
    std::reverse(keys.begin(), keys.end());
    return keys;
  }
  const size_t total = node.size();
  const size_t n = std::min(limit.value_or(total), total);
  keys.reserve(n);
  // Key order has no such walk from the end, so the leading keys are passed over: 5 children with
  // a limit of 2 skip 3.
  size_t skip = total - n;
  for (Cursor c(node.object()); !c.done(); c.Next()) {
    if (skip) {
      --skip;
      continue;
    }
    keys.emplace_back(c->key());
  }
  return keys;
}

std::vector<std::string> Tree::SelectEqual(const Path& path, const Path& order_by, const OrderValue& equal,
                                           std::optional<size_t> first, std::optional<size_t> last) {
  std::vector<std::string> keys;
  if (!root_.At(path).is_object()) return keys;
  const Index& index = GetIndex(path, order_by);
  auto from = index.entries.lower_bound(equal);
  auto to = index.entries.upper_bound(equal);
  if (first) {
    for (auto it = from; it != to && keys.size() < *first; ++it) keys.push_back(it->key);
    return keys;
  }
  if (last) {
    for (auto it = to; it != from && keys.size() < *last;) keys.push_back((--it)->key);
    std::reverse(keys.begin(), keys.end());
    return keys;
  }
  for (auto it = from; it != to; ++it) keys.push_back(it->key);
  return keys;
}

}  // namespace hf::db::detail
