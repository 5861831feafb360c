#include "platform/database/network_database.hpp"

#include <sodium.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/database/push_key.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"
#include "platform/net/call_count.hpp"
#include "platform/net/server_link.hpp"

namespace hf::db {
namespace {

// Gives the key a snapshot carries: "users/u1/name" gives "name", and a path without a slash is
// returned whole.
std::string LastKey(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Draws again in the rare case of a zero, so the generator is never seeded with 0.
uint64_t SecureSeed() {
  uint64_t seed = 0;
  while (seed == 0) randombytes_buf(&seed, sizeof seed);
  return seed;
}

// Gives each database its own number, so that flushing or cancelling on a shared link touches this
// database's calls and not those of another.
std::atomic<uint64_t> next_owner{1};

// A null pointer stands for a node that does not exist: two absent nodes are equal, an absent and
// a present one are not.
bool Same(const Value* a, const Value* b) {
  if (!a || !b) return !a && !b;
  return StrictEqual(*a, *b);
}

// A value the server sent, checked and in the form the store keeps; empty
// error when it may be used.
std::string Accept(const Value& in, std::shared_ptr<const Value>* out) {
  if (in.is_null()) {
    out->reset();
    return {};
  }
  std::string why = CheckValue(in);
  if (!why.empty()) return why;
  // Normalizing can leave nothing of a value that passed the check, so null is tested a second
  // time and also stored as absent.
  Value v = Normalized(in);
  if (v.is_null()) {
    out->reset();
  } else {
    *out = std::make_shared<const Value>(std::move(v));
  }
  return {};
}

// The order of a query's result: the keys of `value`'s children, each once.
std::string AcceptOrder(const Value& order, const Value* value, std::shared_ptr<const std::vector<std::string>>* out) {
  if (!order.is_array()) return "\"order\" is not a list of keys";
  auto keys = std::make_shared<std::vector<std::string>>();
  std::set<std::string> seen;
  for (const auto& k : order) {
    if (!k.is_string()) return "\"order\" holds something other than a key";
    const auto& key = k.get_ref<const std::string&>();
    if (!seen.insert(key).second) return "\"order\" names " + Quoted(key) + " twice";
    // An absent or plain value has no children, so with it any key in the list is refused and just
    // an empty list passes.
    if (!value || !value->is_object() || !value->contains(key)) return "\"order\" names " + Quoted(key) + ", which the value lacks";
    keys->push_back(key);
  }
  const size_t children = value && value->is_object() ? value->size() : 0;
  // The keys are known to be distinct and present by now, so equal counts prove the list complete.
  // For a value with children a, b and c, the order ["c", "a"] gives 2 against 3 and is refused.
  if (children != keys->size()) return "\"order\" does not name every child of the value";
  *out = std::move(keys);
  return {};
}

// The fields of a db.get or db.sub that say what `q` selects. With EqualTo the
// limit to the last N is kept back: a server that predates selections by
// value would take it from the whole order, before this client selects.
void PutQuery(const QuerySpec& q, Value& req) {
  if (q.order_by) req["orderBy"] = *q.order_by;
  if (q.equal_to) {
    req["equalTo"] = *q.equal_to;
    if (q.limit_to_first) req["limitToFirst"] = *q.limit_to_first;
  } else if (q.limit_to_last) {
    req["limitToLast"] = *q.limit_to_last;
  }
}

}  // namespace

struct NetworkDatabase::Impl : std::enable_shared_from_this<NetworkDatabase::Impl> {
  // SignedOut: the server ended it with the session that let it read; it is
  // made again once the link signs in again.
  enum class SubState { Pending, Live, NeedsSub, SignedOut };
  struct Sub {
    ListenerId id = 0;
    QuerySpec query;
    ValueListener callback;
    std::atomic<bool> alive{true};
    // Link thread only.
    SubState state = SubState::Pending;
    bool first_counted = true;  // the first report is still owed (Settle waits for it)
    bool delivered = false;     // the listener has had a report
    bool has_copy = false;      // this subscription has had its whole value
    detail::Tree copy;          // plain listeners: the node, changes applied
    detail::Item last_item;     // plain listeners: the copy's root last reported (shared with it)
    std::shared_ptr<const Value> last_value;  // queries: the selection last reported
    std::shared_ptr<const std::vector<std::string>> last_order;
  };

