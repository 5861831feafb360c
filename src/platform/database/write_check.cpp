#include "platform/database/write_check.hpp"

#include "platform/database/tree.hpp"

#include <algorithm>

namespace hf::db {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Equal paths count as prefixes too, so a duplicate is caught as an overlap. The size test comes
// first because std::equal reads as many elements of `path` as `prefix` has.
bool IsPrefixOf(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

std::string PrepareSet(const std::string& path, Value value, std::vector<WritePart>* out) {
  std::string error = CheckPath(path);
  if (error.empty()) error = CheckValue(value);
  if (error.empty()) out->push_back({SplitPath(path), Normalized(std::move(value))});
  return error;
}

std::string PrepareUpdate(const std::string& path, Value updates, std::vector<WritePart>* out) {
  std::string error = CheckPath(path);
  if (error.empty() && !updates.is_object()) error = "an update must be an object of keys and values";
  std::vector<WritePart> parts;
  if (error.empty()) {
    const auto base = SplitPath(path);
    for (auto it = updates.begin(); it != updates.end(); ++it) {
      const std::string& key = it.key();
      std::string why = key.empty() ? std::string("an empty key") : CheckPath(key);
      if (why.empty()) {
        // The whole path, not only the relative one, must stay within bounds.
        why = CheckPath(path.empty() ? key : path + "/" + key);
      }
      if (why.empty()) why = CheckValue(*it);
      if (!why.empty()) {
        error = "the update of " + Quoted(key) + ": " + why;
        break;
      }
      auto full = base;
      for (auto& k : SplitPath(key)) full.push_back(std::move(k));
      parts.push_back({std::move(full), Normalized(std::move(*it))});
    }
  }
  if (error.empty()) {
    // No key may lie inside another: "a" and "a/b" in one update is an error.
    std::vector<const std::vector<std::string>*> sorted;
    for (const auto& p : parts) sorted.push_back(&p.path);
    // Sorting puts a path directly before the paths that extend it, so comparing neighbours is
    // enough: {a}, {a,b}, {b} shows the overlap at the first pair.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return *a < *b; });
    for (size_t i = 1; i < sorted.size(); ++i) {
      if (IsPrefixOf(*sorted[i - 1], *sorted[i])) {
        error = "the update keys " + Quoted(JoinPath(*sorted[i - 1])) + " and " + Quoted(JoinPath(*sorted[i])) +
                " overlap";
        break;
      }
    }
  }
  if (error.empty()) {
    for (auto& p : parts) out->push_back(std::move(p));
  }
  return error;
}

std::string CheckQuery(const QuerySpec& q) {
  if (!q.error.empty()) return q.error;
  std::string why = CheckPath(q.path);
  if (!why.empty()) return why;
  if (q.order_by) {
    if (q.order_by->empty()) return "OrderByChild: an empty key";
    why = CheckPath(*q.order_by);
    if (!why.empty()) return "OrderByChild: " + why;
  }
  if (q.limit_to_last && *q.limit_to_last == 0) return "LimitToLast: the limit must be positive";
  if (q.equal_to) {
    if (!q.order_by) return "EqualTo: it needs OrderByChild";
    if (q.equal_to->is_object() || q.equal_to->is_array())
      return "EqualTo: an order value is null, a boolean, a number or a text";
    why = CheckValue(*q.equal_to);
    if (!why.empty()) return "EqualTo: " + why;
  }
  if (q.limit_to_first) {
    if (*q.limit_to_first == 0) return "LimitToFirst: the limit must be positive";
    if (!q.equal_to) return "LimitToFirst: it needs EqualTo";
    if (q.limit_to_last) return "LimitToFirst and LimitToLast: only one of them";
  }
  return {};
}

void SelectByValue(const QuerySpec& q, std::shared_ptr<const Value>* value,
                std::shared_ptr<const std::vector<std::string>>* order) {
  if (!q.equal_to || !q.order_by || !*order) return;
  const detail::Path by = SplitPath(*q.order_by);
  const detail::OrderValue equal = detail::OrderValue::Of(q.equal_to.get());
  const Value* node = *value && (*value)->is_object() ? value->get() : nullptr;
  std::vector<std::string> keys;
  for (const std::string& key : **order) {
    auto child = node ? node->find(key) : Value::const_iterator();
    if (!node || child == node->end()) continue;  // an order naming what the answer lacks
    const Value* at = child->is_object() ? detail::Lookup(*child, by) : nullptr;
    if (detail::Compare(detail::OrderValue::Of(at), equal) == 0) keys.push_back(key);
  }
  if (q.limit_to_first && keys.size() > *q.limit_to_first) keys.resize(*q.limit_to_first);
  if (q.limit_to_last && keys.size() > *q.limit_to_last)
    keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(*q.limit_to_last));
  if (keys.size() == (*order)->size()) return;
  if (keys.empty()) {
    value->reset();
  } else {
    auto picked = std::make_shared<Value>(Value::object());
    for (const std::string& key : keys) (*picked)[key] = node->at(key);
    *value = std::move(picked);
  }
  *order = std::make_shared<const std::vector<std::string>>(std::move(keys));
}

void ResolveTimestamps(Value& v, int64_t now) {
  if (!v.is_object()) return;
  // Tested before the descent, so that a placeholder is replaced whole instead of being walked
  // like an ordinary object.
  if (IsServerTimestamp(v)) {
    v = now;
    return;
  }
  for (auto& child : v) ResolveTimestamps(child, now);
}

}  // namespace hf::db
