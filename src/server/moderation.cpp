#include "server/moderation.hpp"

#include "platform/database/tree.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/log.hpp"
#include "platform/text/unicode.hpp"
#include "server/access_rules.hpp"
#include "server/backend.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>

namespace hf::server {

using db::Value;
using Status = ModerationOutcome::Status;

namespace {

// Names are compared as a Turkish speaker reads them ("IŞIK" is "ışık").
constexpr const char* kNameLocale = "tr";
constexpr size_t kMaxOperatorName = 64;
constexpr size_t kMaxReasonBytes = 500;
constexpr size_t kMaxFound = 200;
constexpr size_t kMemoryEntries = 1000;
// A new password: letters and digits that cannot be misread for one another
// when said or written down (no 0/O, 1/l/I).
constexpr std::string_view kPasswordAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";
constexpr size_t kPasswordLength = 10;

ModerationOutcome Fail(Status s, std::string error) {
  ModerationOutcome o;
  o.status = s;
  o.error = std::move(error);
  return o;
}

ModerationOutcome Ok(Value body) {
  ModerationOutcome o;
  o.body = std::move(body);
  return o;
}

size_t Characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

std::string Trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  const size_t to = s.find_last_not_of(" \t");
  return s.substr(from, to - from + 1);
}

bool HasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string TextOf(const db::detail::Item& item) {
  const Value& v = item.plain();
  return v.is_string() ? v.get<std::string>() : std::string();
}

Value ToJson(const db::detail::Item& item) { return item.exists() ? item.ToValue() : Value(); }

std::string Iso(int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

std::string NewPassword() {
  if (sodium_init() < 0) return {};
  std::string p(kPasswordLength, '\0');
  for (char& c : p) c = kPasswordAlphabet[randombytes_uniform(static_cast<uint32_t>(kPasswordAlphabet.size()))];
  return p;
}

std::string OperatorName(const std::string& by) {
  std::string name = Trimmed(by);
  name.erase(std::remove_if(name.begin(), name.end(),
                            [](char c) {
                              const auto u = static_cast<unsigned char>(c);
                              return u < 0x20 || u == 0x7f;
                            }),
             name.end());
  if (name.size() > kMaxOperatorName) name.resize(kMaxOperatorName);
  while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xc0) == 0x80) name.pop_back();  // a cut letter
  if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xc0) == 0xc0) name.pop_back();
  return name.empty() ? "operator" : name;
}

void Add(std::vector<db::WritePart>* parts, Path path, Value value) {
  parts->push_back({std::move(path), db::Normalized(std::move(value))});
}

}  // namespace

const char* StatusName(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::Invalid: return "invalid";
    case Status::NotFound: return "not_found";
    case Status::Conflict: return "conflict";
    case Status::Unavailable: return "unavailable";
  }
  return "unknown";
}

std::string NameRuleError(const std::string& name) {
  if (name.empty()) return "A name is needed.";
  if (HasControl(name)) return "A name holds no control characters.";
  if (name.find_first_of("<>") != std::string::npos) return "A name holds no \"<\" or \">\".";
  // The name is a key of the name index.
  if (name.find_first_of(".#$[]/") != std::string::npos)
    return "A name holds none of \".\", \"#\", \"$\", \"[\", \"]\" and \"/\".";
  if (!db::CheckKey(name).empty()) return "A name is valid UTF-8 text.";
  if (Characters(name) > kMaxNameCharacters)
    return "A name has at most " + std::to_string(kMaxNameCharacters) + " characters.";
  static const std::optional<text::Regex> letter = text::Regex::Compile(R"([\p{L}\p{N}])");
  if (!letter || !letter->Search(name)) return "A name holds at least one letter or digit.";
  return {};
}

bool IsSuspended(const db::detail::Tree& tree, const std::string& uid) {
  return !uid.empty() && tree.Find({kServerRoot, kSuspendedKey, uid}) != nullptr;
}

// ------------------------------------------------------------ audit log

