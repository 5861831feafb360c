#include "platform/database/database.hpp"

#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"

#include <algorithm>

namespace hf::db {
namespace {

const Value& NullValue() {
  static const Value null_value;
  return null_value;
}

// "a/b/c" gives "c", "a" gives "a", and both "" and "a/" give "".
std::string LastKey(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string_view ToString(Status s) {
  switch (s) {
    case Status::Succeeded: return "succeeded";
    case Status::Failed: return "failed";
    case Status::Cancelled: return "cancelled";
  }
  return "?";
}

std::string_view ToString(Readiness r) {
  switch (r) {
    case Readiness::Available: return "Available";
    case Readiness::Unavailable: return "Unavailable";
  }
  return "?";
}

// ---------------------------------------------------------------- Snapshot

using detail::Item;
using detail::SnapshotData;

namespace {

std::shared_ptr<const SnapshotData> OfValue(std::shared_ptr<const Value> value,
                                            std::shared_ptr<const std::vector<std::string>> order = nullptr) {
  if (!value || value->is_null()) return nullptr;
  auto d = std::make_shared<SnapshotData>();
  d->value = std::move(value);
  d->order = std::move(order);
  return d;
}

std::shared_ptr<const SnapshotData> OfItem(Item item) {
  if (!item.exists()) return nullptr;
  auto d = std::make_shared<SnapshotData>();
  d->item = std::move(item);
  return d;
}

// A child entry of the node `owner` holds.
std::shared_ptr<const SnapshotData> OfEntry(const detail::Entry* e, const std::shared_ptr<const SnapshotData>& owner) {
  // An object child gets its own reference to its node and needs no owner. A plain child is only a
  // pointer into the parent's node, so the snapshot data keeps `owner` alive for as long as the
  // child is used.
  if (!e) return nullptr;
  if (e->is_object()) return OfItem(Item(detail::NodeRef(e->object())));
  auto d = std::make_shared<SnapshotData>();
  d->plain = &e->plain();
  d->owner = owner;
  return d;
}

}  // namespace

Snapshot::Snapshot() = default;

Snapshot::Snapshot(std::string key, Value value)
    : key_(std::move(key)),
      data_(value.is_null() ? nullptr : OfValue(std::make_shared<const Value>(std::move(value)))) {}

Snapshot::Snapshot(std::string key, std::shared_ptr<const Value> value,
                   std::shared_ptr<const std::vector<std::string>> order)
    : key_(std::move(key)), data_(OfValue(std::move(value), std::move(order))) {}

Snapshot::Snapshot(std::string key, std::shared_ptr<const SnapshotData> data)
    : key_(std::move(key)), data_(std::move(data)) {
  // Data that holds nothing is dropped here, because Exists and the early returns below test only
  // the pointer.
  if (data_ && !data_->item.exists() && !data_->plain && (!data_->value || data_->value->is_null())) data_.reset();
}

bool Snapshot::Exists() const { return data_ != nullptr; }
const std::string& Snapshot::Key() const { return key_; }

// The reference points into the shared data, so it must not be used after the last snapshot
// sharing that data is gone. The shared null lives for the whole run.
const Value& Snapshot::GetValue() const {
  if (!data_) return NullValue();
  if (data_->value) return *data_->value;
  if (data_->plain) return *data_->plain;
  return data_->item.Materialized();
}

Snapshot Snapshot::Child(std::string_view path) const {
  if (path.empty()) return *this;
  const std::vector<std::string> keys = SplitPath(path);
  if (!data_) return Snapshot(LastKey(path), std::shared_ptr<const SnapshotData>());
  if (!data_->value) {
    const detail::Node* node = data_->item.object();
    const detail::Entry* e = nullptr;
    // For "a/b" where "a" holds a number, the first round finds the entry but leaves `node` null,
    // so the second round sets `e` to null and the child does not exist.
    for (const auto& key : keys) {
      e = node ? node->Find(key) : nullptr;
      if (!e) break;
      node = e->object();
    }
    return Snapshot(LastKey(path), OfEntry(e, data_));
  }
  const Value* node = data_->value.get();
  for (const auto& key : keys) {
    if (!node || !node->is_object()) {
      node = nullptr;
      break;
    }
    auto it = node->find(key);
    node = it == node->end() ? nullptr : &*it;
  }
  if (!node) return Snapshot(LastKey(path), std::shared_ptr<const SnapshotData>());
  // Shares ownership of the whole value: no copy.
  return Snapshot(LastKey(path), OfValue(std::shared_ptr<const Value>(data_->value, node)));
}

bool Snapshot::HasChild(std::string_view path) const { return !path.empty() && Child(path).Exists(); }

std::vector<Snapshot> Snapshot::Children() const {
  std::vector<Snapshot> out;
  if (!data_) return out;
  if (!data_->value) {
    const detail::Node* node = data_->item.object();
    if (!node) return out;
    if (data_->order) {
      out.reserve(data_->order->size());
      // A key listed in the order but absent from the node is skipped, so the result can be
      // shorter than the order.
      for (const auto& key : *data_->order) {
        if (const detail::Entry* e = node->Find(key)) out.emplace_back(key, OfEntry(e, data_));
      }
      return out;
    }
    out.reserve(node->size);
    node->ForEach([&](const detail::Entry& e) { out.emplace_back(std::string(e.key()), OfEntry(&e, data_)); });
    return out;
  }
  const Value& value = *data_->value;
  if (!value.is_object()) return out;
  std::vector<std::string> keys;
  if (data_->order) {
    keys = *data_->order;
  } else {
    keys.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    // Iterating gives the JSON object's own order; KeyLess puts the keys in the database's order.
    std::stable_sort(keys.begin(), keys.end(), KeyLess{});
  }
  out.reserve(keys.size());
  for (auto& key : keys) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    // `keys` is a local copy and the lookup is already done, so the key can be moved out. The
    // child shares ownership of the whole value and copies nothing.
    out.emplace_back(std::move(key), OfValue(std::shared_ptr<const Value>(data_->value, &*it)));
  }
  return out;
}

std::size_t Snapshot::ChildrenCount() const {
  if (!data_) return 0;
  if (!data_->value) return data_->item.size();
  return data_->value->is_object() ? data_->value->size() : 0;
}

// ---------------------------------------------------------------- Query

void Query::Get(ReadCallback done) const {
  if (db_) db_->Read(spec_, std::move(done));
}

ListenerId Query::AddValueListener(ValueListener listener) const {
  // 0 tells the caller that nothing was attached, because this query has no database.
  return db_ ? db_->Listen(spec_, std::move(listener)) : 0;
}

void Query::RemoveValueListener(ListenerId id) const {
  if (db_) db_->Unlisten(id);
}

Query Query::OrderByChild(std::string_view key) const {
  QuerySpec spec = spec_;
  // The first error is kept, so a chain of builder calls reports the earliest mistake.
  if (spec.error.empty()) {
    std::string why = key.empty() ? std::string("an empty key") : CheckPath(key);
    if (!why.empty()) spec.error = "OrderByChild: " + why;
  }
  spec.order_by = std::string(key);
  return Query(db_, std::move(spec));
}

Query Query::LimitToLast(std::size_t n) const {
  QuerySpec spec = spec_;
  if (n == 0 && spec.error.empty()) spec.error = "LimitToLast: the limit must be positive";
  spec.limit_to_last = n;
  return Query(db_, std::move(spec));
}

Query Query::EqualTo(const Value& value) const {
  QuerySpec spec = spec_;
  spec.equal_to = std::make_shared<const Value>(value);
  return Query(db_, std::move(spec));
}

Query Query::LimitToFirst(std::size_t n) const {
  QuerySpec spec = spec_;
  if (n == 0 && spec.error.empty()) spec.error = "LimitToFirst: the limit must be positive";
  spec.limit_to_first = n;
  return Query(db_, std::move(spec));
}

// ---------------------------------------------------------------- Reference

Reference::Reference(Database* db, std::string path) : Query(db, QuerySpec{}) {
  // The key must be taken before the next line moves `path` away.
  key_ = LastKey(path);
  spec_.path = std::move(path);
}

// From "a", the path "b/c" gives "a/b/c"; from the root it is used as it stands, with no leading
// slash. An empty path at the root becomes "/", since "" would name the root itself and a Set or
// Remove meant for a child would then hit the whole tree.
Reference Reference::Child(std::string_view path) const {
  // An empty key or an empty piece makes an invalid path ("a//b", "a/"),
  // which each operation then refuses.
  if (spec_.path.empty()) return Reference(db_, path.empty() ? std::string("/") : std::string(path));
  return Reference(db_, spec_.path + "/" + std::string(path));
}

// "a/b/c" gives "a/b"; "a" has no slash and gives "", the root, which is its own parent.
Reference Reference::Parent() const {
  const size_t slash = spec_.path.rfind('/');
  if (slash == std::string::npos) return Reference(db_, "");
  return Reference(db_, spec_.path.substr(0, slash));
}

Reference Reference::Root() const { return Reference(db_, ""); }

// Only the key is made here; nothing is written until Set is called on the result.
Reference Reference::Push() const { return Child(db_ ? db_->NewPushKey() : std::string()); }

void Reference::Set(Value value, WriteCallback done) const {
  if (db_) db_->Set(spec_.path, std::move(value), std::move(done));
}

void Reference::UpdateChildren(Value updates, WriteCallback done) const {
  if (db_) db_->Update(spec_.path, std::move(updates), std::move(done));
}

// Removal is a Set of null, so it follows the same path and order as other writes.
void Reference::Remove(WriteCallback done) const {
  if (db_) db_->Set(spec_.path, Value(nullptr), std::move(done));
}

// ---------------------------------------------------------------- Database

Reference Database::Root() { return Reference(this, ""); }
Reference Database::Ref(std::string_view path) { return Reference(this, std::string(path)); }

}  // namespace hf::db
