#pragma once
// The account store: accounts (user id, e-mail, an Argon2id hash of the
// password) and sessions in one SQLite file, with the rules and error texts of
// the account service. Engine-free and thread-safe: the embedded account
// service and harfiyen-server both keep their accounts here.
//
// Password hashes are made and checked outside the store's lock, so several
// can run at once (the caller bounds how many). The plain password is never
// stored or logged; the store wipes the copies it makes.
//
// Every change is committed (WAL, synchronous=FULL) before the call returns;
// when saving fails the call fails and nothing changes. A store opened
// without a file keeps everything in memory.
//
// Two kinds of session are kept:
// - the device session (at most one): the account signed in on this
//   installation, with its token, for the embedded service;
// - server sessions, keyed by the hash of their token, for harfiyen-server
//   (several per account, one per signed-in connection or device).
#include "platform/auth/account_service.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hf::auth {

// The texts the account service gives (the same as a hosted service).
namespace texts {
inline constexpr const char* kBadEmail = "The email address is badly formatted.";
inline constexpr const char* kWeakPassword =
    "The given password is invalid. Password should be at least 6 characters.";
inline constexpr const char* kEmailInUse = "The email address is already in use by another account.";
inline constexpr const char* kNoSuchUser =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
inline constexpr const char* kWrongPassword = "The password is invalid or the user does not have a password.";
inline constexpr const char* kNobody = "No user is currently signed in.";
inline constexpr const char* kOtherUser =
    "The supplied credentials do not correspond to the previously signed in user.";
inline constexpr const char* kNotRecent =
    "This operation is sensitive and requires recent authentication. Log in again before retrying this request.";
inline constexpr const char* kCannotProtect = "The password could not be protected.";
}  // namespace texts

// Argon2id cost of new hashes, one parallel lane: by default 3 passes over
// 12 MiB, one of the settings of equal strength current guidance lists for
// stored passwords (19 MiB and 2 passes is another), light enough that the
// first start of a game stays small. Every account gets the same cost, a
// guest's machine-made password included. A stored hash keeps the cost it
// was made with; a sign-in re-hashes one made with another cost.
struct HashCost {
  uint64_t passes = 3;
  size_t memory_bytes = size_t{12} << 20;
  static HashCost Cheapest();  // the smallest cost libsodium allows: tests only
};

struct StoreResult {
  std::string error;  // empty on success
  Account account;    // the account concerned, on success
  bool ok() const { return error.empty(); }
};

struct StoredSession {
  std::string user_id;
  std::string token;  // the device session's token; a server session's token hash
  int64_t signed_in_ms = 0;
  int64_t last_used_ms = 0;
};

// Which session a creation stores in the same transaction as the account.
struct NewSession {
  enum class Kind { None, Device, Server } kind = Kind::None;
  std::string token;  // as in StoredSession
  int64_t now_ms = 0;
};

class AccountStore {
 public:
  // `file` empty: memory only. When the file cannot be opened or read, the
  // store runs in memory only and leaves the file as it was;
  // MemoryOnlyReason() tells why.
  static std::unique_ptr<AccountStore> Open(const std::filesystem::path& file, HashCost cost = {});
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  bool IsPersistent() const;
  const std::string& MemoryOnlyReason() const;
  // False when libsodium could not start (no password can be checked).
  bool CanHash() const;

  // A new account; `session` is stored with it in one transaction.
  StoreResult Create(std::string email, std::string password, int64_t now_ms, const NewSession& session = {});
  // The account whose e-mail and password these are (a sign-in).
  StoreResult CheckPassword(std::string email, std::string password);
  // That `email` and `password` are those of account `user_id` (a
  // re-authentication).
  StoreResult CheckCredential(const std::string& user_id, std::string email, std::string password);
  // With `keep_server_session` (a token hash), every other server session of
  // the account ends in the change's transaction: a change of e-mail or
  // password signs the account's other devices out.
  StoreResult ChangeEmail(const std::string& user_id, std::string email,
                          const std::string* keep_server_session = nullptr);
  StoreResult ChangePassword(const std::string& user_id, std::string password,
                             const std::string* keep_server_session = nullptr);
  // Deletes the account with every session of it.
  StoreResult Erase(const std::string& user_id);
  std::optional<Account> Find(const std::string& user_id) const;
  size_t Count() const;

  // The device session (embedded service).
  std::optional<StoredSession> DeviceSession() const;
  // False, with the store's error in SaveError(), when it could not be saved.
  bool PutDeviceSession(const StoredSession& s);
  bool ClearDeviceSession();

  // Server sessions (token field: the token's hash).
  std::vector<StoredSession> ServerSessions() const;
  bool PutServerSession(const StoredSession& s);
  bool EraseServerSession(const std::string& token_hash);

  // "The account store could not save the change: …" for the last failure.
  std::string SaveError() const;
  // The whole store as its last commit left it, into a new file at `dest`
  // (SQLite's online backup; a persistent store only).
  bool Backup(const std::filesystem::path& dest, std::string* error) const;

 private:
  AccountStore();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// E-mails are compared without regard to the case of ASCII letters.
std::string LowerAscii(std::string s);

// The store's rules and hashing, for another store of the same accounts (the
// server's shared database): the same checks, hashes and texts.
namespace rules {
bool PlausibleEmail(const std::string& email);  // already lower-cased
bool LongEnough(const std::string& password);
// An Argon2id hash of `password` at `cost`; false when it cannot be made.
bool HashPassword(const std::string& password, const HashCost& cost, std::string* out);
bool VerifyPassword(const std::string& hash, const std::string& password);
bool NeedsRehash(const std::string& hash, const HashCost& cost);
std::string NewUserId();  // 28 random letters and digits
// Overwrites and clears a secret.
void Wipe(std::string& secret);
// False when libsodium could not start.
bool CanHash();
}  // namespace rules

}  // namespace hf::auth