AuditLog::AuditLog(std::filesystem::path file) : file_(std::move(file)) {}

void AuditLog::Append(int64_t at_ms, const std::string& by, const std::string& what, const std::string& target,
                      const Value& detail) {
  Value entry = {{"at", Iso(at_ms)}, {"ms", at_ms}, {"by", by}, {"action", what}, {"target", target}};
  if (!detail.is_null() && !(detail.is_object() && detail.empty())) entry["detail"] = detail;
  const std::string line = entry.dump(-1, ' ', false, Value::error_handler_t::replace);
  log::Info("admin: " + line);
  std::lock_guard lock(mutex_);
  if (file_.empty()) {
    memory_.push_back(std::move(entry));
    if (memory_.size() > kMemoryEntries) memory_.pop_front();
    return;
  }
  // Readable by the server's user only, as the rest of its data folder.
  const mode_t old_mask = ::umask(077);
  std::ofstream out(file_, std::ios::app);
  ::umask(old_mask);
  out << line << '\n';
  out.flush();
  if (!out) log::Error("admin: the audit log " + file_.string() + " could not be written");
}

std::vector<Value> AuditLog::Last(size_t n) const {
  std::lock_guard lock(mutex_);
  std::deque<Value> kept;
  if (file_.empty()) {
    kept = memory_;
  } else {
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
      Value v = Value::parse(line, nullptr, /*allow_exceptions=*/false);
      if (v.is_discarded() || !v.is_object()) continue;  // a line cut by a crash
      kept.push_back(std::move(v));
      if (kept.size() > n) kept.pop_front();
    }
  }
  while (kept.size() > n) kept.pop_front();
  return {kept.begin(), kept.end()};
}

// ------------------------------------------------------------ moderation

Moderation::Moderation(Backend& backend, std::filesystem::path audit_file, std::string password_suffix)
    : backend_(backend), audit_(std::move(audit_file)), suffix_(std::move(password_suffix)) {}

void Moderation::Handle(const ModerationRequest& request, Done done) {
  ModerationRequest r = request;
  r.by = OperatorName(r.by);
  using A = ModerationRequest::Action;
  if (r.action != A::Find && r.action != A::Audit) {
    r.target = Trimmed(r.target);
    if (r.target.empty())
      return done(Fail(Status::Invalid, r.action == A::RemoveRoom ? "A room id is needed." : "A user id is needed."));
    if (!db::CheckKey(r.target).empty())
      return done(Fail(Status::NotFound, r.action == A::RemoveRoom ? "There is no such room." : "There is no such player."));
  }
  switch (r.action) {
    case A::Find: return done(Find(r));
    case A::Player: return Player(r, std::move(done));
    case A::Rename: return Rename(r, std::move(done));
    case A::Suspend: return Suspend(r, std::move(done));
    case A::Lift: return Lift(r, std::move(done));
    case A::ResetPassword: return ResetPassword(r, std::move(done));
    case A::SignOut: return SignOut(r, std::move(done));
    case A::RemoveRoom: return RemoveRoom(r, std::move(done));
    case A::Audit: {
      Value entries = Value::array();
      for (auto& e : audit_.Last(std::clamp<size_t>(r.limit, 1, 10000))) entries.push_back(std::move(e));
      return done(Ok({{"entries", std::move(entries)}}));
    }
  }
  done(Fail(Status::Invalid, "Unknown action."));
}

