#include "server/tree_store.hpp"

#include "platform/database/fan_out.hpp"
#include "server/metrics.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_map>

namespace hf::server {

using db::Value;
using db::detail::Item;
using db::detail::Path;
using db::detail::Same;

namespace {

// Invalid UTF-8 is replaced, since dump would otherwise throw on it.
std::string Dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

// `"value"`'s text and the rest of a value event after it.
std::string ValueBodyText(const TreeStore::Result& r) {
  std::string t = Dump(r.value);
  if (r.order) {
    t += ",\"order\":";
    t += Dump(Value(*r.order));
  }
  t += '}';
  return t;
}

}  // namespace

struct TreeStore::Sub {
  Subscriber* who = nullptr;
  uint64_t number = 0;
  uint64_t seq = 0;  // creation order
  Query query;
  Path path;
  std::optional<Path> order_by;
  std::shared_ptr<Filter> filter;  // a selection by value
  // Ordered subscriptions: what was last sent (the event's text after
  // "value"), shared with the others of the same query.
  std::shared_ptr<const std::string> last_body;
  std::shared_ptr<const std::vector<std::string>> last_order;
};

// The children of a node whose order value equals a given one, in key
// order, kept as the tree changes.
struct TreeStore::Filter {
  std::string key;
  Path path;
  Path order_by;
  db::detail::OrderValue equal;
  std::set<std::string, db::KeyLess> children;
  size_t users = 0;

  bool Matches(const Item& child) const {
    return child.exists() && db::detail::Compare(db::detail::OrderValue::Of(child.At(order_by)), equal) == 0;
  }
};

std::string CheckSelection(const Query& q) {
  std::string why = db::CheckQuery(q.spec);
  if (!why.empty()) return why;
  if (q.equal_to) {
    if (!q.spec.order_by) return "equalTo: it needs orderBy";
    if (q.equal_to->is_object() || q.equal_to->is_array()) return "equalTo: an order value is null, a boolean, a number or a text";
  }
  if (q.limit_to_first) {
    if (*q.limit_to_first == 0) return "limitToFirst: the limit must be positive";
    if (!q.equal_to) return "limitToFirst: it needs equalTo";
    if (q.spec.limit_to_last) return "limitToFirst and limitToLast: only one of them";
  }
  return {};
}

// A write applied to the tree, waiting for its group to be durable.
struct TreeStore::Pending {
  std::vector<db::WritePart> parts;
  std::vector<std::optional<std::pair<Path, Item>>> plain;  // an ancestor that held a plain value
  std::vector<Item> old, now;
  std::vector<bool> changed;
  std::vector<std::vector<Path>> stamps;  // where its server timestamps sit, per part
  Saved saved;
  bool undone = false;
  std::chrono::steady_clock::time_point handed;
};

namespace {

// Applies `parts` to `tree`; what each held before (`old`, and an ancestor
// that held a plain value in `plain`), whether it changed, and the depths of
// plain ancestors made objects. True when anything changed.
bool ExchangeParts(db::detail::Tree& tree, std::vector<db::WritePart>& parts,
                   std::vector<std::optional<std::pair<Path, Item>>>& plain, std::vector<Item>& old,
                   std::vector<bool>& changed, std::vector<std::vector<size_t>>& replaced) {
  plain.assign(parts.size(), std::nullopt);
  old.assign(parts.size(), Item());
  changed.assign(parts.size(), false);
  replaced.assign(parts.size(), {});
  bool any = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Path& path = parts[i].path;
    // The first ancestor on the way that is not an object.
    Item node = tree.RootItem();
    for (size_t k = 0; k < path.size(); ++k) {
      if (!node.is_object()) {
        if (node.exists()) plain[i] = std::make_pair(Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k)), node);
        break;
      }
      node = node.Child(path[k]);
      if (!node.exists()) break;
    }
    auto exchanged = tree.Exchange(path, parts[i].value);
    changed[i] = !Same(exchanged.old, tree.Get(path));
    any = any || changed[i];
    old[i] = std::move(exchanged.old);
    replaced[i] = std::move(exchanged.replaced_plain);
  }
  return any;
}

