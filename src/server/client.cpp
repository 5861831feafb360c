#include "server/client.hpp"

#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/log.hpp"
#include "server/access_rules.hpp"
#include "server/moderation.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace hf::server {

using db::Value;

namespace {

// 9007199254740991: up to here a double holds every integer exactly, so a client that reads JSON
// numbers as doubles gets its ids back unchanged.
constexpr int64_t kMaxId = (int64_t{1} << 53) - 1;

// A request that cannot be read as the protocol says.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// With the replace handler, text that is not valid UTF-8 goes out with replacement characters; the
// default handler would throw instead.
std::string Dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

// Levels of {} and [] in a JSON text, counted without parsing it.
size_t NestingDepth(const std::string& text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so in "a\"{" the inner quote does not end the
      // string and the brace is not counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '{':
      case '[': deepest = std::max(deepest, ++depth); break;
      case '}':
      case ']':
        // Surplus closing brackets must not take the unsigned count below zero, where it would
        // wrap to a huge depth.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

// A plain value has depth 0, {} has 1 and {"a":{"b":1}} has 2. The recursion is bounded because
// Handle turns away deeply nested texts before parsing them.
int ValueDepth(const Value& v) {
  if (!v.is_object() && !v.is_array()) return 0;
  int deepest = 0;
  for (const auto& child : v) deepest = std::max(deepest, ValueDepth(child));
  return deepest + 1;
}

// Signed and unsigned numbers are compared in their own type, so a value above the int64_t range
// is not turned into a negative one. Zero and numbers written as fractions, such as 1.0, are
// refused.
bool IsCount(const Value& v, int64_t max) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() >= 1 && v.get<uint64_t>() <= static_cast<uint64_t>(max);
  if (v.is_number_integer()) return v.get<int64_t>() >= 1 && v.get<int64_t>() <= max;
  return false;
}

// The pointer leads into `msg` and lasts no longer than it. A field that is present but null gives
// a pointer to a null value, not nullptr.
const Value* Field(const Value& msg, const char* key) {
  auto it = msg.find(key);
  return it == msg.end() ? nullptr : &*it;
}

std::string Text(const Value& msg, const char* key) {
  const Value* v = Field(msg, key);
  if (!v) throw BadRequest(std::string("the field \"") + key + "\" is missing");
  if (!v->is_string()) throw BadRequest(std::string("the field \"") + key + "\" must be a text");
  return v->get<std::string>();
}

std::optional<std::string> OptionalText(const Value& msg, const char* key) {
  const Value* v = Field(msg, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw BadRequest(std::string("the field \"") + key + "\" must be a text");
  return v->get<std::string>();
}

uint64_t Number(const Value& msg, const char* key) {
  const Value* v = Field(msg, key);
  if (!v) throw BadRequest(std::string("the field \"") + key + "\" is missing");
  if (!IsCount(*v, kMaxId))
    throw BadRequest(std::string("the field \"") + key + "\" must be an integer from 1 to 2^53-1");
  // IsCount has ruled out negative and fractional numbers, so the conversion keeps the value.
  return v->get<uint64_t>();
}

Value UserJson(const auth::Account& a) { return Value{{"uid", a.user_id}, {"email", a.email}}; }

// An account operation that failed: the account service's own answers (a
// wrong password, an address in use, …) are auth_failed; a store that could
// not save or be asked (a full disk, an unreachable database) is the
// server's trouble, unavailable, as for a write.
Code AccountFailure(const std::string& error) {
  namespace t = auth::texts;
  for (const char* answer : {t::kBadEmail, t::kWeakPassword, t::kEmailInUse, t::kNoSuchUser, t::kWrongPassword,
                             t::kNobody, t::kOtherUser, t::kNotRecent}) {
    if (error == answer) return Code::AuthFailed;
  }
  return Code::Unavailable;
}

bool IsServerClock(const std::string& path) {
  const auto keys = db::SplitPath(path);
  return !keys.empty() && keys[0] == "TimeSetter";
}

}  // namespace

// A write whose group a shared store refused because this node had not heard
// its latest value is checked and saved again at most this often.
constexpr int kStaleTries = 5;

struct ClientHandler::Request {
  Value id;
  Value msg;
  std::string op;
  bool token_given = false;  // the request names its session's token
  bool recent_asked = false;  // the store was asked for the session's last sign-in
  bool retried = false;       // a write checked again after its node caught up
  int stale_tries = 0;        // times its group was refused for a tree behind the shared store
  std::string hash;          // the session the request runs under ("" when none)
  std::string uid;
};

ClientHandler::ClientHandler(Backend& backend, Transport& transport)
    : backend_(backend),
      transport_(&transport),
      requests_(backend.Options().limits.burst, backend.Now()),
      clock_writes_(backend.Options().limits.clock_writes, backend.Now()) {
  backend_.Register(this);
}

// The store and the backend both hold plain pointers to this handler, so both must let go of it
// before it is destroyed.
ClientHandler::~ClientHandler() {
  backend_.Store().UnsubscribeAll(this);
  backend_.Unregister(this);
}

void ClientHandler::Start() {
  const Limits& l = backend_.Options().limits;
  Send(Dump(Value{{"ev", "hello"},
                     {"protocol", kProtocolVersion},
                     {"server", backend_.Options().server_name + " " + HARFIYEN_VERSION},
                     {"time", backend_.Now()},
                     {"limits",
                      {{"message", l.message},
                       {"depth", l.depth},
                       {"key", 768},
                       {"path", l.path_keys},
                       {"rate", l.rate},
                       {"burst", l.burst},
                       {"subs", l.subscriptions},
                       {"pending", l.pending}}}}));
}

void ClientHandler::Deliver(Message message) {
  if (transport_ && !closed_) transport_->Send(std::move(message));
}

// busy_ is left alone: an operation under way still ends in its callback, which then finds the
// queue empty and no transport to send to.
void ClientHandler::OnClosed() {
  closed_ = true;
  transport_ = nullptr;
  pending_.clear();
  backend_.Store().UnsubscribeAll(this);
}

void ClientHandler::Stop() {
  stopping_ = true;
  // Closes at once only when nothing is waiting; otherwise ProcessNext closes the connection after
  // the last answer has gone out.
  if (!busy_ && pending_.empty() && transport_ && !closed_) transport_->Close(1001, "the server is stopping");
}

void ClientHandler::AccountGone(const std::string& uid) {
  if (session_uid_ == uid) EndSession();
}

void ClientHandler::SessionEnded(const std::string& token_hash) {
  if (!session_hash_.empty() && session_hash_ == token_hash) EndSession();
}

void ClientHandler::EndSession() {
  const std::string uid = session_uid_;
  session_hash_.clear();
  session_uid_.clear();
  Send(Dump(Value{{"ev", "session"}, {"state", "revoked"}, {"uid", uid}}));
  // What the connection could read only signed in stops coming.
  const Caller nobody{"", TodayAnywhere(backend_.Now())};
  for (auto it = sub_paths_.begin(); it != sub_paths_.end();) {
    if (CheckRead(nobody, db::SplitPath(it->second)).allowed) {
      ++it;
      continue;
    }
    backend_.Store().Unsubscribe(this, it->first);
    Send(Dump(Value{{"ev", "cancel"},
                       {"sub", it->first},
                       {"code", std::string(CodeName(Code::Unauthenticated))},
                       {"error", "the session ended"}}));
    it = sub_paths_.erase(it);
  }
}

bool ClientHandler::TakeToken() {
  const Limits& l = backend_.Options().limits;
  if (requests_.Take(l.burst, l.rate, backend_.Now())) {
    refused_in_a_row_ = 0;
    return true;
  }
  ++refused_in_a_row_;
  return false;
}

void ClientHandler::OnMessage(std::string text, bool binary) {
  if (closed_ || !transport_) return;
  const Limits& l = backend_.Options().limits;
  if (pending_.size() >= l.pending) {
    log::Warning("server: a client left too many requests unanswered; closing it");
    backend_.Metrics().Dropped(Drop::TooManyRequests);
    transport_->Close(1008, "too many requests waiting");
    return;
  }
  Incoming in{std::move(text), binary, !TakeToken()};
  if (in.rate_limited && refused_in_a_row_ >= l.refused_in_a_row) {
    log::Warning("server: a client kept past the request rate; closing it");
    backend_.Metrics().Dropped(Drop::TooManyRequests);
    transport_->Close(1008, "too many requests");
    return;
  }
  pending_.push_back(std::move(in));
  ProcessNext();
}

void ClientHandler::ProcessNext() {
  // A handler that starts work elsewhere sets busy_, which ends the loop; its callback calls
  // ProcessNext again. One that answers at once lets the loop go on to the next message.
  while (!busy_ && !pending_.empty() && !closed_) {
    Incoming in = std::move(pending_.front());
    pending_.pop_front();
    try {
      Handle(in);
    } catch (const std::exception& e) {
      // Handle answers every request itself; this is the last line.
      log::Error(std::string("server: a request failed: ") + e.what());
      Fail(nullptr, Code::Internal, "the server could not handle the request");
    }
  }
  if (stopping_ && !busy_ && pending_.empty() && transport_ && !closed_)
    transport_->Close(1001, "the server is stopping");
}

void ClientHandler::Finished() {
  busy_ = false;
  ProcessNext();
}

void ClientHandler::Reply(const Value& id, Value fields) {
  Value out = Value::object();
  out["id"] = id;
  out["ok"] = true;
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = std::move(*it);
  Send(Dump(out));
}

void ClientHandler::Fail(const Value& id, Code code, const std::string& error) {
  backend_.Metrics().refusals[static_cast<size_t>(code)].Add();
  Send(Dump(Value{{"id", id}, {"ok", false}, {"code", std::string(CodeName(code))}, {"error", error}}));
}

// The checks run from the cheapest to the dearest. Until the id has been read, a failure is
// answered with a null id, since there is nothing to match it to.
void ClientHandler::Handle(const Incoming& in) {
  const Limits& l = backend_.Options().limits;
  if (in.binary) return Fail(nullptr, Code::BadRequest, "binary frames are not part of the protocol");
  // The parser is never handed a text nested much deeper than any request.
  if (NestingDepth(in.text) > 4 * static_cast<size_t>(l.depth))
    return Fail(nullptr, Code::TooLarge, "the message is nested too deeply");
  Request r;
  try {
    // With exceptions off, a syntax error gives a discarded value. The catch turns anything else
    // that is thrown into the same, so one test below covers both.
    r.msg = Value::parse(in.text, nullptr, /*allow_exceptions=*/false);
  } catch (const std::exception&) {
    r.msg = Value::value_t::discarded;
  }
  if (r.msg.is_discarded()) return Fail(nullptr, Code::BadRequest, "the message is not JSON");
  if (!r.msg.is_object()) return Fail(nullptr, Code::BadRequest, "the message is not a JSON object");
  const Value* id = Field(r.msg, "id");
  if (!id || !IsCount(*id, kMaxId)) return Fail(nullptr, Code::BadRequest, "the request has no valid \"id\"");
  r.id = *id;
  if (in.rate_limited) return Fail(r.id, Code::RateLimited, "too many requests; slow down");
  if (stopping_) return Fail(r.id, Code::Unavailable, "the server is stopping");
  try {
    r.op = Text(r.msg, "op");
    if (auto token = OptionalText(r.msg, "token")) {
      r.token_given = true;
      // Sessions are keyed by the hash, here and in the store, so the token itself is not needed
      // to find one.
      r.hash = HashToken(*token);
    }
  } catch (const BadRequest& e) {
    return Fail(r.id, Code::BadRequest, e.what());
  }
  // A session this node has not seen yet may be another node's: the shared
  // store says, and the request waits for it.
  const std::string session = r.token_given ? r.hash : session_hash_;
  if (!session.empty() && backend_.NeedsLookUp(session)) {
    busy_ = true;
    auto self = shared_from_this();
    backend_.LookUpSession(session, [self, r = std::move(r)](bool failed) mutable {
      self->busy_ = false;  // Run may make it busy again, with an operation of its own
      if (self->closed_) return;
      if (failed) {
        self->Fail(r.id, Code::Unavailable, "the server could not reach the account store; try again");
      } else {
        try {
          self->Run(r);
        } catch (const std::exception& e) {
          log::Error(std::string("server: a request failed: ") + e.what());
          self->Fail(nullptr, Code::Internal, "the server could not handle the request");
        }
      }
      // If Run started work of its own, that work's callback goes on with the queue; calling
      // ProcessNext here as well is needed only when it did not.
      if (!self->busy_) self->ProcessNext();
    });
    return;
  }
  Run(r);
}

void ClientHandler::Run(Request& r) {
  try {
    // The session the request runs under.
    if (r.token_given) {
      const SessionInfo* s = backend_.UseSession(r.hash);
      if (!s) {
        if (r.op == "account.resume") backend_.Metrics().SignInFailed(SignIn::Token);
        return Fail(r.id, Code::TokenRefused, "the session token is unknown, expired or revoked");
      }
      r.uid = s->uid;
    } else if (!session_hash_.empty()) {
      const SessionInfo* s = backend_.UseSession(session_hash_);
      if (s) {
        r.hash = session_hash_;
        r.uid = s->uid;
      } else {
        session_hash_.clear();
        session_uid_.clear();
      }
    }
    Dispatch(r);
  } catch (const BadRequest& e) {
    Fail(r.id, Code::BadRequest, e.what());
  }
}

void ClientHandler::Dispatch(Request& r) {
  const std::string& op = r.op;
  backend_.Metrics().Requested(op);
  if (op == "db.get") return DbGet(r);
  if (op == "db.set" || op == "db.update" || op == "db.remove") return DbWrite(r, op);
  if (op == "db.sub") return DbSub(r);
  if (op == "db.unsub") {
    const uint64_t sub = Number(r.msg, "sub");
    backend_.Store().Unsubscribe(this, sub);
    sub_paths_.erase(sub);
    return Reply(r.id, {});
  }
  if (op == "db.ready")
    return Reply(r.id, {{"status", "available"}, {"detail", backend_.Options().server_name}});
  if (op == "ping") return Reply(r.id, {{"time", backend_.Now()}});
  if (op == "account.create") return AccountCreateOrSignIn(r, true);
  if (op == "account.signIn") return AccountCreateOrSignIn(r, false);
  if (op == "account.resume") return AccountResume(r);
  if (op == "account.signOut") return AccountSignOut(r);
  if (op == "account.reauth") return AccountReauth(r);
  if (op == "account.changeEmail") return AccountChange(r, true);
  if (op == "account.changePassword") return AccountChange(r, false);
  if (op == "account.delete") return AccountDelete(r);
  Fail(r.id, Code::UnknownOp, "unknown operation \"" + op.substr(0, 64) + "\"");
}

// ------------------------------------------------------------ database

namespace {

// The query of a db.get or db.sub; `error` tells what is wrong with it.
struct QueryCheck {
  Query spec;
  // Has a meaning only when `error` is not empty.
  Code code = Code::Internal;
  std::string error;
};

QueryCheck ReadQuery(const Value& msg, const Limits& l) {
  QueryCheck q;
  db::QuerySpec& spec = q.spec.spec;
  spec.path = Text(msg, "path");
  spec.order_by = OptionalText(msg, "orderBy");
  // A limit past what any node holds selects all of it; 0 or less is refused.
  auto limit = [&msg](const char* field) -> std::optional<uint64_t> {
    const Value* n = Field(msg, field);
    if (!n) return std::nullopt;
    if (!n->is_number_integer()) throw BadRequest(std::string("the field \"") + field + "\" must be an integer");
    if (n->is_number_unsigned() || n->get<int64_t>() > 0) return n->get<uint64_t>();
    return 0;  // refused by the check below
  };
  if (auto n = limit("limitToLast")) spec.limit_to_last = static_cast<size_t>(*n);
  q.spec.limit_to_first = limit("limitToFirst");
  if (const Value* e = Field(msg, "equalTo")) q.spec.equal_to = *e;
  if (db::SplitPath(spec.path).size() > l.path_keys ||
      (spec.order_by && db::SplitPath(*spec.order_by).size() > l.path_keys)) {
    q.code = Code::TooLarge;
    q.error = "the path has more than " + std::to_string(l.path_keys) + " keys";
    return q;
  }
  q.error = CheckSelection(q.spec);
  if (!q.error.empty()) q.code = Code::Invalid;
  return q;
}

}  // namespace

void ClientHandler::DbGet(Request& r) {
  QueryCheck q = ReadQuery(r.msg, backend_.Options().limits);
  if (!q.error.empty()) return Fail(r.id, q.code, q.error);
  const Verdict v = CheckRead(Caller{r.uid, TodayAnywhere(backend_.Now())}, db::SplitPath(q.spec.spec.path));
  if (!v.allowed) return Fail(r.id, v.needs_sign_in && r.uid.empty() ? Code::Unauthenticated : Code::PermissionDenied, v.why);
  if (!q.spec.IsQuery()) {
    // A large node's text is shared by every read until it changes.
    const Message text = backend_.Store().ValueText(q.spec.spec.path);
    std::string out = "{\"id\":";
    out += Dump(r.id);
    out += ",\"ok\":true,\"value\":";
    out += *text;
    out += '}';
    return Send(std::move(out));
  }
  TreeStore::Result res = backend_.Store().Read(q.spec);
  Value fields = {{"value", std::move(res.value)}};
  if (res.order) fields["order"] = *res.order;
  Reply(r.id, std::move(fields));
}

void ClientHandler::DbSub(Request& r) {
  const Limits& l = backend_.Options().limits;
  const uint64_t sub = Number(r.msg, "sub");
  QueryCheck q = ReadQuery(r.msg, l);
  if (!q.error.empty()) return Fail(r.id, q.code, q.error);
  const Verdict v = CheckRead(Caller{r.uid, TodayAnywhere(backend_.Now())}, db::SplitPath(q.spec.spec.path));
  if (!v.allowed) return Fail(r.id, v.needs_sign_in && r.uid.empty() ? Code::Unauthenticated : Code::PermissionDenied, v.why);
  TreeStore& store = backend_.Store();
  // Replacing a live subscription of the same number does not count twice.
  store.Unsubscribe(this, sub);
  sub_paths_.erase(sub);
  if (store.SubscriptionCount(this) >= l.subscriptions)
    return Fail(r.id, Code::TooManySubscriptions,
                "more than " + std::to_string(l.subscriptions) + " subscriptions on one connection");
  // Every write below an ordered subscription's node may run its query
  // again: only so many per connection, and so many different ones in all.
  if (q.spec.IsQuery()) {
    if (store.OrderedSubscriptionCount(this) >= l.ordered_subscriptions)
      return Fail(r.id, Code::TooManySubscriptions,
                  "more than " + std::to_string(l.ordered_subscriptions) + " ordered subscriptions on one connection");
    if (!store.HasOrderedQuery(q.spec) && store.OrderedQueryCount() >= l.ordered_queries)
      return Fail(r.id, Code::TooManySubscriptions,
                  "the server already holds " + std::to_string(l.ordered_queries) +
                      " different ordered subscriptions; subscribe to one of them or to the node");
  }
  Reply(r.id, {});
  sub_paths_[sub] = q.spec.spec.path;
  store.Subscribe(this, sub, q.spec);
}

void ClientHandler::DbWrite(Request& r, const std::string& op) {
  const auto began = std::chrono::steady_clock::now();
  const size_t kind = RequestKind(op);
  // Acknowledged: counted, with the time until its listeners had it queued.
  auto written = [began, kind](ServerMetrics& m) {
    m.writes[kind].Add();
    m.write_to_listener.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  };
  const Limits& l = backend_.Options().limits;
  const std::string path = Text(r.msg, "path");
  std::vector<db::WritePart> parts;
  std::string error;
  // Too many keys is a limit of this server (too_large), checked first.
  auto too_long = [&](size_t keys) { return keys > l.path_keys; };
  const size_t base_keys = db::SplitPath(path).size();
  bool long_path = too_long(base_keys);
  if (const Value* u = Field(r.msg, "updates"); op == "db.update" && u && u->is_object()) {
    for (auto it = u->begin(); it != u->end() && !long_path; ++it) long_path = too_long(base_keys + db::SplitPath(it.key()).size());
  }
  if (long_path) return Fail(r.id, Code::TooLarge, "the path has more than " + std::to_string(l.path_keys) + " keys");
  // Anybody may write the server clock, signed in or not: not often.
  if (IsServerClock(path) && !r.retried &&
      !clock_writes_.Take(l.clock_writes, 1000.0 / std::max<int64_t>(1, l.clock_write_interval_ms), backend_.Now()))
    return Fail(r.id, Code::RateLimited,
                "the server clock is written at most once every " + std::to_string(l.clock_write_interval_ms / 1000) +
                    " seconds; slow down");
  if (op == "db.set" || op == "db.update") {
    const char* key = op == "db.set" ? "value" : "updates";
    const Value* value = Field(r.msg, key);
    if (!value) throw BadRequest(std::string("the field \"") + key + "\" is missing");
    if (op == "db.update" && !value->is_object()) throw BadRequest("the field \"updates\" must be an object");
    // An update's values sit one level below the updates object.
    if (ValueDepth(*value) > l.depth + (op == "db.update" ? 1 : 0))
      return Fail(r.id, Code::TooLarge, "the value is nested more than " + std::to_string(l.depth) + " levels deep");
    error = op == "db.set" ? db::PrepareSet(path, *value, &parts) : db::PrepareUpdate(path, *value, &parts);
  } else {
    error = db::PrepareSet(path, nullptr, &parts);
  }
  if (!error.empty()) return Fail(r.id, Code::Invalid, error);
  for (const auto& p : parts) {
    if (LeafDepth(p.path.size(), p.value) > l.path_keys)
      return Fail(r.id, Code::TooLarge,
                  "the write reaches more than " + std::to_string(l.path_keys) + " keys below the root");
  }

  const int64_t now = backend_.Now();
  std::vector<bool> placeholder;
  // A shared store gives the timestamps itself, in the write's transaction.
  std::vector<std::vector<db::detail::Path>> stamps;
  for (auto& p : parts) {
    placeholder.push_back(db::IsServerTimestamp(p.value));
    stamps.push_back(FindStamps(p.value));
    db::ResolveTimestamps(p.value, now);
  }
  std::vector<RoomOwnerChange> owners;
  const WriteContext context{backend_.Store().Tree(),
                             [this](const std::string& id) { return backend_.RoomOwner(id); },
                             backend_.Options().bot_names};
  Verdict v = CheckWrite(Caller{r.uid, TodayAnywhere(now)}, parts, placeholder, context, &owners);
  // Refused by a tree behind the shared store (another node's write not
  // heard yet, e.g. just after a client moved here): checked again on the
  // tree as the store has it.
  if (!v.allowed && backend_.CatchUp()) {
    owners.clear();
    v = CheckWrite(Caller{r.uid, TodayAnywhere(now)}, parts, placeholder, context, &owners);
  }
  if (!v.allowed) return Fail(r.id, v.needs_sign_in && r.uid.empty() ? Code::Unauthenticated : Code::PermissionDenied, v.why);
  // A record's size and an account's write volume are bounded.
  const WriteQuotas::Verdict quota = backend_.Quotas().Check(backend_.Store().Tree(), parts, r.retried ? "" : r.uid, now);
  if (!quota.error.empty()) return Fail(r.id, quota.code, quota.error);
  // Compared with what the shared store holds where the check read the tree
  // (the server's own records of rooms follow from what it read).
  std::vector<bool> compare;
  for (const auto& p : parts) compare.push_back(CheckReadsTree(p.path));
  compare.resize(parts.size() + owners.size(), true);
  for (const auto& o : owners) {
    if (o.guest)
      parts.push_back({{kServerRoot, kRoomGuestsKey, o.room}, o.guest_record});
    else
      parts.push_back({{kServerRoot, kRoomOwnersKey, o.room}, o.owner.empty() ? Value() : Value(o.owner)});
  }
  TreeStore& store = backend_.Store();
  if (store.CommitsInGroups()) {
    // Acknowledged once its group is durable; the connection's next request
    // waits for it, so its replies and reads stay in order.
    busy_ = true;
    auto self = shared_from_this();
    store.Write(std::move(parts), std::move(stamps), std::move(compare), [self, r, op, path, written](const std::string& why) {
      if (why.empty()) {
        written(self->backend_.Metrics());
        self->Reply(r.id, {});
      } else if (self->backend_.Store().StaleWrite() && r.stale_tries < kStaleTries) {
        // Checked on a tree behind the shared store (this write, or one
        // before it in its group): again, on the store's. Under writes of
        // other nodes to the same records this may take a few rounds.
        self->backend_.CatchUp();
        Request again = r;
        again.retried = true;
        ++again.stale_tries;
        self->busy_ = false;
        self->DbWrite(again, op);
        if (self->busy_) return;  // on its way again
      } else {
        log::Error("server: a write to \"" + path + "\" could not be saved: " + why);
        self->Fail(r.id, Code::Unavailable, "the server could not save the change");
      }
      self->Finished();
    });
    // The tree holds it from now on (taken back if its commit fails).
    backend_.Quotas().Saved(quota, now);
    return;
  }
  error = store.Write(std::move(parts), std::move(stamps), std::move(compare));
  if (!error.empty() && backend_.Store().StaleWrite() && !r.retried) {
    // The check ran on a tree behind the store: once more, on the store's.
    backend_.CatchUp();
    r.retried = true;
    return DbWrite(r, op);
  }
  if (!error.empty()) {
    log::Error("server: a write to \"" + path + "\" could not be saved: " + error);
    return Fail(r.id, Code::Unavailable, "the server could not save the change");
  }
  backend_.Quotas().Saved(quota, now);
  written(backend_.Metrics());
  Reply(r.id, {});
}

// ------------------------------------------------------------ accounts

void ClientHandler::SignInWith(const std::string& token_hash) {
  const std::string previous = session_hash_;
  session_hash_ = token_hash;
  const SessionInfo* s = backend_.UseSession(token_hash);
  session_uid_ = s ? s->uid : std::string();
  if (!previous.empty() && previous != token_hash) backend_.RevokeSession(previous);
}

void ClientHandler::RefuseSignIn(const Value& id, int64_t wait_ms) {
  backend_.Metrics().refusals[static_cast<size_t>(Code::RateLimited)].Add();
  const int64_t seconds = (wait_ms + 999) / 1000;
  Send(Dump(Value{{"id", id},
                  {"ok", false},
                  {"code", std::string(CodeName(Code::RateLimited))},
                  {"error", "Too many unsuccessful sign-in attempts. Try again in " + std::to_string(seconds) +
                                (seconds == 1 ? " second." : " seconds.")},
                  {"retryAfter", wait_ms}}));
}

void ClientHandler::AccountCreateOrSignIn(Request& r, bool create) {
  std::string email = Text(r.msg, "email");
  std::string password = Text(r.msg, "password");
  const int64_t now = backend_.Now();
  // Failed sign-ins hold up the next try of their address and account.
  const std::string address = transport_ ? transport_->PeerAddress() : std::string();
  const std::string account = create ? std::string() : auth::LowerAscii(email);
  FailedSignIns& guard = backend_.SignIns();
  if (const int64_t wait = guard.Wait(address, account, now); wait > 0 && !create) return RefuseSignIn(r.id, wait);
  const bool throttled = guard.UnderThrottle(address, account, now);
  guard.Started(address, account);
  busy_ = true;
  auto self = shared_from_this();
  auto counted = [self, address, account](const auth::StoreResult& res) {
    FailedSignIns& guard = self->backend_.SignIns();
    guard.Ended(address, account);
    if (account.empty()) return;
    if (res.ok()) {
      guard.Succeeded(account);
    } else if (res.error == auth::texts::kWrongPassword) {
      guard.Failed(address, account, self->backend_.Now());
    } else if (res.error == auth::texts::kNoSuchUser) {
      guard.Failed(address, "", self->backend_.Now());
    }
  };
  backend_.RunHash(throttled, [self, create, email = std::move(email), password = std::move(password), now,
                               id = r.id, counted]() mutable {
    Accounts& accounts = self->backend_.Accounts();
    std::string token = NewSessionToken();
    std::string hash = HashToken(token);
    auth::StoreResult res = create ? accounts.Create(std::move(email), std::move(password), now, hash)
                                   : accounts.SignIn(std::move(email), std::move(password), hash, now);
    self->backend_.RunOnMain([self, res, token, hash, now, id, counted, create] {
      counted(res);
      ServerMetrics& m = self->backend_.Metrics();
      if (res.ok()) {
        m.SignedIn(create ? SignIn::NewAccount : SignIn::Password);
      } else if (!create && (res.error == auth::texts::kWrongPassword || res.error == auth::texts::kNoSuchUser)) {
        m.SignInFailed(SignIn::Password);
      }
      // The right password of a suspended account: the session the store
      // just made goes again, and the sign-in is refused.
      if (res.ok() && IsSuspended(self->backend_.Store().Tree(), res.account.user_id)) {
        if (self->backend_.Accounts().Shared())
          self->backend_.RevokeSession(hash);
        else if (!self->backend_.Accounts().EraseSession(hash))
          log::Error("server: a suspended account's session could not be erased: " + self->backend_.Accounts().SaveError());
        self->Fail(id, Code::AuthFailed, kSuspendedText);
        return self->Finished();
      }
      if (res.ok()) {
        self->backend_.AddSession(hash, res.account.user_id, now);
        self->SignInWith(hash);
        self->Reply(id, {{"user", UserJson(res.account)}, {"token", token}});
      } else {
        self->Fail(id, AccountFailure(res.error), res.error);
      }
      self->Finished();
    });
  });
}

void ClientHandler::AccountResume(Request& r) {
  const std::string token = Text(r.msg, "token");
  const std::string hash = HashToken(token);
  const SessionInfo* s = backend_.UseSession(hash);
  if (s && IsSuspended(backend_.Store().Tree(), s->uid)) {
    backend_.RevokeSession(hash);
    return Fail(r.id, Code::TokenRefused, kSuspendedText);
  }
  if (!backend_.Accounts().Shared()) {
    std::optional<auth::Account> account;
    if (s) account = backend_.Accounts().Find(s->uid);
    if (!account) {
      if (s) backend_.RevokeSession(hash);
      backend_.Metrics().SignInFailed(SignIn::Token);
      return Fail(r.id, Code::TokenRefused, "the session token is unknown, expired or revoked");
    }
    SignInWith(hash);
    backend_.Metrics().SignedIn(SignIn::Token);
    return Reply(r.id, {{"user", UserJson(*account)}});
  }
  // Shared: the account as the store holds it now (another node may have
  // changed its e-mail), read on a worker.
  if (!s) {
    backend_.Metrics().SignInFailed(SignIn::Token);
    return Fail(r.id, Code::TokenRefused, "the session token is unknown, expired or revoked");
  }
  busy_ = true;
  auto self = shared_from_this();
  backend_.RunOnStore([self, hash, uid = s->uid, id = r.id] {
    bool failed = false;
    std::optional<auth::Account> account = self->backend_.Accounts().Find(uid, &failed);
    self->backend_.RunOnMain([self, hash, account, failed, id] {
      if (failed) {
        self->Fail(id, Code::Unavailable, "the server could not reach the account store; try again");
      } else if (!account || !self->backend_.UseSession(hash)) {
        if (!account) self->backend_.RevokeSession(hash);
        self->backend_.Metrics().SignInFailed(SignIn::Token);
        self->Fail(id, Code::TokenRefused, "the session token is unknown, expired or revoked");
      } else {
        self->backend_.Metrics().SignedIn(SignIn::Token);
        self->SignInWith(hash);
        self->Reply(id, {{"user", UserJson(*account)}});
      }
      self->Finished();
    });
  });
}

void ClientHandler::AccountSignOut(Request& r) {
  // Signing out with no session is answered as a success, so a client may repeat it.
  if (r.hash.empty()) return Reply(r.id, {});
  // Cleared at once, before the store answers. When the request named another session's token, the
  // connection keeps its own.
  if (r.hash == session_hash_) {
    session_hash_.clear();
    session_uid_.clear();
  }
  // Answered once the store has it: a node asked next refuses the token.
  busy_ = true;
  auto self = shared_from_this();
  backend_.RevokeSession(r.hash, [self, id = r.id] {
    self->Reply(id, {});
    self->Finished();
  });
}

void ClientHandler::AccountReauth(Request& r) {
  std::string email = Text(r.msg, "email");
  std::string password = Text(r.msg, "password");
  if (r.hash.empty()) return Fail(r.id, Code::Unauthenticated, auth::texts::kNobody);
  const int64_t now = backend_.Now();
  // Guessing the password under a stolen session counts as at a sign-in.
  const std::string address = transport_ ? transport_->PeerAddress() : std::string();
  const std::string account = auth::LowerAscii(email);
  FailedSignIns& guard = backend_.SignIns();
  if (const int64_t wait = guard.Wait(address, account, now); wait > 0) return RefuseSignIn(r.id, wait);
  const bool throttled = guard.UnderThrottle(address, account, now);
  guard.Started(address, account);
  busy_ = true;
  auto self = shared_from_this();
  const bool shared = backend_.Accounts().Shared();
  backend_.RunHash(throttled, [self, uid = r.uid, hash = r.hash, email = std::move(email),
                               password = std::move(password), id = r.id, shared, now, address, account]() mutable {
    Accounts& accounts = self->backend_.Accounts();
    auth::StoreResult res = accounts.CheckCredential(uid, std::move(email), std::move(password));
    // Shared: the new sign-in time is saved here, off the network thread.
    const bool saved = shared && res.ok() && accounts.PutSession({uid, hash, now, now});
    self->backend_.RunOnMain([self, res, hash, id, shared, saved, now, address, account] {
      FailedSignIns& guard = self->backend_.SignIns();
      guard.Ended(address, account);
      if (res.ok()) {
        guard.Succeeded(account);
      } else if (res.error == auth::texts::kWrongPassword) {
        guard.Failed(address, account, self->backend_.Now());
      }
      const bool renewed =
          res.ok() && (shared ? saved && self->backend_.SignedInAgain(hash, now) : self->backend_.RenewSignIn(hash));
      if (res.ok() && !renewed) {
        self->Fail(id, Code::Unavailable, self->backend_.Accounts().SaveError());
      } else if (res.ok()) {
        self->Reply(id, {{"user", UserJson(res.account)}});
      } else {
        self->Fail(id, AccountFailure(res.error), res.error);
      }
      self->Finished();
    });
  });
}

// False means the sign-in is recent and the caller goes on. True means the request was answered or
// has moved into a callback that calls `again`, so the caller must return without touching r.
bool ClientHandler::NotRecent(Request& r, std::function<void(ClientHandler&, Request&)> again) {
  if (backend_.IsRecent(r.hash)) return false;
  // The store is asked at most once for a request; when `again` comes back here with recent_asked
  // set, an old sign-in is refused.
  if (!backend_.Accounts().Shared() || r.recent_asked) {
    Fail(r.id, Code::AuthFailed, auth::texts::kNotRecent);
    return true;
  }
  // The sign-in may have been renewed through another node: the store says.
  r.recent_asked = true;
  busy_ = true;
  auto self = shared_from_this();
  const std::string hash = r.hash;  // before r moves into the callback
  backend_.RefreshSignIn(hash, [self, r = std::move(r), again = std::move(again)]() mutable {
    self->busy_ = false;
    if (self->closed_) return;
    try {
      again(*self, r);
    } catch (const std::exception& e) {
      log::Error(std::string("server: a request failed: ") + e.what());
      self->Fail(nullptr, Code::Internal, "the server could not handle the request");
    }
    // If `again` started work on a worker, that work's callback ends with Finished and continues
    // the queue.
    if (!self->busy_) self->ProcessNext();
  });
  return true;
}

void ClientHandler::AccountChange(Request& r, bool email) {
  std::string text = Text(r.msg, email ? "email" : "password");
  if (r.hash.empty()) return Fail(r.id, Code::Unauthenticated, auth::texts::kNobody);
  if (NotRecent(r, [email](ClientHandler& c, Request& again) { c.AccountChange(again, email); })) return;
  busy_ = true;
  auto self = shared_from_this();
  backend_.RunOnWorker([self, email, uid = r.uid, hash = r.hash, text = std::move(text), id = r.id]() mutable {
    Accounts& accounts = self->backend_.Accounts();
    // Every other session of the account ends with the change.
    auth::StoreResult res = email ? accounts.ChangeEmail(uid, std::move(text), hash)
                                  : accounts.ChangePassword(uid, std::move(text), hash);
    self->backend_.RunOnMain([self, res, uid, hash, id] {
      if (res.ok()) {
        self->backend_.EndOtherSessions(uid, hash);
        self->Reply(id, {{"user", UserJson(res.account)}});
      } else {
        self->Fail(id, AccountFailure(res.error), res.error);
      }
      self->Finished();
    });
  });
}

void ClientHandler::AccountDelete(Request& r) {
  if (r.hash.empty()) return Fail(r.id, Code::Unauthenticated, auth::texts::kNobody);
  if (NotRecent(r, [](ClientHandler& c, Request& again) { c.AccountDelete(again); })) return;
  busy_ = true;
  auto self = shared_from_this();
  backend_.RunOnStore([self, uid = r.uid, id = r.id] {
    auth::StoreResult res = self->backend_.Accounts().Erase(uid);
    self->backend_.RunOnMain([self, res, uid, id] {
      if (res.ok()) {
        self->backend_.AccountDeleted(uid, self.get());
        if (self->session_uid_ == uid) {
          self->session_hash_.clear();
          self->session_uid_.clear();
        }
        self->Reply(id, {});
      } else {
        self->Fail(id, AccountFailure(res.error), res.error);
      }
      self->Finished();
    });
  });
}

}  // namespace hf::server