ModerationOutcome Moderation::Find(const ModerationRequest& r) {
  const std::string query = Trimmed(r.target);
  if (query.empty()) return Fail(Status::Invalid, "Type the beginning of a name, or a user id.");
  const std::string lowered = text::ToLowerLocale(query, kNameLocale);
  const db::detail::Tree& tree = backend_.Store().Tree();
  const db::detail::Item scores = tree.Get({"Main", "Scores"});
  struct Hit {
    int rank;  // 0: the user id, 1: the whole name, 2: its beginning
    std::string name, uid;
    Value level;
  };
  std::vector<Hit> hits;
  size_t matched = 0;
  if (scores.is_object()) {
    scores.object()->ForEach([&](const db::detail::Entry& e) {
      const std::string uid(e.key());
      const db::detail::Item record = e.item();
      const std::string name = TextOf(record.Child("Name"));
      int rank = -1;
      if (uid == query) {
        rank = 0;
      } else if (!name.empty()) {
        const std::string n = text::ToLowerLocale(name, kNameLocale);
        if (n == lowered) rank = 1;
        else if (n.compare(0, lowered.size(), lowered) == 0) rank = 2;
      }
      if (rank < 0) return;
      ++matched;
      hits.push_back({rank, name, uid, ToJson(record.Child("Level"))});
    });
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::tie(a.rank, a.name, a.uid) < std::tie(b.rank, b.name, b.uid);
  });
  const size_t limit = std::clamp<size_t>(r.limit, 1, kMaxFound);
  if (hits.size() > limit) hits.resize(limit);
  Value players = Value::array();
  for (const Hit& h : hits)
    players.push_back({{"uid", h.uid}, {"name", h.name}, {"level", h.level}, {"suspended", IsSuspended(tree, h.uid)}});
  return Ok({{"players", std::move(players)}, {"matched", matched}});
}

std::vector<std::string> Moderation::RoomsOf(const std::string& uid) const {
  std::vector<std::string> rooms;
  const db::detail::Item owners = backend_.Store().Tree().Get({kServerRoot, kRoomOwnersKey});
  if (!owners.is_object()) return rooms;
  owners.object()->ForEach([&](const db::detail::Entry& e) {
    const Value& v = e.plain();
    if (v.is_string() && v.get_ref<const std::string&>() == uid) rooms.emplace_back(e.key());
  });
  return rooms;
}

void Moderation::RemoveRoomParts(const std::string& id, std::vector<db::WritePart>* parts) {
  Add(parts, {"Main", "Rooms", id}, nullptr);
  Add(parts, {kServerRoot, kRoomOwnersKey, id}, nullptr);
  Add(parts, {kServerRoot, kRoomGuestsKey, id}, nullptr);
}

void Moderation::WithAccount(const std::string& uid,
                             std::function<void(bool exists, std::string email, bool failed)> then) {
  Backend* b = &backend_;
  backend_.RunOnStore([b, uid, then = std::move(then)]() mutable {
    bool failed = false;
    std::optional<auth::Account> a = b->Accounts().Find(uid, &failed);
    b->RunOnMain([a = std::move(a), failed, then = std::move(then)] {
      then(a.has_value(), a ? a->email : std::string(), failed);
    });
  });
}

void Moderation::Write(std::vector<db::WritePart> parts, const ModerationRequest& r, const Done& done,
                       std::function<void(const std::string&)> then) {
  TreeStore& store = backend_.Store();
  // Checked on a tree behind the shared store: once more, on the store's.
  auto stale = [this, r](const std::string& error) { return !error.empty() && !r.again && backend_.Store().StaleWrite(); };
  auto again = [this, r, done] {
    backend_.CatchUp();
    ModerationRequest once_more = r;
    once_more.again = true;
    Handle(once_more, done);
  };
  if (store.CommitsInGroups()) {
    store.Write(std::move(parts), {}, /*compare=*/true, [stale, again, then = std::move(then)](const std::string& why) {
      if (stale(why)) return again();
      then(why);
    });
    return;
  }
  const std::string error = store.Write(std::move(parts), {}, /*compare=*/true);
  if (stale(error)) return again();
  then(error);
}

void Moderation::Log(const ModerationRequest& r, const std::string& what, const Value& detail) {
  audit_.Append(backend_.Now(), r.by, what, r.target, detail);
}

