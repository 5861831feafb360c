#pragma once
// The checks every write and query passes before it reaches a tree: the same
// function for the embedded store and harfiyen-server, so that both refuse
// the same input with the same error text. Engine-free.
#include "platform/database/database.hpp"
#include "platform/database/value.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hf::db {

// One node that a write replaces: its keys and its new value (normalised;
// null removes). A set is one part, an update one part per key.
struct WritePart {
  std::vector<std::string> path;
  Value value;
};

// Empty when the set may be applied, and `out` then holds its part;
// otherwise the reason, and `out` is left empty.
std::string PrepareSet(const std::string& path, Value value, std::vector<WritePart>* out);
// The same for an update: an object of child keys or relative paths, none of
// which may lie inside another.
std::string PrepareUpdate(const std::string& path, Value updates, std::vector<WritePart>* out);
// Empty when a read or a listener may be made with `q`.
std::string CheckQuery(const QuerySpec& q);
// A selection by value (EqualTo, and LimitToFirst or LimitToLast) made of a
// query's answer, `value` with its children's keys in `order`: the children
// whose order value equals the query's, in the answer's order, and the first
// or last N of them. A store that has selections answers exactly these (left
// as they are, shared); one that predates them answers every child by the
// order key, which this cuts down to the same. Nothing for other queries.
void SelectByValue(const QuerySpec& q, std::shared_ptr<const Value>* value,
                   std::shared_ptr<const std::vector<std::string>>* order);

// Replaces every server-timestamp placeholder inside `v` with `now`.
void ResolveTimestamps(Value& v, int64_t now);

}  // namespace hf::db