// Puts the tree back as it was before ExchangeParts, newest part first.
void UndoParts(db::detail::Tree& tree, const std::vector<db::WritePart>& parts,
               const std::vector<std::optional<std::pair<Path, Item>>>& plain, const std::vector<Item>& old) {
  for (size_t i = parts.size(); i-- > 0;) {
    if (plain[i]) {
      tree.Exchange(plain[i]->first, plain[i]->second);
    } else {
      tree.Exchange(parts[i].path, old[i]);
    }
  }
}

}  // namespace

TreeStore::TreeStore(std::unique_ptr<Storage> storage, Clock clock)
    : storage_(std::move(storage)), clock_(std::move(clock)) {}
TreeStore::~TreeStore() { StopCommitting(); }

void TreeStore::CommitInGroups(GroupCommitter::Post post) {
  if (committer_ || !storage_->CommitsInGroups()) return;
  committer_ = std::make_unique<GroupCommitter>(*storage_, std::move(post));
}

void TreeStore::StopCommitting() {
  if (committer_) committer_->Stop();
  // What could not complete (its completion was never run) is dropped.
  pending_.clear();
}

void TreeStore::Write(std::vector<db::WritePart> parts, std::vector<std::vector<Path>> stamps, bool compare,
                      Saved saved) {
  std::vector<bool> each(parts.size(), compare);
  Write(std::move(parts), std::move(stamps), std::move(each), std::move(saved));
}

void TreeStore::Write(std::vector<db::WritePart> parts, std::vector<std::vector<Path>> stamps,
                      std::vector<bool> compare, Saved saved) {
  if (!committer_) return saved(Write(std::move(parts), std::move(stamps), std::move(compare)));
  // A shared store saves every part (this node may not have heard what the
  // store holds), compares what the tree held before where asked, and may
  // give the write its own server timestamp when it is durable.
  const bool shared = storage_->Shared();
  auto w = std::make_shared<Pending>();
  w->parts = std::move(parts);
  w->saved = std::move(saved);
  if (storage_->Shared()) w->stamps = std::move(stamps);
  // What the tree held before the write, where it is compared.
  std::vector<Item> before(w->parts.size());
  for (size_t i = 0; i < w->parts.size() && shared; ++i)
    if (i < compare.size() && compare[i]) before[i] = tree_.Get(w->parts[i].path);
  std::vector<std::vector<size_t>> replaced;
  const bool any = ExchangeParts(tree_, w->parts, w->plain, w->old, w->changed, replaced);
  if (any) Touched(w->parts);
  // A write that changes nothing is acknowledged at once, unless writes
  // before it are still on their way: then after them.
  if (!any && !shared && pending_.empty()) return w->saved({});
  std::vector<GroupCommitter::OwnedChange> owned;
  w->now.resize(w->parts.size());
  for (size_t i = 0; i < w->parts.size(); ++i) {
    w->now[i] = tree_.Get(w->parts[i].path);
    if (!w->changed[i] && !shared) continue;
    GroupCommitter::OwnedChange c;
    c.path = w->parts[i].path;
    c.replaced_plain = std::move(replaced[i]);
    if (w->now[i].exists()) c.now = w->now[i].ToValue();
    if (i < w->stamps.size()) c.stamps = w->stamps[i];
    if (shared && i < compare.size() && compare[i]) {
      c.compare = true;
      if (before[i].exists()) c.before = before[i].ToValue();
    }
    owned.push_back(std::move(c));
  }
  pending_.push_back(w);
  w->handed = std::chrono::steady_clock::now();
  committer_->Submit(std::move(owned), GroupCommitter::Finished([this, w](const GroupCommitter::Outcome& o) {
    Committed(w, o);
  }));
}

