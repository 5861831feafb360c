/*
 * Keeps the database tree in memory and tells subscribers what a write did to their node. Write
 * exchanges the parts in the tree, saves them, and puts the old nodes back if saving fails; Apply
 * takes changes that are already saved. Both end in Notify, which compares the old nodes with the
 * tree as it now stands and gathers one message per subscription. Subscriptions sit in two maps,
 * one by subscriber and number and one by path, which Subscribe and Unsubscribe change together.
 */
#include "server/tree_store.hpp"

#include "platform/database/value.hpp"

namespace hf::server {

using db::Value;
using db::detail::Item;
using db::detail::Path;
using db::detail::Same;

namespace {

// Invalid UTF-8 is replaced, since dump would otherwise throw on it.
std::string Dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

}  // namespace

struct TreeStore::Sub {
  Subscriber* who = nullptr;
  uint64_t number = 0;
  uint64_t seq = 0;  // creation order
  db::QuerySpec query;
  Path path;
  std::optional<Path> order_by;
  // Ordered subscriptions: what was last sent.
  Value last_value;
  std::optional<std::vector<std::string>> last_order;
};

TreeStore::TreeStore(std::unique_ptr<Storage> storage, Clock clock)
    : storage_(std::move(storage)), clock_(std::move(clock)) {}
TreeStore::~TreeStore() = default;

bool TreeStore::Load(std::string* error) { return storage_->Load(tree_, error); }

// A plain read has no order. A query that selects nothing has an empty order and a null value.
TreeStore::Result TreeStore::Read(const db::QuerySpec& q) {
  Result r;
  const Path path = db::SplitPath(q.path);
  const Item node = tree_.Get(path);
  if (!q.IsQuery()) {
    r.value = node.ToValue();
    return r;
  }
  std::optional<Path> order_by;
  if (q.order_by) order_by = db::SplitPath(*q.order_by);
  // A higher count afterwards means Select has built an index, which the storage is then told of.
  const size_t indexes = tree_.IndexCount();
  r.order = tree_.Select(path, order_by, q.limit_to_last);
  if (order_by && tree_.IndexCount() > indexes) storage_->NoteIndex(path, *order_by);
  if (!r.order->empty()) {
    r.value = Value::object();
    for (const auto& k : *r.order) r.value[k] = node.Child(k).ToValue();
  }
  return r;
}

std::string TreeStore::ValueEvent(uint64_t sub, const Result& r) {
  Value ev = {{"ev", "value"}, {"sub", sub}, {"value", r.value}};
  if (r.order) ev["order"] = *r.order;
  return Dump(ev);
}

std::string TreeStore::Write(std::vector<db::WritePart> parts, std::vector<std::vector<Path>> stamps, bool compare) {
  struct Undo {
    std::optional<std::pair<Path, Item>> plain;  // an ancestor that held a plain value
  };
  std::vector<Undo> undo(parts.size());
  std::vector<std::vector<size_t>> replaced(parts.size());
  std::vector<Item> old(parts.size());
  std::vector<bool> changed(parts.size(), false);
  bool any = false;

  for (size_t i = 0; i < parts.size(); ++i) {
    const Path& path = parts[i].path;
    // The first ancestor on the way that is not an object.
    Item node = tree_.RootItem();
    // Writing below a plain value turns that ancestor into an object, so an undo must bring back
    // the ancestor itself. If "a" holds 5 and the write goes to "a/b/c", the walk stops at k = 1
    // and keeps "a" with its 5.
    for (size_t k = 0; k < path.size(); ++k) {
      if (!node.is_object()) {
        if (node.exists()) undo[i].plain = std::make_pair(Path(path.begin(), path.begin() + k), node);
        break;
      }
      node = node.Child(path[k]);
      if (!node.exists()) break;
    }
    auto exchanged = tree_.Exchange(path, parts[i].value);
    changed[i] = !Same(exchanged.old, tree_.Get(path));
    any = any || changed[i];
    old[i] = std::move(exchanged.old);
    replaced[i] = std::move(exchanged.replaced_plain);
  }
  const bool shared = storage_->Shared();
  // A shared store may hold something other than this tree, so it gets even the parts that changed
  // nothing here.
  if (!any && !shared) return {};

  // The storage gets each written node as a value of its own, dropped after.
  std::vector<Storage::Change> changes;
  // Sized in advance, because the changes hold pointers to the elements and growth would move
  // them.
  std::vector<Value> now(parts.size()), before(compare ? parts.size() : 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!changed[i] && !shared) continue;
    now[i] = tree_.Get(parts[i].path).ToValue();
    changes.push_back({&parts[i].path, now[i].is_null() ? nullptr : &now[i], &replaced[i],
                       i < stamps.size() ? &stamps[i] : nullptr});
    if (compare && shared) {
      before[i] = old[i].ToValue();
      changes.back().compare = true;
      changes.back().before = before[i].is_null() ? nullptr : &before[i];
    }
  }
  std::string error;
  if (!storage_->Save(changes, &error)) {
    // Undone backwards, so each step finds the tree as its own exchange left it, also when parts
    // overlap.
    for (size_t i = parts.size(); i-- > 0;) {
      if (undo[i].plain) {
        tree_.Exchange(undo[i].plain->first, std::move(undo[i].plain->second));
      } else {
        tree_.Exchange(parts[i].path, old[i]);
      }
    }
    return error.empty() ? std::string("the storage failed") : error;
  }
  // The storage's own timestamp replaces the node's clock in what was written.
  if (const std::optional<int64_t> stamp = storage_->WriteStamp()) {
    for (size_t i = 0; i < parts.size() && i < stamps.size(); ++i) {
      if (stamps[i].empty()) continue;
      for (const Path& below : stamps[i]) PutStamp(parts[i].value, below, *stamp);
      // The stamp can alter the value, so the part is exchanged again and compared with the node
      // from before the write.
      tree_.Exchange(parts[i].path, parts[i].value);
      changed[i] = !Same(old[i], tree_.Get(parts[i].path));
    }
  }
  Notify(parts, old, changed);
  return {};
}

