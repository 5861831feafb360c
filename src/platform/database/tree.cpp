#include "platform/database/tree.hpp"

#include <algorithm>

namespace hf::db::detail {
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
    default:
      break;
  }
  return o;
}

int Compare(const OrderValue& a, const OrderValue& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  switch (a.rank) {
    case OrderValue::Number: return CompareNumbers(a, b);
    case OrderValue::Text: {
      const int c = a.text.compare(b.text);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return 0;
  }
}

bool IsPrefix(const Path& prefix, const Path& path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

bool Tree::EntryLess::operator()(const Entry& a, const Entry& b) const {
  const int c = Compare(a.order, b.order);
  if (c != 0) return c < 0;
  return CompareKeys(a.key, b.key) < 0;
}

const Value* Tree::Find(const Path& path) const { return Lookup(root_, path); }

std::optional<OrderValue> Tree::ChildOrder(const Index& index, const std::string& child) const {
  const Value* parent = Lookup(root_, index.parent);
  if (!parent || !parent->is_object()) return std::nullopt;
  auto it = parent->find(child);
  if (it == parent->end()) return std::nullopt;
  return OrderValue::Of(Lookup(*it, index.order_by));
}

Tree::Exchanged Tree::Exchange(const Path& path, Value value) {
  Exchanged out;

  // Indexes whose node this write replaces are dropped; those of a node above
  // it note the order of the child it touches.
  std::vector<Touched> touched;
  for (auto it = indexes_.begin(); it != indexes_.end();) {
    Index& index = it->second;
    if (IsPrefix(path, index.parent)) {
      it = indexes_.erase(it);
      continue;
    }
    if (IsPrefix(index.parent, path)) {
      const std::string& child = path[index.parent.size()];
      touched.push_back({&index, child, ChildOrder(index, child)});
    }
    ++it;
  }

  if (path.empty()) {
    out.old = std::move(root_);
    root_ = std::move(value);
    if (root_.is_object() && root_.empty()) root_ = nullptr;
  } else if (value.is_null()) {
    std::vector<Value*> chain{&root_};
    bool found = true;
    for (size_t i = 0; i < path.size(); ++i) {
      Value* node = chain.back();
      if (!node->is_object()) { found = false; break; }
      auto it = node->find(path[i]);
      if (it == node->end()) { found = false; break; }
      if (i + 1 < path.size()) chain.push_back(&*it);
    }
    if (found) {
      Value* parent = chain.back();
      auto it = parent->find(path.back());
      out.old = std::move(*it);
      parent->erase(it);
      // Parents left empty vanish, up to the root.
      for (size_t k = chain.size() - 1; k > 0 && chain[k]->empty(); --k) {
        chain[k - 1]->erase(path[k - 1]);
      }
      if (root_.is_object() && root_.empty()) root_ = nullptr;
    }
  } else {
    Value* node = &root_;
    for (size_t i = 0; i < path.size(); ++i) {
      if (!node->is_object()) {
        if (!node->is_null()) out.replaced_plain.push_back(i);
        *node = Value::object();
      }
      node = &(*node)[path[i]];
    }
    out.old = std::move(*node);
    *node = std::move(value);
  }

  for (auto& t : touched) {
    const std::optional<OrderValue> after = ChildOrder(*t.index, t.child);
    if (t.before.has_value() == after.has_value() && (!after || *t.before == *after)) continue;
    if (t.before) t.index->entries.erase(Entry{std::move(*t.before), t.child});
    if (after) t.index->entries.insert(Entry{*after, t.child});
  }
  return out;
}

Tree::Index& Tree::GetIndex(const Path& parent, const Path& order_by) {
  auto key = std::make_pair(JoinPath(parent), JoinPath(order_by));
  auto it = indexes_.find(key);
  if (it != indexes_.end()) return it->second;
  Index& index = indexes_[key];
  index.parent = parent;
  index.order_by = order_by;
  const Value* node = Lookup(root_, parent);
  if (node && node->is_object()) {
    for (auto c = node->begin(); c != node->end(); ++c) {
      index.entries.insert(Entry{OrderValue::Of(Lookup(*c, order_by)), c.key()});
    }
  }
  return index;
}

std::vector<std::string> Tree::Select(const Path& path, const std::optional<Path>& order_by,
                                      std::optional<size_t> limit) {
  std::vector<std::string> keys;
  const Value* node = Lookup(root_, path);
  if (!node || !node->is_object()) return keys;
  if (order_by) {
    const Index& index = GetIndex(path, *order_by);
    const size_t n = std::min(limit.value_or(index.entries.size()), index.entries.size());
    keys.reserve(n);
    auto it = index.entries.end();
    for (size_t i = 0; i < n; ++i) keys.push_back((--it)->key);
    std::reverse(keys.begin(), keys.end());
    return keys;
  }
  keys.reserve(node->size());
  for (auto c = node->begin(); c != node->end(); ++c) keys.push_back(c.key());
  std::sort(keys.begin(), keys.end(), KeyLess{});
  if (limit && *limit < keys.size()) keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(*limit));
  return keys;
}

}  // namespace hf::db::detail