void TreeStore::Committed(const std::shared_ptr<Pending>& w, const GroupCommitter::Outcome& outcome) {
  const std::string& error = outcome.error;
  auto it = std::find(pending_.begin(), pending_.end(), w);
  if (it == pending_.end()) return;  // dropped when committing stopped
  if (it != pending_.begin()) log::Error("server: a write was committed out of order");
  const size_t at = static_cast<size_t>(it - pending_.begin());  // the writes after it start here
  pending_.erase(it);
  stale_refusal_ = !error.empty() && outcome.stale;
  if (commit_times_ && error.empty())
    commit_times_->Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - w->handed).count());
  if (w->undone) return w->saved(error.empty() ? std::string("an earlier write could not be saved") : error);
  if (!error.empty() && outcome.alone) {
    // The store refused this write alone (the rest of its group, and the
    // writes after it, are saved): it is taken back, and the later writes
    // that meet it go on top again.
    TakeBackAlone(w, at);
    return w->saved(error);
  }
  if (!error.empty()) {
    // Every later write was checked on a tree that held this one: all are
    // taken back, newest first, and the committer refuses them.
    for (auto later = pending_.rbegin(); later != pending_.rend(); ++later) {
      UndoParts(tree_, (*later)->parts, (*later)->plain, (*later)->old);
      Touched((*later)->parts);
      (*later)->undone = true;
    }
    UndoParts(tree_, w->parts, w->plain, w->old);
    Touched(w->parts);
    committer_->Resume();
    return w->saved(error);
  }
  if (outcome.stamp) Restamp(*w, *outcome.stamp);
  Notify(w->parts, w->old, w->changed, w->now);
  w->saved({});
}

void TreeStore::TakeBackAlone(const std::shared_ptr<Pending>& w, size_t at) {
  // Where taking it back puts the tree back: its paths, or the plain values
  // above them that it turned into objects.
  std::vector<Path> reach;
  for (size_t i = 0; i < w->parts.size(); ++i) reach.push_back(w->plain[i] ? w->plain[i]->first : w->parts[i].path);
  auto meets = [&](const Pending& later) {
    for (const auto& p : later.parts)
      for (const Path& r : reach)
        if (db::detail::IsPrefix(r, p.path) || db::detail::IsPrefix(p.path, r)) return true;
    return false;
  };
  std::vector<std::shared_ptr<Pending>> over;
  for (size_t k = at; k < pending_.size(); ++k)
    if (!pending_[k]->undone && meets(*pending_[k])) over.push_back(pending_[k]);
  for (auto later = over.rbegin(); later != over.rend(); ++later) {
    UndoParts(tree_, (*later)->parts, (*later)->plain, (*later)->old);
    Touched((*later)->parts);
  }
  UndoParts(tree_, w->parts, w->plain, w->old);
  Touched(w->parts);
  // Applied again on what the tree now holds: what each takes back and
  // what its subscribers will be told are measured from there.
  for (const auto& later : over) {
    std::vector<std::vector<size_t>> replaced;
    ExchangeParts(tree_, later->parts, later->plain, later->old, later->changed, replaced);
    for (size_t i = 0; i < later->parts.size(); ++i) later->now[i] = tree_.Get(later->parts[i].path);
    Touched(later->parts);
  }
}

void TreeStore::Restamp(Pending& w, int64_t stamp) {
  // The store's timestamp replaces the node's clock in what was written; in
  // the tree too, unless a later write has written there since.
  for (size_t i = 0; i < w.parts.size() && i < w.stamps.size(); ++i) {
    if (w.stamps[i].empty()) continue;
    for (const Path& below : w.stamps[i]) PutStamp(w.parts[i].value, below, stamp);
    bool covered = false;
    for (const auto& later : pending_)
      for (const auto& p : later->parts) covered = covered || db::detail::IsPrefix(p.path, w.parts[i].path) ||
                                                   db::detail::IsPrefix(w.parts[i].path, p.path);
    if (covered) {
      w.now[i] = Item::From(db::Normalized(w.parts[i].value));
    } else {
      tree_.Exchange(w.parts[i].path, w.parts[i].value);
      w.now[i] = tree_.Get(w.parts[i].path);
      Touched({w.parts[i]});
    }
    w.changed[i] = !Same(w.old[i], w.now[i]);
  }
}

void TreeStore::ReapplyPending(const std::vector<db::WritePart>& applied) {
  // The writes of this node still on their way commit after what another
  // node committed (they lock its records after it): where they meet, they
  // go on top again, and taking one back restores the other node's value.
  std::vector<bool> first_seen(applied.size(), false);
  for (const auto& w : pending_) {
    if (w->undone) continue;
    for (size_t i = 0; i < w->parts.size(); ++i) {
      const Path& path = w->parts[i].path;
      for (size_t k = 0; k < applied.size(); ++k) {
        if (!db::detail::IsPrefix(applied[k].path, path) && !db::detail::IsPrefix(path, applied[k].path)) continue;
        if (!first_seen[k]) {
          w->old[i] = tree_.Get(path);
          w->plain[i].reset();
        }
        tree_.Exchange(path, w->parts[i].value);
        Touched({w->parts[i]});
        first_seen[k] = true;
        break;
      }
    }
  }
}

