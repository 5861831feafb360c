#pragma once
// What an operator does about players: find one by name or user id, look at
// one, rename one whose name is offensive, suspend and lift, give a new
// password to one who forgot it, sign one out of every game (its password
// unchanged: each game signs in again with it), and remove a room. Every action that
// changes something is written to the audit log (who, what, when, which
// player or room; never a password).
//
// The same on both stores: the player records, the name index, the rooms and
// the suspensions are in the tree (a suspension under _server/Suspended/<uid>,
// out of every client's reach, so that every node sharing a PostgreSQL store
// sees it), the accounts in the node's Accounts.
//
// Moderation lives on the server's network thread, as the tree does: every
// call is made there and its `done` runs there. Account-store calls run on
// the backend's workers. Server::Moderate hands a request over from another
// thread.
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hf::db::detail {
class Tree;
}

namespace hf::server {

class Backend;

struct ModerationRequest {
  enum class Action { Find, Player, Rename, Suspend, Lift, ResetPassword, SignOut, RemoveRoom, Audit };
  Action action = Action::Find;
  std::string by;      // the operator's name, for the audit log
  std::string target;  // a user id, a room id, or (Find) what was typed
  std::string text;    // Rename: the new name; Suspend: the reason (may be empty)
  size_t limit = 50;   // Find, Audit: at most this many
  // Set by Moderation when it runs the action once more, its checks on a
  // tree that caught up with a shared store.
  bool again = false;
};

struct ModerationOutcome {
  enum class Status {
    Ok,
    Invalid,      // the request itself is wrong (a name the game refuses, a missing field)
    NotFound,     // no such player or room
    Conflict,     // it cannot be done as things are (a name taken, a player not suspended)
    Unavailable,  // the store could not save or be asked
  };
  Status status = Status::Ok;
  std::string error;  // a short English sentence for the operator
  db::Value body = db::Value::object();
  bool ok() const { return status == Status::Ok; }
};

const char* StatusName(ModerationOutcome::Status s);

// What the account service tells a suspended account that signs in.
inline constexpr const char* kSuspendedText = "This account has been suspended by the server's operator.";

// The password every game adds to what its player types before it goes to
// the account service (the game's fixed credential setting): a new password
// given by an operator is stored with it, so that the player types only the
// part the operator tells.
inline constexpr const char* kGamePasswordSuffix = "zudivu";

// The name rules a game applies to a name its player chooses, as the server
// checks an operator's rename against them: 1 to 12 characters, at least one
// letter or digit, no markup ("<", ">"), no control characters, and usable as
// a key of the name index. Empty when `name` is fine; otherwise why not.
std::string NameRuleError(const std::string& name);
inline constexpr size_t kMaxNameCharacters = 12;

// True when the account `uid` is suspended (its sign-ins are refused).
bool IsSuspended(const db::detail::Tree& tree, const std::string& uid);
inline constexpr const char* kSuspendedKey = "Suspended";

// The audit log: one JSON object a line in a file of the data folder
// (moderation-audit.log), each also written to the server's log. Without a
// data folder it is kept in memory only. Thread-safe.
class AuditLog {
 public:
  explicit AuditLog(std::filesystem::path file);
  // `what` is the action's name ("rename", …), `detail` what else an
  // operator needs (the old and new names); never a secret.
  void Append(int64_t at_ms, const std::string& by, const std::string& what, const std::string& target,
              const db::Value& detail);
  // The last `n` entries, oldest first.
  std::vector<db::Value> Last(size_t n) const;
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::deque<db::Value> memory_;  // without a file
};

class Moderation {
 public:
  using Done = std::function<void(ModerationOutcome)>;

  // `audit_file` empty: the audit log is kept in memory. `password_suffix`:
  // what the games add to a typed password (kGamePasswordSuffix).
  Moderation(Backend& backend, std::filesystem::path audit_file, std::string password_suffix = kGamePasswordSuffix);

  // On the network thread; `done` runs there too (perhaps before this
  // returns).
  void Handle(const ModerationRequest& request, Done done);

  AuditLog& Audit() { return audit_; }

 private:
  ModerationOutcome Find(const ModerationRequest& r);
  void Player(const ModerationRequest& r, Done done);
  void Rename(const ModerationRequest& r, Done done);
  void Suspend(const ModerationRequest& r, Done done);
  void Lift(const ModerationRequest& r, Done done);
  void ResetPassword(const ModerationRequest& r, Done done);
  void SignOut(const ModerationRequest& r, Done done);
  void RemoveRoom(const ModerationRequest& r, Done done);

  // The account of `uid` as the store holds it, asked on a worker; `then`
  // on the network thread (failed: the store could not be asked).
  void WithAccount(const std::string& uid, std::function<void(bool exists, std::string email, bool failed)> then);
  // A write of the moderation's own (no access rules: the operator may),
  // durable before `then` runs with "" or the reason it failed. Refused
  // because this node's tree was behind a shared store's, the action runs
  // once more from the start (its checks on the tree caught up) instead.
  void Write(std::vector<db::WritePart> parts, const ModerationRequest& r, const Done& done,
             std::function<void(const std::string& error)> then);
  // The rooms created by `uid` (their ids).
  std::vector<std::string> RoomsOf(const std::string& uid) const;
  // The parts that remove room `id` with the server's records of it.
  static void RemoveRoomParts(const std::string& id, std::vector<db::WritePart>* parts);
  void Log(const ModerationRequest& r, const std::string& what, const db::Value& detail);

  Backend& backend_;
  AuditLog audit_;
  std::string suffix_;
};

}  // namespace hf::server
