#pragma once
// Internal to the embedded store and to harfiyen-server's tree store: which
// listeners a write reaches. Listeners are kept by the path they watch,
// joined ("a/b"), in a sorted map; a write at a path reaches
//   - those above it (a node that holds the written one): its value changed;
//   - those at it;
//   - those below it, but only where the part under them changed (a write of
//     a whole object that keeps a child as it was leaves that child's
//     listeners alone).
// Each owner decides what it tells them; this only finds them, in the same
// order for both: above (shallowest first), at, then below in key order.
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"

#include <map>
#include <string>

namespace hf::db::detail {

// `by_path`: the listeners by joined path, each value a list whose entries
// point to something with a `path` (the watched Path); empty lists are
// skipped. `old` and `now`: the written node before and after.
//   above(depth, key, list)  for a list at path[0..depth), depth < path.size()
//   at(key, list)            for the list at `path` itself
//   below(key, list, item)   for a list under `path` whose value changed;
//                            `item` is what it holds now
template <class List, class Above, class At, class Below>
void FanOut(const std::map<std::string, List>& by_path, const Path& path, const Item& old, const Item& now,
            Above&& above, At&& at, Below&& below) {
  for (size_t depth = 0; depth <= path.size(); ++depth) {
    auto it = by_path.find(JoinPath(path, depth));
    if (it == by_path.end() || it->second.empty()) continue;
    if (depth == path.size()) {
      at(it->first, it->second);
    } else {
      above(depth, it->first, it->second);
    }
  }
  const std::string base = JoinPath(path);
  const std::string lower = base.empty() ? std::string() : base + "/";
  for (auto it = by_path.lower_bound(lower); it != by_path.end(); ++it) {
    if (it->first.compare(0, lower.size(), lower) != 0) break;
    if (it->first.size() == base.size() || it->second.empty()) continue;  // the node itself
    const Path& where = it->second.front()->path;
    Item item = now.At(where, path.size());
    if (Same(old.At(where, path.size()), item)) continue;
    below(it->first, it->second, item);
  }
}

}  // namespace hf::db::detail