bool TreeStore::Load(std::string* error) { return storage_->Load(tree_, error); }

void TreeStore::Backup(std::filesystem::path dest, Saved done) {
  if (committer_) {
    Storage* storage = storage_.get();
    return committer_->RunBetween(
        [storage, dest = std::move(dest)] {
          std::string error;
          return storage->Backup(dest, &error) ? std::string() : error;
        },
        std::move(done));
  }
  std::string error;
  done(storage_->Backup(dest, &error) ? std::string() : error);
}

void TreeStore::Probe(Saved done) {
  if (committer_) return committer_->Submit({}, std::move(done));
  std::string error;
  done(storage_->Answers(&error) ? std::string() : error);
}

TreeStore::Result TreeStore::Read(const Query& query) {
  const db::QuerySpec& q = query.spec;
  Result r;
  const Path path = db::SplitPath(q.path);
  const Item node = tree_.Get(path);
  if (!query.IsQuery()) {
    r.value = node.ToValue();
    return r;
  }
  if (query.Filtered()) {
    // The live selection of this value, or one made for this read.
    std::shared_ptr<Filter> made = MakeFilter(query);
    const Filter* f = made.get();
    if (auto it = filters_.find(made->key); it != filters_.end()) {
      f = it->second.get();
    } else {
      Rebuild(*made);
    }
    r.order.emplace();
    const size_t n = f->children.size();
    size_t from = 0, to = n;
    if (query.limit_to_first && *query.limit_to_first < n) to = static_cast<size_t>(*query.limit_to_first);
    if (q.limit_to_last && *q.limit_to_last < n) from = n - *q.limit_to_last;
    size_t i = 0;
    for (const std::string& k : f->children) {
      if (i >= to) break;
      if (i++ >= from) r.order->push_back(k);
    }
    if (!r.order->empty()) {
      r.value = Value::object();
      for (const auto& k : *r.order) r.value[k] = node.Child(k).ToValue();
    }
    return r;
  }
  std::optional<Path> order_by;
  if (q.order_by) order_by = db::SplitPath(*q.order_by);
  const uint64_t built = tree_.IndexesBuilt();
  r.order = tree_.Select(path, order_by, q.limit_to_last);
  if (order_by && tree_.IndexesBuilt() > built) {
    if (committer_) {
      committer_->NoteIndex(path, *order_by);
    } else {
      storage_->NoteIndex(path, *order_by);
    }
  }
  if (!r.order->empty()) {
    r.value = Value::object();
    for (const auto& k : *r.order) r.value[k] = node.Child(k).ToValue();
  }
  return r;
}

std::string TreeStore::ValueEvent(uint64_t sub, const Result& r) {
  return "{\"ev\":\"value\",\"sub\":" + std::to_string(sub) + ",\"value\":" + ValueBodyText(r);
}

std::string TreeStore::Write(std::vector<db::WritePart> parts, std::vector<std::vector<Path>> stamps, bool compare) {
  std::vector<bool> each(parts.size(), compare);
  return Write(std::move(parts), std::move(stamps), std::move(each));
}