  Impl(engine::FrameQueue& f, net::ServerLink& l, NetworkDatabaseOptions o)
      : frames(f), link(l), options(o), owner(next_owner++), push(SecureSeed()) {}

  engine::FrameQueue& frames;
  net::ServerLink& link;
  const NetworkDatabaseOptions options;
  const uint64_t owner;
  PushKeyGenerator push;

  // Counts reads, writes, readiness checks and first listener reports. Each successful Begin needs
  // exactly one End, or Settle waits for work that is already over.
  net::CallCount calls;
  // Guards `subs` alone. It is released before anything is posted or sent.
  std::mutex mutex;
  std::map<ListenerId, std::shared_ptr<Sub>> subs;
  std::atomic<ListenerId> next_id{1};

  // ------------------------------------------------ bookkeeping

  bool Begin() { return calls.Begin(); }
  void End() { calls.End(); }

  // Runs `fn` on the link's thread (inline once the link has stopped).
  void OnLink(std::function<void()> fn) {
    // Shared rather than moved into the posted lambda: when Post refuses, the function must still
    // exist here to be run.
    auto shared = std::make_shared<std::function<void()>>(std::move(fn));
    if (!link.Post([shared] { (*shared)(); })) (*shared)();
  }

  // Returns a shared pointer, so the subscription stays valid for the caller even if Unlisten
  // erases it right after.
  std::shared_ptr<Sub> FindSub(ListenerId id) {
    std::lock_guard lock(mutex);
    auto it = subs.find(id);
    return it == subs.end() ? nullptr : it->second;
  }

  void Send(Value request, net::CallKind kind, std::chrono::milliseconds timeout, net::ReplyHandler done) {
    net::Call call(std::move(request), kind, timeout, std::move(done));
    call.owner = owner;
    link.Send(std::move(call));
  }

  // ------------------------------------------------ listeners

  void Post(const std::shared_ptr<Sub>& s, ValueEvent event) {
    // The flag is tested when the event runs, not when it is queued, so reports already waiting
    // are dropped after Unlisten. Capturing `s` keeps the callback alive until then.
    frames.Post([s, event = std::move(event)] {
      if (s->alive.load(std::memory_order_acquire) && s->callback) s->callback(event);
    });
  }

  // Ends the Begin made in Listen, at most once however many paths lead here: a report, a failure,
  // a lost connection, a cancel or Unlisten. Link thread only, as the flag is not atomic.
  void SettleFirst(Sub& s) {
    if (!s.first_counted) return;
    s.first_counted = false;
    End();
  }

  // Link thread: the listener gets `error` and is detached.
  void FailSub(const std::shared_ptr<Sub>& s, const std::string& error, bool tell_server) {
    log::Error("database: listener at " + Quoted(s->query.path) + ": " + error);
    {
      std::lock_guard lock(mutex);
      subs.erase(s->id);
    }
    // Out of the table, so nothing more reaches it; the error itself still
    // does unless the game detaches it first.
    if (s->alive) Post(s, ValueEvent{error, Snapshot()});
    SettleFirst(*s);
    // Needed when this side rejects a message, because the server still holds the subscription.
    // When the server refused or ended it, there is nothing to take back.
    if (tell_server) Send({{"op", "db.unsub"}, {"sub", s->id}}, net::CallKind::Once, options.call_timeout, {});
  }