void Moderation::Player(const ModerationRequest& r, Done done) {
  WithAccount(r.target, [this, r, done = std::move(done)](bool exists, std::string email, bool failed) {
    const db::detail::Tree& tree = backend_.Store().Tree();
    const Value* record = tree.Find({"Main", "Scores", r.target});
    if (failed) return done(Fail(Status::Unavailable, "The account store could not be asked; try again."));
    if (!exists && !record) return done(Fail(Status::NotFound, "There is no player with the user id \"" + r.target + "\"."));
    Value body = {{"uid", r.target}, {"account", exists}, {"suspended", IsSuspended(tree, r.target)}};
    if (exists) body["email"] = email;
    if (record) {
      body["record"] = *record;
      if (auto n = record->find("Name"); n != record->end() && n->is_string()) body["name"] = *n;
    }
    if (const Value* s = tree.Find({kServerRoot, kSuspendedKey, r.target})) body["suspension"] = *s;
    Value rooms = Value::array();
    for (const std::string& id : RoomsOf(r.target)) {
      Value room = {{"id", id}};
      if (const Value* v = tree.Find({"Main", "Rooms", id}); v && v->is_object()) {
        for (const char* k : {"State", "PlayerA", "tarih"})
          if (auto it = v->find(k); it != v->end()) room[k] = *it;
      }
      rooms.push_back(std::move(room));
    }
    body["rooms"] = std::move(rooms);
    done(Ok(std::move(body)));
  });
}

void Moderation::Rename(const ModerationRequest& r, Done done) {
  // Whether the name is free is asked of every record, not only of those
  // the rename writes: with a shared store, of the tree as the store holds
  // it now (another node may have given the name away).
  if (!r.again) backend_.CatchUp();
  const db::detail::Tree& tree = backend_.Store().Tree();
  const Value* old = tree.Find({"Main", "Scores", r.target, "Name"});
  if (!tree.Find({"Main", "Scores", r.target}))
    return done(Fail(Status::NotFound, "There is no player record with the user id \"" + r.target + "\"."));
  const std::string from = old && old->is_string() ? old->get<std::string>() : std::string();
  const std::string to = Trimmed(r.text);
  if (std::string why = NameRuleError(to); !why.empty()) return done(Fail(Status::Invalid, why));
  if (to == from) return done(Fail(Status::Conflict, "The player is already named \"" + to + "\"."));
  // Taken: reserved in the name index (either shape), or another player's
  // name now.
  if (tree.Find({"Main", "UserCheck", to}))
    return done(Fail(Status::Conflict, "The name \"" + to + "\" is taken."));
  const db::detail::Item scores = tree.Get({"Main", "Scores"});
  bool taken = false;
  if (scores.is_object()) {
    scores.object()->ForEach([&](const db::detail::Entry& e) {
      if (!taken && e.key() != r.target && TextOf(e.item().Child("Name")) == to) taken = true;
    });
  }
  if (taken) return done(Fail(Status::Conflict, "The name \"" + to + "\" is taken."));

  // The record, the name index (as a rename by the player enters it), the
  // open room under the old name, and the day tables' entries. The old name
  // stays reserved in the index.
  std::vector<db::WritePart> parts;
  Add(&parts, {"Main", "Scores", r.target, "Name"}, to);
  Add(&parts, {"Main", "UserCheck", to, r.target}, to);
  Value rooms = Value::array();
  for (const std::string& id : RoomsOf(r.target)) {
    const Value* a = tree.Find({"Main", "Rooms", id, "PlayerA"});
    if (a && a->is_string() && !from.empty() && a->get<std::string>() == from) {
      Add(&parts, {"Main", "Rooms", id, "PlayerA"}, to);
      rooms.push_back(id);
    }
  }
  Value days = Value::array();
  const db::detail::Item dailies = tree.Get({"Main", "Dailies"});
  if (dailies.is_object()) {
    dailies.object()->ForEach([&](const db::detail::Entry& day) {
      const db::detail::Item entry = day.item().Child(r.target);
      if (entry.is_object() && entry.Child("Name").exists()) {
        Add(&parts, {"Main", "Dailies", std::string(day.key()), r.target, "Name"}, to);
        days.push_back(std::string(day.key()));
      }
    });
  }
  Write(std::move(parts), r, done, [this, r, from, to, rooms, days, done](const std::string& error) {
    if (!error.empty()) {
      log::Error("admin: a rename could not be saved: " + error);
      return done(Fail(Status::Unavailable, "The change could not be saved; nothing was changed."));
    }
    Log(r, "rename", {{"from", from}, {"to", to}});
    done(Ok({{"uid", r.target}, {"from", from}, {"to", to}, {"rooms", rooms}, {"days", days}}));
  });
}