std::string TreeStore::Write(std::vector<db::WritePart> parts, std::vector<std::vector<Path>> stamps,
                             std::vector<bool> compare) {
  const bool shared = storage_->Shared();
  std::vector<Item> prior(parts.size());
  for (size_t i = 0; i < parts.size() && shared; ++i)
    if (i < compare.size() && compare[i]) prior[i] = tree_.Get(parts[i].path);
  std::vector<std::optional<std::pair<Path, Item>>> plain;
  std::vector<std::vector<size_t>> replaced;
  std::vector<Item> old;
  std::vector<bool> changed;
  const bool any = ExchangeParts(tree_, parts, plain, old, changed, replaced);
  if (any) Touched(parts);
  if (!any && !shared) return {};

  // The storage gets each written node as a value of its own, dropped after.
  std::vector<Storage::Change> changes;
  std::vector<Value> now(parts.size()), before(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!changed[i] && !shared) continue;
    now[i] = tree_.Get(parts[i].path).ToValue();
    changes.push_back({&parts[i].path, now[i].is_null() ? nullptr : &now[i], &replaced[i],
                       i < stamps.size() ? &stamps[i] : nullptr});
    if (shared && i < compare.size() && compare[i]) {
      before[i] = prior[i].ToValue();
      changes.back().compare = true;
      changes.back().before = before[i].is_null() ? nullptr : &before[i];
    }
  }
  std::string error;
  const auto handed = std::chrono::steady_clock::now();
  const bool saved = committer_ ? committer_->SaveNow(changes, &error) : storage_->Save(changes, &error);
  if (saved && commit_times_)
    commit_times_->Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - handed).count());
  if (!saved) {
    UndoParts(tree_, parts, plain, old);
    Touched(parts);
    return error.empty() ? std::string("the storage failed") : error;
  }
  // The storage's own timestamp replaces the node's clock in what was written.
  if (const std::optional<int64_t> stamp = storage_->WriteStamp()) {
    for (size_t i = 0; i < parts.size() && i < stamps.size(); ++i) {
      if (stamps[i].empty()) continue;
      for (const Path& below : stamps[i]) PutStamp(parts[i].value, below, *stamp);
      tree_.Exchange(parts[i].path, parts[i].value);
      changed[i] = !Same(old[i], tree_.Get(parts[i].path));
    }
    Touched(parts);
  }
  std::vector<Item> after(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) after[i] = tree_.Get(parts[i].path);
  Notify(parts, old, changed, after);
  return {};
}

void TreeStore::Apply(const std::vector<db::WritePart>& parts) {
  std::vector<Item> old(parts.size()), now(parts.size());
  std::vector<bool> changed(parts.size(), false);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto exchanged = tree_.Exchange(parts[i].path, parts[i].value);
    now[i] = tree_.Get(parts[i].path);
    changed[i] = !Same(exchanged.old, now[i]);
    old[i] = std::move(exchanged.old);
  }
  Touched(parts);
  Notify(parts, old, changed, now);
}

namespace {

// A shared text that ends a message, and the whole messages made from it,
// by subscription number (subscribers of one number share one buffer).
struct Body {
  std::shared_ptr<const std::string> text;
  std::unordered_map<uint64_t, Message> by_number;

  Message For(const char* event, uint64_t number, const char* field) {
    auto [it, made] = by_number.try_emplace(number);
    if (made) {
      std::string m;
      m.reserve(text->size() + 48);
      m += "{\"ev\":\"";
      m += event;
      m += "\",\"sub\":";
      m += std::to_string(number);
      m += ",\"";
      m += field;
      m += "\":";
      m += *text;
      it->second = MakeMessage(std::move(m));
    }
    return it->second;
  }
};

std::string QueryKey(const Query& query) {
  const db::QuerySpec& q = query.spec;
  std::string k = q.path;
  k += '\n';
  if (q.order_by) k += *q.order_by;
  k += '\n';
  if (q.limit_to_last) k += std::to_string(*q.limit_to_last);
  if (query.equal_to) {
    k += "\n=";
    k += Dump(*query.equal_to);
  }
  if (query.limit_to_first) {
    k += "\nfirst ";
    k += std::to_string(*query.limit_to_first);
  }
  return k;
}

}  // namespace