  // Link thread: a plain listener gets the copy's root itself, which shares
  // every node with the copy (what a change leaves alone is not copied), when
  // it differs from the last report. `changed`: whether the changes applied
  // since that report changed the copy; unknown (a whole value), the copy is
  // compared with the report.
  void DeliverCopy(const std::shared_ptr<Sub>& s, std::optional<bool> changed = std::nullopt) {
    detail::Item now = s->copy.RootItem();
    const bool same = s->delivered && (changed ? !*changed : detail::Same(now, s->last_item));
    s->last_item = now;
    if (!same) {
      s->delivered = true;
      auto data = std::make_shared<detail::SnapshotData>();
      data->item = std::move(now);
      Post(s, ValueEvent{{}, Snapshot(LastKey(s->query.path), std::move(data))});
    }
    SettleFirst(*s);
  }

  // Link thread: a query's selection, when it differs from the last report.
  void Deliver(const std::shared_ptr<Sub>& s, std::shared_ptr<const Value> value,
               std::shared_ptr<const std::vector<std::string>> order) {
    // A query's order counts as part of its result: with {a: 1, b: 2} unchanged, going from [a, b]
    // to [b, a] is still reported. Before the first report nothing counts as the same, so an
    // absent node is reported too.
    const bool same = s->delivered && Same(value.get(), s->last_value.get()) &&
                      ((!order && !s->last_order) || (order && s->last_order && *order == *s->last_order));
    s->last_value = value;
    s->last_order = order;
    if (!same) {
      s->delivered = true;
      Post(s, ValueEvent{{}, Snapshot(LastKey(s->query.path), std::move(value), std::move(order))});
    }
    // The event is queued by now but may not have run, so Settle does not promise that the frame
    // thread has called the listener.
    SettleFirst(*s);
  }

  net::Call SubscribeCall(const std::shared_ptr<Sub>& s) {
    Value req = {{"op", "db.sub"}, {"sub", s->id}, {"path", s->query.path}};
    PutQuery(s->query, req);
    s->state = SubState::Pending;
    s->has_copy = false;
    std::weak_ptr<Impl> weak = shared_from_this();
    net::Call call(std::move(req), net::CallKind::Once, options.call_timeout, [weak, s](const net::Reply& r) {
      auto self = weak.lock();
      if (!self || !s->alive) return;
      if (r.ok) {
        if (s->state == SubState::Pending) s->state = SubState::Live;
        return;
      }
      if (r.code == net::kTimedOut || r.code == net::kConnectionLost) {
        // Subscribed again on the next connection; Settle stops waiting.
        s->state = SubState::NeedsSub;
        self->SettleFirst(*s);
        return;
      }
      if (r.code == net::kCancelled) return self->SettleFirst(*s);
      self->FailSub(s, r.error, false);
    });
    call.owner = owner;
    return call;
  }

  std::vector<net::Call> OnConnected() {
    std::vector<std::shared_ptr<Sub>> all;
    {
      std::lock_guard lock(mutex);
      for (auto& [id, s] : subs) all.push_back(s);
    }
    // Signed out: its turn comes with the next sign-in.
    const bool signed_in = !link.Token().empty();
    std::vector<net::Call> calls;
    for (auto& s : all) {
      if (!s->alive || s->state == SubState::Pending) continue;
      if (s->state == SubState::SignedOut && !signed_in) continue;
      calls.push_back(SubscribeCall(s));
    }
    return calls;
  }

  // Link thread: signed in again (a new token), the listeners the end of the
  // last session stopped are made again. Their first report comes only when
  // the value differs from the one they last had, as after a reconnect.
  void OnToken(const std::string& token) {
    if (token.empty()) return;
    std::vector<std::shared_ptr<Sub>> waiting;
    {
      std::lock_guard lock(mutex);
      for (auto& [id, s] : subs)
        if (s->state == SubState::SignedOut) waiting.push_back(s);
    }
    for (auto& s : waiting) {
      if (!s->alive) continue;
      log::Info("database: listener at " + Quoted(s->query.path) + ": made again after the sign-in");
      link.Send(SubscribeCall(s));
    }
  }

