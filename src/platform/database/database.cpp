#include "platform/database/database.hpp"

#include "platform/database/value.hpp"

#include <algorithm>

namespace hf::db {
namespace {

const Value& NullValue() {
  static const Value null_value;
  return null_value;
}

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

Snapshot::Snapshot() = default;

Snapshot::Snapshot(std::string key, Value value)
    : key_(std::move(key)),
      value_(value.is_null() ? nullptr : std::make_shared<const Value>(std::move(value))) {}

Snapshot::Snapshot(std::string key, std::shared_ptr<const Value> value,
                   std::shared_ptr<const std::vector<std::string>> order)
    : key_(std::move(key)), value_(std::move(value)), order_(std::move(order)) {
  if (value_ && value_->is_null()) value_.reset();
}

bool Snapshot::Exists() const { return value_ != nullptr; }
const std::string& Snapshot::Key() const { return key_; }
const Value& Snapshot::GetValue() const { return value_ ? *value_ : NullValue(); }

Snapshot Snapshot::Child(std::string_view path) const {
  const Value* node = value_.get();
  for (const auto& key : SplitPath(path)) {
    if (!node || !node->is_object()) {
      node = nullptr;
      break;
    }
    auto it = node->find(key);
    node = it == node->end() ? nullptr : &*it;
  }
  if (path.empty()) return *this;
  if (!node) return Snapshot(LastKey(path), std::shared_ptr<const Value>());
  // Shares ownership of the whole value: no copy.
  return Snapshot(LastKey(path), std::shared_ptr<const Value>(value_, node));
}

bool Snapshot::HasChild(std::string_view path) const { return !path.empty() && Child(path).Exists(); }

std::vector<Snapshot> Snapshot::Children() const {
  std::vector<Snapshot> out;
  if (!value_ || !value_->is_object()) return out;
  std::vector<std::string> keys;
  if (order_) {
    keys = *order_;
  } else {
    keys.reserve(value_->size());
    for (auto it = value_->begin(); it != value_->end(); ++it) keys.push_back(it.key());
    std::stable_sort(keys.begin(), keys.end(), KeyLess{});
  }
  out.reserve(keys.size());
  for (auto& key : keys) {
    auto it = value_->find(key);
    if (it == value_->end()) continue;
    out.emplace_back(std::move(key), std::shared_ptr<const Value>(value_, &*it));
  }
  return out;
}

std::size_t Snapshot::ChildrenCount() const {
  return value_ && value_->is_object() ? value_->size() : 0;
}

// ---------------------------------------------------------------- Query

void Query::Get(ReadCallback done) const {
  if (db_) db_->Read(spec_, std::move(done));
}

ListenerId Query::AddValueListener(ValueListener listener) const {
  return db_ ? db_->Listen(spec_, std::move(listener)) : 0;
}

void Query::RemoveValueListener(ListenerId id) const {
  if (db_) db_->Unlisten(id);
}

Query Query::OrderByChild(std::string_view key) const {
  QuerySpec spec = spec_;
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

// ---------------------------------------------------------------- Reference

Reference::Reference(Database* db, std::string path) : Query(db, QuerySpec{}) {
  key_ = LastKey(path);
  spec_.path = std::move(path);
}

Reference Reference::Child(std::string_view path) const {
  // An empty key or an empty piece makes an invalid path ("a//b", "a/"),
  // which each operation then refuses.
  if (spec_.path.empty()) return Reference(db_, path.empty() ? std::string("/") : std::string(path));
  return Reference(db_, spec_.path + "/" + std::string(path));
}

Reference Reference::Parent() const {
  const size_t slash = spec_.path.rfind('/');
  if (slash == std::string::npos) return Reference(db_, "");
  return Reference(db_, spec_.path.substr(0, slash));
}

Reference Reference::Root() const { return Reference(db_, ""); }

Reference Reference::Push() const { return Child(db_ ? db_->NewPushKey() : std::string()); }

void Reference::Set(Value value, WriteCallback done) const {
  if (db_) db_->Set(spec_.path, std::move(value), std::move(done));
}

void Reference::UpdateChildren(Value updates, WriteCallback done) const {
  if (db_) db_->Update(spec_.path, std::move(updates), std::move(done));
}

void Reference::Remove(WriteCallback done) const {
  if (db_) db_->Set(spec_.path, Value(nullptr), std::move(done));
}

// ---------------------------------------------------------------- Database

Reference Database::Root() { return Reference(this, ""); }
Reference Database::Ref(std::string_view path) { return Reference(this, std::string(path)); }

}  // namespace hf::db