void TreeStore::Notify(const std::vector<db::WritePart>& parts, const std::vector<Item>& old,
                       const std::vector<bool>& changed, const std::vector<Item>& now) {
  // What the subscribers of one path are told: the changes relative to the
  // path (JSON texts), and whether its ordered queries must look again.
  struct News {
    std::vector<std::string> changes;
    bool queries = false;      // the node itself or above it was written
    std::vector<std::string> children;  // children written below it
  };
  std::map<std::string, News> news;
  // The written values as text, made once each.
  std::vector<std::optional<std::string>> written(parts.size());
  auto value_text = [&](size_t i) -> const std::string& {
    if (!written[i]) written[i] = Dump(now[i].ToValue());
    return *written[i];
  };
  auto change = [](const std::string& rel, const std::string& value) {
    std::string c = "{\"path\":";
    c += Dump(Value(rel));
    c += ",\"value\":";
    c += value;
    c += '}';
    return c;
  };
  auto whole = [&](const std::string& at, const std::vector<std::shared_ptr<Sub>>& subs, const Item& value) {
    News& n = news[at];
    bool plain = false;
    for (const auto& s : subs) {
      if (s->query.IsQuery()) {
        n.queries = true;
      } else {
        plain = true;
      }
    }
    if (!plain) return;
    n.changes.clear();
    n.changes.push_back(change("", Dump(value.ToValue())));
  };

  for (size_t i = 0; i < parts.size(); ++i) {
    if (!changed[i]) continue;
    const Path& path = parts[i].path;
    // Above the written node: what changed under it; at it and (where their
    // own value changed) below it: the whole value.
    auto above = [&](size_t k, const std::string& at, const std::vector<std::shared_ptr<Sub>>& subs) {
      News& n = news[at];
      bool plain = false, queries = false;
      for (const auto& s : subs) {
        if (s->query.IsQuery()) {
          queries = true;
        } else {
          plain = true;
        }
      }
      if (queries) n.children.push_back(path[k]);
      if (plain)
        n.changes.push_back(
            change(db::JoinPath(Path(path.begin() + static_cast<std::ptrdiff_t>(k), path.end())), value_text(i)));
    };
    db::detail::FanOut(
        by_path_, path, old[i], now[i], above,
        [&](const std::string& at, const std::vector<std::shared_ptr<Sub>>& subs) { whole(at, subs, now[i]); },
        [&](const std::string& at, const std::vector<std::shared_ptr<Sub>>& subs, const Item& below) {
          whole(at, subs, below);
        });
  }
  if (news.empty()) return;

  // Who is told what, in the order they subscribed.
  struct Telling {
    uint64_t seq;
    Sub* sub;
    Body* body;  // plain subscriptions: their path's changes
    const News* news;  // ordered ones: what was written
  };
  std::vector<Telling> telling;
  std::vector<std::unique_ptr<Body>> bodies;
  for (auto& [at, n] : news) {
    const auto& subs = by_path_[at];
    Body* body = nullptr;
    if (!n.changes.empty()) {
      auto b = std::make_unique<Body>();
      size_t size = 3;
      for (const auto& c : n.changes) size += c.size() + 1;
      std::string text;
      text.reserve(size);
      text += '[';
      for (size_t k = 0; k < n.changes.size(); ++k) {
        if (k) text += ',';
        text += n.changes[k];
      }
      text += "]}";
      b->text = std::make_shared<const std::string>(std::move(text));
      body = b.get();
      bodies.push_back(std::move(b));
    }
    for (const auto& s : subs) {
      if (s->query.IsQuery()) {
        if (n.queries || !n.children.empty()) telling.push_back({s->seq, s.get(), nullptr, &n});
      } else if (body) {
        telling.push_back({s->seq, s.get(), body, nullptr});
      }
    }
  }
  std::sort(telling.begin(), telling.end(), [](const Telling& a, const Telling& b) { return a.seq < b.seq; });

  // Ordered queries: each distinct one runs once, and only when the write
  // may have changed what it selects.
  struct Answer {
    Body body;
    std::shared_ptr<const std::vector<std::string>> order;
  };
  std::unordered_map<std::string, Answer> answers;
  std::unordered_map<const void*, bool> may_change;  // by the selection last sent
  std::vector<std::shared_ptr<const std::vector<std::string>>> retired;
  for (const Telling& t : telling) {
    Sub& s = *t.sub;
    if (!t.body) {
      if (!t.news->queries) {
        auto [known, made] = may_change.try_emplace(s.last_order.get());
        if (made) known->second = SelectionMayChange(s, t.news->children);
        if (!known->second) continue;
      }
      auto [it, made] = answers.try_emplace(QueryKey(s.query));
      Answer& a = it->second;
      if (made) {
        Result r = Read(s.query);
        a.body.text = std::make_shared<const std::string>(ValueBodyText(r));
        a.order = std::make_shared<const std::vector<std::string>>(r.order.value_or(std::vector<std::string>{}));
      }
      if (s.last_body && *s.last_body == *a.body.text) continue;
      s.last_body = a.body.text;
      retired.push_back(std::move(s.last_order));  // kept: `may_change` knows it by its address
      s.last_order = a.order;
      s.who->Deliver(a.body.For("value", s.number, "value"));
      continue;
    }
    s.who->Deliver(t.body->For("delta", s.number, "changes"));
  }
}