  void OnEvent(const Value& ev) {
    const std::string& name = ev.at("ev").get_ref<const std::string&>();
    if (name != "value" && name != "delta" && name != "cancel") return;
    auto sub = ev.find("sub");
    if (sub == ev.end() || !sub->is_number_unsigned()) {
      log::Error("database: the server sent a \"" + name + "\" event without a subscription");
      return;
    }
    auto s = FindSub(sub->get<ListenerId>());
    if (!s || !s->alive) return;  // detached meanwhile
    if (name == "cancel") {
      std::string why = "the server ended the listener";
      if (auto e = ev.find("error"); e != ev.end() && e->is_string()) why += ": " + e->get<std::string>();
      // The session that let it read ended (the account signed out or was
      // signed out): the listener waits for the next sign-in instead of
      // ending, as across a lost connection.
      if (auto c = ev.find("code"); c != ev.end() && *c == "unauthenticated") {
        log::Info("database: listener at " + Quoted(s->query.path) + " waits for a sign-in: " + why);
        s->state = SubState::SignedOut;
        s->has_copy = false;
        SettleFirst(*s);
        return;
      }
      return FailSub(s, why, false);
    }
    if (name == "value") return OnValue(s, ev);
    OnDelta(s, ev);
  }

  void OnValue(const std::shared_ptr<Sub>& s, const Value& ev) {
    auto v = ev.find("value");
    if (v == ev.end()) return FailSub(s, "malformed value from the server: no \"value\"", true);
    std::shared_ptr<const Value> value;
    if (std::string why = Accept(*v, &value); !why.empty())
      return FailSub(s, "malformed value from the server: " + why, true);
    std::shared_ptr<const std::vector<std::string>> order;
    if (s->query.IsQuery()) {
      auto o = ev.find("order");
      if (o == ev.end()) return FailSub(s, "malformed value from the server: no \"order\" for a query", true);
      if (std::string why = AcceptOrder(*o, value.get(), &order); !why.empty())
        return FailSub(s, "malformed value from the server: " + why, true);
      SelectByValue(s->query, &value, &order);
    }
    if (s->state == SubState::Pending) s->state = SubState::Live;
    s->has_copy = true;
    if (s->query.IsQuery()) return Deliver(s, std::move(value), std::move(order));
    s->copy = detail::Tree();
    if (value) s->copy.Exchange({}, *value);
    DeliverCopy(s);
  }

  void OnDelta(const std::shared_ptr<Sub>& s, const Value& ev) {
    if (s->query.IsQuery()) return FailSub(s, "malformed change from the server: a change to a query", true);
    if (!s->has_copy) return FailSub(s, "malformed change from the server: a change before the value", true);
    auto changes = ev.find("changes");
    if (changes == ev.end() || !changes->is_array())
      return FailSub(s, "malformed change from the server: no list of changes", true);
    // Every change is checked before any is applied.
    std::vector<WritePart> parts;
    for (const auto& c : *changes) {
      if (!c.is_object()) return FailSub(s, "malformed change from the server: a change that is not an object", true);
      auto p = c.find("path");
      auto v = c.find("value");
      if (p == c.end() || !p->is_string() || v == c.end())
        return FailSub(s, "malformed change from the server: a change without a path and a value", true);
      const std::string& rel = p->get_ref<const std::string&>();
      std::string why = CheckPath(rel);
      if (why.empty() && !v->is_null()) why = CheckValue(*v);
      if (why.empty() && SplitPath(s->query.path).size() + SplitPath(rel).size() > 64) why = "a path too deep";
      if (!why.empty()) return FailSub(s, "malformed change from the server: " + why, true);
      parts.push_back({SplitPath(rel), v->is_null() ? Value() : Normalized(*v)});
    }
    // Whether anything changed is known from the parts written, not from a
    // look at the whole node.
    bool changed = false;
    for (auto& part : parts) {
      const detail::Item old = s->copy.Exchange(part.path, std::move(part.value)).old;
      changed = changed || !detail::Same(old, s->copy.Get(part.path));
    }
    DeliverCopy(s, changed);
  }