void Moderation::Suspend(const ModerationRequest& r, Done done) {
  if (r.text.size() > kMaxReasonBytes || HasControl(r.text))
    return done(Fail(Status::Invalid, "A reason is one line of at most " + std::to_string(kMaxReasonBytes) + " bytes."));
  WithAccount(r.target, [this, r, done = std::move(done)](bool exists, std::string, bool failed) mutable {
    const db::detail::Tree& tree = backend_.Store().Tree();
    if (failed) return done(Fail(Status::Unavailable, "The account store could not be asked; try again."));
    if (!exists) return done(Fail(Status::NotFound, "There is no account with the user id \"" + r.target + "\"."));
    if (IsSuspended(tree, r.target)) return done(Fail(Status::Conflict, "The player is suspended already."));
    // The suspension and the removal of the player's rooms in one write;
    // then the sessions end (a sign-in meanwhile already meets the
    // suspension: the tree holds it from the write on).
    std::vector<db::WritePart> parts;
    const std::string reason = Trimmed(r.text);
    Add(&parts, {kServerRoot, kSuspendedKey, r.target}, {{"by", r.by}, {"at", backend_.Now()}, {"reason", reason}});
    Value rooms = Value::array();
    for (const std::string& id : RoomsOf(r.target)) {
      RemoveRoomParts(id, &parts);
      rooms.push_back(id);
    }
    Write(std::move(parts), r, done, [this, r, reason, rooms, done](const std::string& error) mutable {
      if (!error.empty()) {
        log::Error("admin: a suspension could not be saved: " + error);
        return done(Fail(Status::Unavailable, "The change could not be saved; nothing was changed."));
      }
      Log(r, "suspend", {{"reason", reason}, {"rooms", rooms}});
      Backend* b = &backend_;
      b->RunOnStore([b, r, rooms, done = std::move(done)]() mutable {
        const bool ended = b->Accounts().EraseSessionsOf(r.target, nullptr);
        b->RunOnMain([b, r, rooms, ended, done = std::move(done)] {
          // Its connections here are told now (other nodes by the store).
          b->AccountDeleted(r.target, nullptr);
          if (!ended) log::Error("admin: the sessions of a suspended account could not be erased: " + b->Accounts().SaveError());
          Value body = {{"uid", r.target}, {"suspended", true}, {"rooms", rooms}, {"sessionsEnded", ended}};
          done(Ok(std::move(body)));
        });
      });
    });
  });
}

void Moderation::Lift(const ModerationRequest& r, Done done) {
  if (!IsSuspended(backend_.Store().Tree(), r.target))
    return done(Fail(Status::Conflict, "The player with the user id \"" + r.target + "\" is not suspended."));
  std::vector<db::WritePart> parts;
  Add(&parts, {kServerRoot, kSuspendedKey, r.target}, nullptr);
  Write(std::move(parts), r, done, [this, r, done](const std::string& error) {
    if (!error.empty()) {
      log::Error("admin: lifting a suspension could not be saved: " + error);
      return done(Fail(Status::Unavailable, "The change could not be saved; nothing was changed."));
    }
    Log(r, "lift", {});
    done(Ok({{"uid", r.target}, {"suspended", false}}));
  });
}

