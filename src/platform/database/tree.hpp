#pragma once
// Internal to the embedded store (and to harfiyen-server's storage): the
// in-memory tree and the indexes of ordered queries. Single-threaded: the
// owner serialises every call.
//
// The tree is one normalised Value (no nulls inside, no empty objects).
// Ordered queries do not sort: the first query by (node, child key) builds an
// index of that node's children, a balanced tree of (rank of the child key's
// value, child key); every later write under the node moves only the entry of
// the child it touched (O(log n)), and a write at or above the node drops the
// index, to be rebuilt by the next query. The last N of an ordered query are
// then read from the end of the index in O(N + log n).
#include "platform/database/value.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hf::db::detail {

using Path = std::vector<std::string>;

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
};
int Compare(const OrderValue& a, const OrderValue& b);
inline bool operator==(const OrderValue& a, const OrderValue& b) { return Compare(a, b) == 0; }

bool IsPrefix(const Path& prefix, const Path& path);
// The node at `path` (its keys from `from` on) inside `root`; nullptr when absent.
const Value* Lookup(const Value& root, const Path& path, size_t from = 0);

class Tree {
 public:
  const Value& Root() const { return root_; }
  // The node at `path`, or nullptr when absent.
  const Value* Find(const Path& path) const;

  struct Exchanged {
    Value old;  // the value the node held (null when absent)
    // Depths (number of keys) of ancestors that held a plain value and were
    // turned into objects by this write.
    std::vector<size_t> replaced_plain;
  };
  // Sets the node at `path` to `value` (normalised; null removes and prunes
  // parents left empty) and keeps the indexes in step.
  Exchanged Exchange(const Path& path, Value value);

  // The keys of the children of `path` in the query's order, ascending: all
  // of them, or the last `limit`. `order_by` absent: key order.
  std::vector<std::string> Select(const Path& path, const std::optional<Path>& order_by,
                                  std::optional<size_t> limit);

  size_t IndexCount() const { return indexes_.size(); }

 private:
  struct Entry {
    OrderValue order;
    std::string key;
  };
  struct EntryLess {
    bool operator()(const Entry& a, const Entry& b) const;
  };
  struct Index {
    Path parent;
    Path order_by;
    std::set<Entry, EntryLess> entries;
  };
  struct Touched {
    Index* index;
    std::string child;
    std::optional<OrderValue> before;
  };

  Index& GetIndex(const Path& parent, const Path& order_by);
  std::optional<OrderValue> ChildOrder(const Index& index, const std::string& child) const;

  Value root_;
  std::map<std::pair<std::string, std::string>, Index> indexes_;
};

}  // namespace hf::db::detail