  // ------------------------------------------------ replies

  static void SendWrite(const std::shared_ptr<Impl>& impl, const std::string& path, Value request,
                        std::string error, WriteCallback done);

  // Keeps a cancelled call apart from a failed one; every other error code, a timeout included, is
  // Failed.
  static Status StatusOf(const net::Reply& r) {
    if (r.ok) return Status::Succeeded;
    return r.code == net::kCancelled ? Status::Cancelled : Status::Failed;
  }
};

// The common end of Set and Update. A non-empty `error` means the write was refused and `request`
// is not sent, yet `done` still goes through the link, so callers get their answer the same way in
// both cases.
void NetworkDatabase::Impl::SendWrite(const std::shared_ptr<Impl>& impl, const std::string& path, Value request,
                                      std::string error, WriteCallback done) {
  std::weak_ptr<Impl> weak = impl;
  // Begun even for a refused write, so that Settle also waits for its completion. When Begin fails
  // there is nothing to end, hence the test of `open` below.
  const bool open = impl->Begin();
  if (!error.empty() || !open) {
    const Status status = open ? Status::Failed : Status::Cancelled;
    if (!open) error = "the database has shut down";
    impl->OnLink([weak, done, error, status, open] {
      if (done) done(WriteResult{status, error});
      // Ended after `done`, so the callback has returned before the write stops counting as in
      // flight.
      if (auto self = weak.lock(); self && open) self->End();
    });
    return;
  }
  impl->Send(std::move(request), net::CallKind::Write, impl->options.call_timeout,
             [weak, done, path](const net::Reply& r) {
               WriteResult out{StatusOf(r), r.error};
               // Cancelled writes are not logged, as Shutdown cancels whatever is left.
               if (!r.ok && r.code != net::kCancelled) log::Error("database: write to " + Quoted(path) + ": " + r.error);
               if (done) done(out);
               if (auto self = weak.lock()) self->End();
             });
}

// ------------------------------------------------------------------ NetworkDatabase

NetworkDatabase::NetworkDatabase(engine::FrameQueue& frames, net::ServerLink& link, NetworkDatabaseOptions options)
    : impl_(std::make_shared<Impl>(frames, link, options)) {
  std::weak_ptr<Impl> weak = impl_;
  link.AddConnectHook([weak]() -> std::vector<net::Call> {
    auto self = weak.lock();
    return self ? self->OnConnected() : std::vector<net::Call>{};
  });
  link.AddEventHandler([weak](const Value& ev) {
    if (auto self = weak.lock()) self->OnEvent(ev);
  });
  link.AddTokenHandler([weak](const std::string& token) {
    if (auto self = weak.lock()) self->OnToken(token);
  });
}

// A zero deadline skips the flush and goes straight to cancelling. Call Shutdown with a positive
// deadline first if pending writes should get the chance to be acknowledged.
NetworkDatabase::~NetworkDatabase() { Shutdown(std::chrono::milliseconds(0)); }

void NetworkDatabase::CheckReady(ReadyCallback done) {
  if (!impl_->Begin()) {
    impl_->OnLink([done] {
      if (done) done(ReadyResult{Readiness::Unavailable, "the database has shut down"});
    });
    return;
  }
  std::weak_ptr<Impl> weak = impl_;
  // Asked without the session: a saved session the server has ended (the
  // accounts hear of it at the same time) must not make the database look
  // unavailable for the run.
  net::Call call({{"op", "db.ready"}}, net::CallKind::Read, impl_->options.ready_wait,
                 [weak, done](const net::Reply& r) {
                   ReadyResult out;
                   if (r.ok) {
                     const auto& body = r.Body();
                     auto status = body.find("status");
                     auto detail = body.find("detail");
                     const bool available = status != body.end() && status->is_string() && *status == "available";
                     out.status = available ? Readiness::Available : Readiness::Unavailable;
                     out.detail = detail != body.end() && detail->is_string() ? detail->get<std::string>() : "";
                     if (!available && out.detail.empty()) out.detail = "the server's database is not available";
                   } else {
                     out.status = Readiness::Unavailable;
                     out.detail = r.error;
                   }
                   if (done) done(out);
                   if (auto self = weak.lock()) self->End();
                 });
  call.owner = impl_->owner;
  call.attach_token = false;
  impl_->link.Send(std::move(call));
}

bool NetworkDatabase::Settle(std::chrono::milliseconds deadline) {
  // Waiting here would block the very thread that has to complete the work, so the count could not
  // reach zero.
  if (impl_->link.OnLinkThread()) {
    log::Warning("database: Settle called from a completion; ignored");
    return false;
  }
  if (impl_->calls.WaitIdle(deadline)) return true;
  log::Warning("database: work still in flight after " + std::to_string(deadline.count()) + " ms");
  return false;
}

// The order matters: flush while calls are still accepted, close so no new work begins, empty the
// table, mark the listeners detached, then cancel. A later call finds the counter closed and
// returns at once.
void NetworkDatabase::Shutdown(std::chrono::milliseconds deadline) {
  if (impl_->calls.Closed()) return;
  if (deadline.count() > 0 && !impl_->link.Flush(deadline, impl_->owner))
    log::Warning("database: writes not acknowledged by the server after " + std::to_string(deadline.count()) + " ms");
  // Declared outside the locked block, so subscriptions released here, with the callbacks they
  // own, are destroyed after the mutex is free.
  std::map<ListenerId, std::shared_ptr<Impl::Sub>> subs;
  impl_->calls.Close();
  {
    std::lock_guard lock(impl_->mutex);
    subs.swap(impl_->subs);
  }
  // From here queued reports are dropped, and the reply handler of a subscribe call returns before
  // SettleFirst, so owed first reports are no longer ended one by one.
  for (auto& [id, s] : subs) s->alive = false;
  impl_->link.Cancel(impl_->owner);
  impl_->calls.Forget();
}

void NetworkDatabase::Read(const QuerySpec& query, ReadCallback done) {
  std::string error = CheckQuery(query);
  if (!error.empty()) log::Error("database: read of " + Quoted(query.path) + " refused: " + error);
  const bool open = impl_->Begin();
  if (!error.empty() || !open) {
    const Status status = open ? Status::Failed : Status::Cancelled;
    if (!open) error = "the database has shut down";
    std::weak_ptr<Impl> weak = impl_;
    impl_->OnLink([weak, done, error, status, open] {
      if (done) done(ReadResult{status, error, {}});
      if (auto self = weak.lock(); self && open) self->End();
    });
    return;
  }
  Value req = {{"op", "db.get"}, {"path", query.path}};
  PutQuery(query, req);
  std::weak_ptr<Impl> weak = impl_;
  impl_->Send(std::move(req), net::CallKind::Read, impl_->options.call_timeout, [weak, done, query](const net::Reply& r) {
    ReadResult out;
    out.status = Impl::StatusOf(r);
    if (!r.ok) {
      out.error = r.error;
    } else {
      const auto& body = r.Body();
      auto v = body.find("value");
      std::shared_ptr<const Value> value;
      std::shared_ptr<const std::vector<std::string>> order;
      std::string why = v == body.end() ? "no \"value\"" : Accept(*v, &value);
      if (why.empty() && query.IsQuery()) {
        auto o = body.find("order");
        why = o == body.end() ? "no \"order\" for a query" : AcceptOrder(*o, value.get(), &order);
        if (why.empty()) SelectByValue(query, &value, &order);
      }
      if (why.empty()) {
        out.snapshot = Snapshot(LastKey(query.path), std::move(value), std::move(order));
      } else {
        out.status = Status::Failed;
        out.error = "malformed reply from the server: " + why;
        log::Error("database: read of " + Quoted(query.path) + ": " + out.error);
      }
    }
    if (done) done(out);
    if (auto self = weak.lock()) self->End();
  });
}

void NetworkDatabase::Set(const std::string& path, Value value, WriteCallback done) {
  std::vector<WritePart> parts;
  std::string error = PrepareSet(path, std::move(value), &parts);
  Value req;
  if (error.empty()) {
    // Tests the prepared value, not the argument. Setting "a/b" to null sends db.remove with that
    // path and no value.
    if (parts.front().value.is_null()) {
      req = {{"op", "db.remove"}, {"path", path}};
    } else {
      req = {{"op", "db.set"}, {"path", path}, {"value", std::move(parts.front().value)}};
    }
  } else {
    log::Error("database: write to " + Quoted(path) + " refused: " + error);
  }
  Impl::SendWrite(impl_, path, std::move(req), std::move(error), std::move(done));
}

void NetworkDatabase::Update(const std::string& path, Value updates, WriteCallback done) {
  std::vector<WritePart> parts;
  // The parts serve the check alone; `updates` is passed without a move because the request below
  // sends it.
  std::string error = PrepareUpdate(path, updates, &parts);
  Value req;
  if (error.empty()) {
    // Sent as given (the server checks it again); only nulls are kept as
    // they are, since they remove.
    req = {{"op", "db.update"}, {"path", path}, {"updates", std::move(updates)}};
  } else {
    log::Error("database: update of " + Quoted(path) + " refused: " + error);
  }
  Impl::SendWrite(impl_, path, std::move(req), std::move(error), std::move(done));
}


// Returns an id even when the listener is refused; the reason then arrives as an error event on
// the frame thread.
ListenerId NetworkDatabase::Listen(const QuerySpec& query, ValueListener listener) {
  auto s = std::make_shared<Impl::Sub>();
  s->id = impl_->next_id++;
  s->query = query;
  s->callback = std::move(listener);
  std::string error = CheckQuery(query);
  if (!error.empty()) log::Error("database: listener at " + Quoted(query.path) + " refused: " + error);
  if (!impl_->Begin()) {
    error = "the database has shut down";
    // Begin failed, so there is no count to give back.
    s->first_counted = false;
  }
  if (!error.empty()) {
    // The subscription is not in the table at this point, so Unlisten with this id finds nothing
    // and the error event still arrives.
    impl_->Post(s, ValueEvent{error, Snapshot()});
    if (s->first_counted) impl_->End();
    return s->id;
  }
  {
    std::lock_guard lock(impl_->mutex);
    // Entered before the call is sent: a value could arrive on the link thread at once, and
    // OnEvent would drop it if the id were unknown.
    impl_->subs[s->id] = s;
  }
  impl_->link.Send(impl_->SubscribeCall(s));
  return s->id;
}

void NetworkDatabase::Unlisten(ListenerId id) {
  std::shared_ptr<Impl::Sub> s;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->subs.find(id);
    // An unknown id, one already removed or one detached by an error is ignored, and the server is
    // told nothing.
    if (it == impl_->subs.end()) return;
    s = it->second;
    impl_->subs.erase(it);
  }
  // Pairs with the acquire load in Post. Called on the frame thread, this means no further report;
  // from another thread, a callback already past the test may still be running.
  s->alive.store(false, std::memory_order_release);
  std::weak_ptr<Impl> weak = impl_;
  // `first_counted` belongs to the link thread, so a report still owed is settled there rather
  // than here.
  impl_->OnLink([weak, s] {
    if (auto self = weak.lock()) self->SettleFirst(*s);
  });
  impl_->Send({{"op", "db.unsub"}, {"sub", id}}, net::CallKind::Once, impl_->options.call_timeout, {});
}

std::string NetworkDatabase::NewPushKey() { return impl_->push.Next(impl_->link.ServerNow()); }

}  // namespace hf::db