void Moderation::ResetPassword(const ModerationRequest& r, Done done) {
  WithAccount(r.target, [this, r, done = std::move(done)](bool exists, std::string, bool failed) mutable {
    if (failed) return done(Fail(Status::Unavailable, "The account store could not be asked; try again."));
    if (!exists) return done(Fail(Status::NotFound, "There is no account with the user id \"" + r.target + "\"."));
    std::string password = NewPassword();
    if (password.empty()) return done(Fail(Status::Unavailable, "No password could be made (no secure random source)."));
    Backend* b = &backend_;
    // The store keeps it as a game sends it (with the games' suffix); every
    // session of the account ends with the change.
    b->RunHash(false, [this, b, r, password = std::move(password), done = std::move(done)]() mutable {
      std::string stored = password + suffix_;
      auth::StoreResult res = b->Accounts().ChangePassword(r.target, stored, /*keep=*/"");
      auth::rules::Wipe(stored);
      b->RunOnMain([this, b, r, res, password = std::move(password), done = std::move(done)]() mutable {
        if (!res.ok()) {
          auth::rules::Wipe(password);
          if (res.error == auth::texts::kNoSuchUser)
            return done(Fail(Status::NotFound, "There is no account with the user id \"" + r.target + "\"."));
          log::Error("admin: a new password could not be saved: " + res.error);
          return done(Fail(Status::Unavailable, "The new password could not be saved; the old one still holds."));
        }
        b->EndOtherSessions(r.target, "");
        Log(r, "reset-password", {});
        ModerationOutcome o = Ok({{"uid", r.target}, {"email", res.account.email}, {"password", password}});
        auth::rules::Wipe(password);
        done(std::move(o));
      });
    });
  });
}

void Moderation::SignOut(const ModerationRequest& r, Done done) {
  WithAccount(r.target, [this, r, done = std::move(done)](bool exists, std::string, bool failed) mutable {
    if (failed) return done(Fail(Status::Unavailable, "The account store could not be asked; try again."));
    if (!exists) return done(Fail(Status::NotFound, "There is no account with the user id \"" + r.target + "\"."));
    // Only the sessions: the password, the record and the rooms stay, so
    // that each game of the player signs in again as the same account.
    Backend* b = &backend_;
    b->RunOnStore([this, b, r, done = std::move(done)]() mutable {
      std::vector<std::string> erased;
      const bool saved = b->Accounts().EraseSessionsOf(r.target, &erased);
      const std::string why = saved ? std::string() : b->Accounts().SaveError();
      b->RunOnMain([this, b, r, erased = std::move(erased), saved, why, done = std::move(done)] {
        // Exactly the sessions that went end here now, their connections
        // told (a sign-in made meanwhile holds); other nodes hear it from a
        // shared store.
        for (const std::string& hash : erased) b->SessionRevoked(hash);
        const size_t ended = erased.size();
        if (!saved) {
          log::Error("admin: the sessions of an account could not all be ended: " + why);
          if (ended > 0) Log(r, "sign-out", {{"sessions", ended}, {"complete", false}});
          return done(Fail(Status::Unavailable, ended == 0 ? "The sessions could not be ended; try again."
                                                           : std::to_string(ended) +
                                                                 " sessions ended, but not all of them; try again."));
        }
        Log(r, "sign-out", {{"sessions", ended}});
        done(Ok({{"uid", r.target}, {"sessions", ended}}));
      });
    });
  });
}

void Moderation::RemoveRoom(const ModerationRequest& r, Done done) {
  const db::detail::Tree& tree = backend_.Store().Tree();
  const Value* room = tree.Find({"Main", "Rooms", r.target});
  if (!room) return done(Fail(Status::NotFound, "There is no room with the id \"" + r.target + "\"."));
  const std::string owner = backend_.RoomOwner(r.target);
  std::vector<db::WritePart> parts;
  RemoveRoomParts(r.target, &parts);
  Write(std::move(parts), r, done, [this, r, owner, done](const std::string& error) {
    if (!error.empty()) {
      log::Error("admin: removing a room could not be saved: " + error);
      return done(Fail(Status::Unavailable, "The change could not be saved; nothing was changed."));
    }
    Log(r, "remove-room", owner.empty() ? Value::object() : Value{{"owner", owner}});
    done(Ok({{"room", r.target}, {"removed", true}}));
  });
}

}  // namespace hf::server