void TreeStore::Subscribe(Subscriber* who, uint64_t sub, const Query& query) {
  const db::QuerySpec& q = query.spec;
  Unsubscribe(who, sub);
  static uint64_t next_seq = 1;
  auto s = std::make_shared<Sub>();
  s->who = who;
  s->number = sub;
  s->seq = next_seq++;
  s->query = query;
  s->path = db::SplitPath(q.path);
  if (q.order_by) s->order_by = db::SplitPath(*q.order_by);
  if (query.Filtered()) {
    auto made = MakeFilter(query);
    auto [it, fresh] = filters_.try_emplace(made->key, made);
    if (fresh) {
      Rebuild(*made);
      filters_by_path_[q.path].push_back(made.get());
    }
    s->filter = it->second;
    ++s->filter->users;
  }
  subs_[{who, sub}] = s;
  by_path_[q.path].push_back(s);
  if (!query.IsQuery()) {
    // A large node's text is made once for all who come before it changes.
    const Message text = ValueText(q.path);
    std::string m;
    m.reserve(text->size() + 48);
    m += "{\"ev\":\"value\",\"sub\":";
    m += std::to_string(sub);
    m += ",\"value\":";
    m += *text;
    m += '}';
    return who->Deliver(MakeMessage(std::move(m)));
  }
  Result r = Read(query);
  const std::string body = ValueBodyText(r);
  s->last_body = std::make_shared<const std::string>(body);
  s->last_order = std::make_shared<const std::vector<std::string>>(r.order.value_or(std::vector<std::string>{}));
  ++ordered_queries_[QueryKey(query)];
  who->Deliver(MakeMessage("{\"ev\":\"value\",\"sub\":" + std::to_string(sub) + ",\"value\":" + body));
}