void TreeStore::Apply(const std::vector<db::WritePart>& parts) {
  std::vector<Item> old(parts.size());
  std::vector<bool> changed(parts.size(), false);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto exchanged = tree_.Exchange(parts[i].path, parts[i].value);
    changed[i] = !Same(exchanged.old, tree_.Get(parts[i].path));
    old[i] = std::move(exchanged.old);
  }
  Notify(parts, old, changed);
}

void TreeStore::Notify(const std::vector<db::WritePart>& parts, const std::vector<Item>& old,
                       const std::vector<bool>& changed) {
  struct Pending {
    std::shared_ptr<Sub> sub;
    Value changes = Value::array();
  };
  std::map<uint64_t, Pending> pending;  // by creation order
  auto entry = [&](const std::shared_ptr<Sub>& s) -> Pending& {
    Pending& p = pending[s->seq];
    p.sub = s;
    return p;
  };
  // Replaces the changes gathered so far with the whole value. A query gets no list of changes;
  // its entry alone makes the loop at the end read it again.
  auto whole = [&](const std::shared_ptr<Sub>& s) {
    Pending& p = entry(s);
    if (s->query.IsQuery()) return;
    p.changes = Value::array();
    p.changes.push_back({{"path", ""}, {"value", tree_.Get(s->path).ToValue()}});
  };

  for (size_t i = 0; i < parts.size(); ++i) {
    if (!changed[i]) continue;
    const Path& path = parts[i].path;
    // Subscriptions at or above the written node.
    for (size_t k = 0; k <= path.size(); ++k) {
      // k counts keys from the root: for a write to "a/b/c", k = 1 finds the subscribers of "a",
      // who get the change under the path "b/c".
      auto it = by_path_.find(db::JoinPath(path, k));
      if (it == by_path_.end()) continue;
      for (const auto& s : it->second) {
        if (k == path.size() || s->query.IsQuery()) {
          whole(s);
          continue;
        }
        Pending& p = entry(s);
        p.changes.push_back({{"path", db::JoinPath(Path(path.begin() + static_cast<std::ptrdiff_t>(k), path.end()))},
                             {"value", tree_.Get(path).ToValue()}});
      }
    }
    // Below it: only those whose own value changed.
    const std::string base = db::JoinPath(path);
    // Sorted keys put everything below "a" side by side, from "a/" on, and the slash keeps "ab"
    // out. A write to the root has an empty prefix and scans all subscribed paths.
    const std::string lower = base.empty() ? std::string() : base + "/";
    for (auto it = by_path_.lower_bound(lower); it != by_path_.end(); ++it) {
      if (it->first.compare(0, lower.size(), lower) != 0) break;
      if (it->first.size() == base.size() || it->second.empty()) continue;
      const Path& where = it->second.front()->path;
      // The old node starts at the written path, so At skips that many keys of the subscriber's
      // path.
      if (Same(old[i].At(where, path.size()), tree_.Get(where))) continue;
      for (const auto& s : it->second) whole(s);
    }
  }

  // Subscriptions of one node get the same changes: the text is made once.
  std::map<std::string, std::string> texts;
  for (auto& [seq, p] : pending) {
    Sub& s = *p.sub;
    if (s.query.IsQuery()) {
      Result r = Read(s.query);
      // A query is sent again only if its keys, their order or the values differ from the last
      // message.
      if (r.order == s.last_order && db::StrictEqual(r.value, s.last_value)) continue;
      s.last_value = r.value;
      s.last_order = r.order;
      s.who->Deliver(ValueEvent(s.number, r));
      continue;
    }
    if (p.changes.empty()) continue;
    auto text = texts.find(s.query.path);
    if (text == texts.end()) text = texts.emplace(s.query.path, Dump(p.changes)).first;
    s.who->Deliver("{\"ev\":\"delta\",\"sub\":" + std::to_string(s.number) + ",\"changes\":" + text->second + "}");
  }
}

void TreeStore::Subscribe(Subscriber* who, uint64_t sub, const db::QuerySpec& q) {
  Unsubscribe(who, sub);
  static uint64_t next_seq = 1;
  auto s = std::make_shared<Sub>();
  s->who = who;
  s->number = sub;
  s->seq = next_seq++;
  s->query = q;
  s->path = db::SplitPath(q.path);
  if (q.order_by) s->order_by = db::SplitPath(*q.order_by);
  subs_[{who, sub}] = s;
  // Notify looks here by joined keys, so the query's path must be spelled the same way.
  by_path_[q.path].push_back(s);
  Result r = Read(q);
  // The first message is what Notify compares the next selection with.
  if (q.IsQuery()) {
    s->last_value = r.value;
    s->last_order = r.order;
  }
  who->Deliver(ValueEvent(sub, r));
}

void TreeStore::Unsubscribe(Subscriber* who, uint64_t sub) {
  auto it = subs_.find({who, sub});
  if (it == subs_.end()) return;
  auto bp = by_path_.find(it->second->query.path);
  if (bp != by_path_.end()) {
    auto& v = bp->second;
    std::erase(v, it->second);
    if (v.empty()) by_path_.erase(bp);
  }
  // Erased last, because the lines above still reach the subscription through this iterator.
  subs_.erase(it);
}

void TreeStore::UnsubscribeAll(Subscriber* who) {
  // Keys sort by subscriber first, so those of one subscriber stand together, starting at number
  // 0. The numbers are copied because Unsubscribe erases the entries being walked.
  auto it = subs_.lower_bound({who, 0});
  std::vector<uint64_t> numbers;
  for (; it != subs_.end() && it->first.first == who; ++it) numbers.push_back(it->first.second);
  for (uint64_t n : numbers) Unsubscribe(who, n);
}

size_t TreeStore::SubscriptionCount(Subscriber* who) const {
  size_t n = 0;
  for (auto it = subs_.lower_bound({who, 0}); it != subs_.end() && it->first.first == who; ++it) ++n;
  return n;
}

}  // namespace hf::server