void TreeStore::Unsubscribe(Subscriber* who, uint64_t sub) {
  auto it = subs_.find({who, sub});
  if (it == subs_.end()) return;
  auto bp = by_path_.find(it->second->query.spec.path);
  if (bp != by_path_.end()) {
    auto& v = bp->second;
    std::erase(v, it->second);
    if (v.empty()) by_path_.erase(bp);
  }
  if (it->second->query.IsQuery()) {
    auto q = ordered_queries_.find(QueryKey(it->second->query));
    if (q != ordered_queries_.end() && --q->second == 0) ordered_queries_.erase(q);
  }
  if (const auto& f = it->second->filter; f && --f->users == 0) {
    auto& same_path = filters_by_path_[it->second->query.spec.path];
    std::erase(same_path, f.get());
    if (same_path.empty()) filters_by_path_.erase(it->second->query.spec.path);
    filters_.erase(f->key);
  }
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

namespace hf::server {

bool TreeStore::SelectionMayChange(const Sub& s, const std::vector<std::string>& children) const {
  if (s.filter && s.last_order) {
    // A selection by value changes when a child it sent was written, or a
    // child that matches now falls inside its limit.
    const std::vector<std::string>& order = *s.last_order;
    const std::optional<uint64_t> first = s.query.limit_to_first;
    const std::optional<size_t> last = s.query.spec.limit_to_last;
    for (const std::string& child : children) {
      if (std::find(order.begin(), order.end(), child) != order.end()) return true;
      if (!s.filter->children.count(child)) continue;  // matches neither before nor now
      if (first) {
        if (order.size() < *first || db::CompareKeys(child, order.back()) < 0) return true;
      } else if (last) {
        if (order.size() < *last || db::CompareKeys(child, order.front()) > 0) return true;
      } else {
        return true;
      }
    }
    return false;
  }
  if (!s.query.spec.limit_to_last || !s.last_order) return true;  // every child is selected
  const std::vector<std::string>& order = *s.last_order;
  for (const std::string& child : children) {
    if (std::find(order.begin(), order.end(), child) != order.end()) return true;
    Path at = s.path;
    at.push_back(child);
    const Item now = tree_.Get(at);
    if (!now.exists()) continue;  // absent before and after
    if (order.size() < *s.query.spec.limit_to_last) return true;
    // A child outside the selection comes in when it now ranks above the
    // lowest one selected.
    const std::string& lowest = order.front();
    int c = 0;
    if (s.order_by) {
      Path low = s.path;
      low.push_back(lowest);
      c = db::detail::Compare(db::detail::OrderValue::Of(now.At(*s.order_by)),
                              db::detail::OrderValue::Of(tree_.Get(low).At(*s.order_by)));
    }
    if (c > 0 || (c == 0 && db::CompareKeys(child, lowest) > 0)) return true;
  }
  return false;
}

bool TreeStore::HasOrderedQuery(const Query& q) const { return ordered_queries_.count(QueryKey(q)) > 0; }

size_t TreeStore::OrderedSubscriptionCount(Subscriber* who) const {
  size_t n = 0;
  for (auto it = subs_.lower_bound({who, 0}); it != subs_.end() && it->first.first == who; ++it)
    n += it->second->query.IsQuery() ? 1 : 0;
  return n;
}

}  // namespace hf::server

namespace hf::server {

std::shared_ptr<TreeStore::Filter> TreeStore::MakeFilter(const Query& q) const {
  auto f = std::make_shared<Filter>();
  f->path = db::SplitPath(q.spec.path);
  f->order_by = db::SplitPath(q.spec.order_by.value_or(std::string()));
  f->equal = db::detail::OrderValue::Of(q.equal_to ? &*q.equal_to : nullptr);
  f->key = q.spec.path + '\n' + q.spec.order_by.value_or(std::string()) + '\n' +
           (q.equal_to ? Dump(*q.equal_to) : std::string("null"));
  return f;
}

void TreeStore::Rebuild(Filter& f) const {
  f.children.clear();
  const Item node = tree_.Get(f.path);
  if (!node.is_object()) return;
  for (db::detail::Cursor c(node.object()); !c.done(); c.Next()) {
    if (f.Matches(c->item())) f.children.emplace_hint(f.children.end(), std::string(c->key()));
  }
}

void TreeStore::Recheck(Filter& f, const std::string& child) const {
  Path at = f.path;
  at.push_back(child);
  if (f.Matches(tree_.Get(at))) {
    f.children.insert(child);
  } else {
    f.children.erase(child);
  }
}

void TreeStore::Touched(const std::vector<db::WritePart>& parts) {
  if (filters_by_path_.empty()) return;
  for (const db::WritePart& part : parts) {
    const Path& path = part.path;
    // Selections of a node above the written one: the child on the way.
    for (size_t k = 0; k < path.size(); ++k) {
      auto it = filters_by_path_.find(db::JoinPath(path, k));
      if (it == filters_by_path_.end()) continue;
      for (Filter* f : it->second) Recheck(*f, path[k]);
    }
    // At or below it: made again.
    const std::string base = db::JoinPath(path);
    for (auto it = filters_by_path_.lower_bound(base); it != filters_by_path_.end(); ++it) {
      const std::string& at = it->first;
      if (at.compare(0, base.size(), base) != 0) break;
      if (!base.empty() && at.size() != base.size() && at[base.size()] != '/') continue;
      for (Filter* f : it->second) Rebuild(*f);
    }
  }
}

Message TreeStore::ValueText(const std::string& path) {
  const Item node = tree_.Get(db::SplitPath(path));
  // Small values are cheaper to write out again than to keep.
  constexpr size_t kKeepFrom = 64;     // children
  constexpr size_t kMostKept = 64;     // texts
  if (!node.is_object() || node.size() < kKeepFrom) return MakeMessage(Dump(node.ToValue()));
  auto it = texts_.find(path);
  if (it != texts_.end() && it->second.node.get() == node.object()) return it->second.text;
  Message text = MakeMessage(Dump(node.ToValue()));
  if (it == texts_.end()) {
    if (texts_.size() >= kMostKept) texts_.erase(texts_.begin());
    it = texts_.emplace(path, KeptText{}).first;
  }
  it->second.node = node.object_ref();
  it->second.text = text;
  return text;
}

}  // namespace hf::server
