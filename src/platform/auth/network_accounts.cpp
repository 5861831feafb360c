#include "platform/auth/network_accounts.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/auth/account_store.hpp"
#include "platform/auth/state_handlers.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"
#include "platform/net/call_count.hpp"
#include "platform/net/server_link.hpp"

namespace hf::auth {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Each Impl takes the next number, starting at 1048576, and marks its calls with it so that
// Shutdown can cancel them without touching other users of the link.
std::atomic<uint64_t> next_owner{1u << 20};


// The account in a reply, or the reason it cannot be read.
std::string ReadUser(const json& body, Account* out) {
  // find() on a JSON value that is not an object gives end(), so a reply of any shape ends in an
  // error text here and not in an exception. `out` is written only after all checks have passed.
  auto u = body.find("user");
  if (u == body.end() || !u->is_object()) return "no account in the reply";
  auto uid = u->find("uid");
  auto email = u->find("email");
  if (uid == u->end() || !uid->is_string()) return "the account has no user id";
  if (std::string why = db::CheckKey(uid->get_ref<const std::string&>()); !why.empty())
    return "the user id is not a key (" + why + ")";
  if (email == u->end() || !email->is_string()) return "the account has no e-mail";
  out->user_id = uid->get<std::string>();
  out->email = email->get<std::string>();
  return {};
}

// Accepts 1 to 512 characters from 0x21 to 0x7E: a tilde (0x7E) passes, a space (0x20) or a line
// break does not. An empty return means success, as in ReadUser.
std::string ReadToken(const json& body, std::string* out) {
  auto t = body.find("token");
  if (t == body.end() || !t->is_string()) return "no session token in the reply";
  const auto& text = t->get_ref<const std::string&>();
  if (text.empty() || text.size() > 512) return "the session token has an impossible length";
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return "the session token has a character it cannot have";
  }
  *out = text;
  return {};
}

std::string ToBase64(const std::vector<unsigned char>& bytes) {
  // The encoded length includes a terminating zero: 3 bytes need 4 characters and 1 zero, so 5
  // places. The resize below cuts the zero off.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>* out) {
  // Decoded data is never longer than its text (4 characters give at most 3 bytes), so the text's
  // size is room enough.
  out->assign(text.size(), 0);
  size_t len = 0;
  // No characters are set to be ignored and no end pointer is given, so a space, a line break or
  // trailing junk makes the decoding fail.
  if (sodium_base642bin(out->data(), out->size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out->resize(len);
  return true;
}

}  // namespace

struct NetworkAccounts::Impl : std::enable_shared_from_this<NetworkAccounts::Impl> {
  Impl(net::ServerLink& l, fs::path dir, NetworkAccountsOptions o)
      : link(l), data_dir(std::move(dir)), options(std::move(o)), owner(next_owner++) {}

  // Held by reference, so the link must outlive this object.
  net::ServerLink& link;
  const fs::path data_dir;
  const NetworkAccountsOptions options;
  const uint64_t owner;

  // Calls begun and not yet ended. Settle waits on it, and once it is closed no new call starts
  // and no state event is raised.
  net::CallCount calls;
  StateHandlers handlers;
  // Guards current and token. Not recursive: Save() without arguments locks it too and must be
  // called with it released.
  mutable std::mutex mutex;
  std::optional<Account> current;
  // Stays set for a while after SignOut() has cleared `current`, until the queued part of the
  // sign-out has run.
  std::string token;

  // ------------------------------------------------ the saved sign-in

  fs::path File() const { return data_dir / options.file_name; }

  // All saved sessions (by server address); an empty object when none.
  json LoadAll(bool* damaged) const {
    *damaged = false;
    std::error_code ec;
    // No folder or no file is the normal first start: an empty object, and not damaged.
    if (data_dir.empty() || !fs::exists(File(), ec)) return json::object();
    std::ifstream in(File(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing with exceptions off gives a discarded value for broken text, which the next line
    // treats as damage.
    json all = json::parse(text.str(), nullptr, false);
    if (all.is_discarded() || !all.is_object() || !all.contains("sessions") || !all["sessions"].is_object()) {
      *damaged = true;
      return json::object();
    }
    return all["sessions"];
  }

  // Runs in the constructor before any hook is registered, so it sets the fields without the lock
  // and raises no event. Each failure leaves the service signed out and the file as it is.
  void Restore() {
    bool damaged = false;
    json all = LoadAll(&damaged);
    if (damaged) {
      log::Error("accounts: " + File().string() + " is damaged; signed out of " + link.Url().text);
      return;
    }
    auto it = all.find(link.Url().text);
    if (it == all.end()) return;
    const json& entry = *it;
    Account a;
    std::string sealed;
    // The saved user is wrapped to look like a reply, so ReadUser applies the same checks; a
    // missing user becomes null and fails them. A returned text of any length is an error.
    if (!entry.is_object() || ReadUser(json{{"user", entry.value("user", json())}}, &a).size() ||
        !entry.contains("token") || !entry["token"].is_string()) {
      log::Error("accounts: the saved sign-in for " + link.Url().text + " is damaged; signed out");
      return;
    }
    keystore::FileKeyStore keys(data_dir / options.key_file);
    // Get() and not GetOrCreate() as in Save: only the key that sealed the box can open it, so a
    // new one would be of no use.
    auto key = keys.Get();
    std::vector<unsigned char> box;
    // A box is a 24-byte nonce, a 16-byte tag and the sealed token. Anything under 40 bytes is
    // refused here, as the subtraction below would wrap around.
    if (!key || !FromBase64(entry["token"].get<std::string>(), &box) ||
        box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
      log::Error("accounts: the saved session for " + link.Url().text + " cannot be read; signed out");
      return;
    }
    std::string plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Opening also checks the tag, so another key or a changed byte makes it fail instead of
    // giving a wrong token.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, box.data(), key->bytes().data()) != 0) {
      log::Error("accounts: the saved session for " + link.Url().text + " does not open with this installation's key; signed out");
      return;
    }
    current = a;
    token = std::move(plain);
    link.SetToken(token);
  }

  // Writes the current sign-in for this server (or its absence). Link thread.
  void Save() {
    std::optional<Account> a;
    std::string t;
    {
      std::lock_guard lock(mutex);
      // Copied under the lock and written without it, so that CurrentAccount() does not wait for
      // the disk.
      a = current;
      t = token;
    }
    Save(a, t);
  }
  // Reads the whole file, changes the entry of this server and writes everything back, so the
  // sign-ins of other servers are kept. Without a data folder nothing is saved.
  void Save(const std::optional<Account>& a, const std::string& t) {
    if (data_dir.empty()) return;
    bool damaged = false;
    json all = LoadAll(&damaged);
    if (damaged) {
      // Set aside rather than written over: it may hold the sign-ins of
      // other servers.
      const fs::path keep = File().string() + ".damaged";
      std::error_code ec;
      fs::rename(File(), keep, ec);
      if (ec) {
        log::Error("accounts: " + File().string() + " is damaged and cannot be set aside (" + ec.message() +
                   "); the sign-in is not saved");
        return;
      }
      log::Warning("accounts: the damaged " + File().string() + " is kept as " + keep.string());
    }
    if (!a || t.empty()) {
      // Nothing saved for this server means nothing to remove, and the file is not rewritten.
      if (!all.contains(link.Url().text)) return;
      all.erase(link.Url().text);
    } else {
      keystore::FileKeyStore keys(data_dir / options.key_file);
      auto key = keys.GetOrCreate();
      if (!key) {
        log::Warning("accounts: no key to seal the session with; the sign-in lasts for this run only");
        // An older entry must go as well, or the next start would restore the earlier sign-in.
        all.erase(link.Url().text);
      } else {
        // Room for nonce, tag and token: a 64-character token gives 24 + 16 + 64 = 104 bytes.
        std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + t.size());
        // Each save draws a new nonce, because secretbox must not use the same nonce twice with
        // one key. It is stored in front, where Restore reads it.
        randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(t.data()),
                              t.size(), box.data(), key->bytes().data());
        all[link.Url().text] = {{"user", {{"uid", a->user_id}, {"email", a->email}}}, {"token", ToBase64(box)}};
      }
    }
    WriteFile(json{{"sessions", all}}.dump(1));
  }

  // Writes a temporary file beside the real one and renames it over, so a reader finds the old
  // content or the new, not half of it. A failure is logged, not returned, and the callers carry
  // on with the sign-in in memory.
  void WriteFile(const std::string& text) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    const fs::path tmp = File().string() + ".tmp";
    // The mode given to open() counts only when the file is created; fchmod below also sets it on
    // a .tmp left by an earlier run.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
      ::fchmod(fd, 0600);
      size_t done = 0;
      while (ok && done < text.size()) {
        // write() may take only part of the text, so the loop goes on from `done`. An interrupted
        // write is tried again; a result of 0 or another error ends the loop as a failure.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
      }
      ok = ::fsync(fd) == 0 && ok;
      // The call stands before `ok` in the condition, so the descriptor is closed even when
      // writing or syncing has failed.
      ok = ::close(fd) == 0 && ok;
    }
    if (ok) {
      // Only a fully written and synced file takes the place of the old one.
      fs::rename(tmp, File(), ec);
      ok = !ec;
    }
    if (!ok) {
      log::Error("accounts: cannot save the sign-in to " + File().string());
      fs::remove(tmp, ec);
    }
  }

  // ------------------------------------------------ state

  void RaiseStateChanged() {
    if (!calls.Closed()) handlers.Raise();
  }

  // Link thread: `next` signed in with `next_token` (or nobody).
  void SetSession(std::optional<Account> next, std::string next_token) {
    // Saved first: what the game sees is already what a restart will find.
    Save(next, next_token);
    bool changed;
    {
      std::lock_guard lock(mutex);
      const std::string before = current ? current->user_id : std::string();
      const std::string after = next ? next->user_id : std::string();
      // Only a different user id counts as a change: the same user with a new token is stored but
      // raises no event.
      changed = before != after;
      current = std::move(next);
      token = std::move(next_token);
      // Set under the mutex together with `token`, so the link and this object change in the same
      // order.
      link.SetToken(token);
    }
    if (changed) RaiseStateChanged();
  }

  void SignedOutBy(const std::string& why) {
    {
      std::lock_guard lock(mutex);
      // Stops a second sign-out: when a revoked event and a token refusal both arrive for one
      // session, the later one finds nothing left to do.
      if (!current && token.empty()) return;
    }
    log::Warning("accounts: signed out: " + why);
    SetSession(std::nullopt, {});
  }

  // ------------------------------------------------ calls

  bool Begin() { return calls.Begin(); }
  void End() { calls.End(); }

  // Runs `done` with a failure on the link's thread (inline once it has stopped).
  void FailLater(Completion done, Status status, std::string error, bool counted) {
    std::weak_ptr<Impl> weak = shared_from_this();
    auto run = std::make_shared<std::function<void()>>([weak, done, status, error, counted] {
      if (done) log::RunSafely("accounts: a handler", [&] { done(AuthResult{status, error, std::nullopt}); });
      if (auto self = weak.lock(); self && counted) self->End();
    });
    if (!link.Post([run] { (*run)(); })) (*run)();
  }

  using OnOk = std::function<std::string(const json& body, std::optional<Account>* user)>;

  // Sends `request`; on success `ok` reads the reply (an error text when it
  // is malformed) and may change the session; then `done` runs.
  void Call(json request, bool attach_token, Completion done, OnOk ok) {
    if (!Begin()) return FailLater(std::move(done), Status::Cancelled, "cancelled: the game is closing", false);
    std::weak_ptr<Impl> weak = shared_from_this();
    const std::string op = request.value("op", "");
    net::Call call(std::move(request), net::CallKind::Once, options.call_timeout,
                   [weak, done, ok, op](const net::Reply& r) {
                     auto self = weak.lock();
                     AuthResult out;
                     if (r.ok) {
                       std::optional<Account> user;
                       std::string why = ok(r.Body(), &user);
                       if (why.empty()) {
                         out.status = Status::Succeeded;
                         out.user = std::move(user);
                       } else {
                         out.status = Status::Failed;
                         out.error = "malformed reply from the server: " + why;
                         log::Error("accounts: " + op + ": " + out.error);
                       }
                     } else {
                       out.status = r.code == net::kCancelled ? Status::Cancelled : Status::Failed;
                       out.error = r.error;
                     }
                     if (done) log::RunSafely("accounts: a handler", [&] { done(out); });
                     if (self) self->End();
                   });
    call.owner = owner;
    call.attach_token = attach_token;
    link.Send(std::move(call));
  }

  std::optional<Account> Current() const {
    std::lock_guard lock(mutex);
    return current;
  }

  // A new session from create or sign-in.
  OnOk NewSession() {
    // Both account and token must be readable before the session changes; a reply with only one of
    // them leaves the old sign-in alone.
    std::weak_ptr<Impl> weak = shared_from_this();
    return [weak](const json& body, std::optional<Account>* user) -> std::string {
      Account a;
      std::string t;
      std::string why = ReadUser(body, &a);
      if (why.empty()) why = ReadToken(body, &t);
      if (!why.empty()) return why;
      if (auto self = weak.lock()) self->SetSession(a, std::move(t));
      *user = a;
      return {};
    };
  }

  // The same account, perhaps with a new e-mail.
  OnOk SameSession() {
    std::weak_ptr<Impl> weak = shared_from_this();
    return [weak](const json& body, std::optional<Account>* user) -> std::string {
      Account a;
      if (std::string why = ReadUser(body, &a); !why.empty()) return why;
      if (auto self = weak.lock()) {
        bool save = false;
        {
          std::lock_guard lock(self->mutex);
          // The user may have signed out or changed accounts while the call was on its way; the
          // reply then must not touch the present account. An unchanged e-mail needs no save.
          if (self->current && self->current->user_id == a.user_id && self->current->email != a.email) {
            self->current->email = a.email;
            save = true;
          }
        }
        if (save) self->Save();
      }
      *user = a;
      return {};
    };
  }

  // Gives the link the call to make on connecting: a check of the saved session, or nothing when
  // there is no token. It is not counted in `calls`, so Settle does not wait for it.
  std::vector<net::Call> OnConnected() {
    std::string t;
    {
      std::lock_guard lock(mutex);
      t = token;
    }
    if (t.empty()) return {};
    std::weak_ptr<Impl> weak = shared_from_this();
    OnOk same = SameSession();
    net::Call call(json{{"op", "account.resume"}, {"token", t}}, net::CallKind::Once, options.call_timeout,
                   [same](const net::Reply& r) {
                     // A refusal signs out (the link's refusal handler); any
                     // other failure leaves the sign-in as it is.
                     if (!r.ok) {
                       if (r.code != net::kTokenRefused && r.code != net::kCancelled)
                         log::Warning("accounts: the session could not be checked: " + r.error);
                       return;
                     }
                     std::optional<Account> user;
                     if (std::string why = same(r.Body(), &user); !why.empty())
                       log::Error("accounts: malformed reply from the server to the session check: " + why);
                   });
    call.owner = owner;
    // The token is already in the request itself.
    call.attach_token = false;
    return {std::move(call)};
  }

  void OnEvent(const json& ev) {
    if (ev.at("ev") != "session") return;
    auto state = ev.find("state");
    auto uid = ev.find("uid");
    // Only the end of a session matters here; other states are ignored.
    if (state == ev.end() || *state != "revoked") return;
    const auto cur = Current();
    if (!cur) return;
    // An event that names another user is not about this sign-in. One without a user id is taken
    // to mean the signed-in account.
    if (uid != ev.end() && uid->is_string() && uid->get_ref<const std::string&>() != cur->user_id) return;
    SignedOutBy("the server ended the session");
  }

  void OnTokenRefused(const std::string& refused) {
    std::string t;
    {
      std::lock_guard lock(mutex);
      t = token;
    }
    // A refusal can arrive late. If token A was replaced by B in the meantime, a refusal of A must
    // not end the session of B.
    if (!t.empty() && refused == t) SignedOutBy("the server no longer accepts the session");
  }
};

// ------------------------------------------------------------------ NetworkAccounts

NetworkAccounts::NetworkAccounts(net::ServerLink& link, fs::path data_dir, NetworkAccountsOptions options)
    : impl_(std::make_shared<Impl>(link, std::move(data_dir), std::move(options))) {
  // Restored before the hooks are added, so the connect hook finds the saved token whenever it
  // first runs.
  impl_->Restore();
  std::weak_ptr<Impl> weak = impl_;
  link.AddConnectHook([weak]() -> std::vector<net::Call> {
    auto self = weak.lock();
    return self ? self->OnConnected() : std::vector<net::Call>{};
  });
  link.AddEventHandler([weak](const json& ev) {
    if (auto self = weak.lock()) self->OnEvent(ev);
  });
  link.AddTokenRefusedHandler([weak](const std::string& refused) {
    if (auto self = weak.lock()) self->OnTokenRefused(refused);
  });
}

// Does not wait for pending calls: a deadline of 0 cancels them. Call Shutdown with a longer one
// first to let them finish.
NetworkAccounts::~NetworkAccounts() { Shutdown(std::chrono::milliseconds(0)); }

void NetworkAccounts::CreateAccount(std::string email, std::string password, Completion done) {
  json req = {{"op", "account.create"}, {"email", std::move(email)}, {"password", password}};
  // The request has its own copy by now, so the argument can be wiped before the call is sent.
  sodium_memzero(password.data(), password.size());
  impl_->Call(std::move(req), false, std::move(done), impl_->NewSession());
}

void NetworkAccounts::SignIn(std::string email, std::string password, Completion done) {
  json req = {{"op", "account.signIn"}, {"email", std::move(email)}, {"password", password}};
  sodium_memzero(password.data(), password.size());
  impl_->Call(std::move(req), false, std::move(done), impl_->NewSession());
}

void NetworkAccounts::SignOut() {
  std::string old;
  bool had;
  {
    std::lock_guard lock(impl_->mutex);
    // A token without an account means that an earlier sign-out is still queued. A further task is
    // harmless: it finds the token already cleared and returns.
    had = impl_->current.has_value() || !impl_->token.empty();
    old = impl_->token;
    impl_->current.reset();
  }
  if (!had) return;
  // The saved state, the event and the server's sign-out follow on the
  // link's thread, after the calls made before this one.
  std::weak_ptr<Impl> weak = impl_;
  auto run = std::make_shared<std::function<void()>>([weak, old] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex);
      if (self->token != old) return;  // signed in again meanwhile
      self->token.clear();
      self->link.SetToken({});
    }
    // Account and token are both empty now, so this removes the server's entry from the file. It
    // locks the mutex itself, hence after the block.
    self->Save();
    // Raised directly, since `current` was cleared in SignOut() and comparing ids as SetSession
    // does would show no change.
    self->RaiseStateChanged();
    if (!old.empty()) {
      // The link no longer has the token, so it travels in the request. There is no reply handler:
      // the local sign-out stands whatever the server answers.
      net::Call call(json{{"op", "account.signOut"}, {"token", old}}, net::CallKind::Once, self->options.call_timeout, {});
      call.attach_token = false;
      call.owner = self->owner;
      self->link.Send(std::move(call));
    }
  });
  {
    std::lock_guard lock(impl_->mutex);
    impl_->link.SetToken({});
  }
  // If the link takes no more work, the task runs here so that the saved sign-in is still removed.
  if (!impl_->link.Post([run] { (*run)(); })) (*run)();
}

std::optional<Account> NetworkAccounts::CurrentAccount() const { return impl_->Current(); }

SubscriptionId NetworkAccounts::SubscribeStateChanged(StateHandler handler) {
  return impl_->handlers.Add(std::move(handler));
}

void NetworkAccounts::Unsubscribe(SubscriptionId id) { impl_->handlers.Remove(id); }

namespace {
bool SignedIn(const std::optional<Account>& a) { return a.has_value(); }
}  // namespace

void NetworkAccounts::Reauthenticate(EmailCredential credential, Completion done) {
  // Answered without asking the server, but through FailLater, so `done` normally runs on the
  // link's thread as it does for a real reply.
  if (!SignedIn(impl_->Current())) return impl_->FailLater(std::move(done), Status::Failed, texts::kNobody, false);
  json req = {{"op", "account.reauth"}, {"email", std::move(credential.email)}, {"password", credential.password}};
  sodium_memzero(credential.password.data(), credential.password.size());
  // Sent with the session token, by which this call belongs to the signed-in account; the reply
  // brings no new token, so SameSession reads it.
  impl_->Call(std::move(req), true, std::move(done), impl_->SameSession());
}

void NetworkAccounts::ChangeEmail(std::string new_email, Completion done) {
  if (!SignedIn(impl_->Current())) return impl_->FailLater(std::move(done), Status::Failed, texts::kNobody, false);
  // No check for a recent sign-in is made on this side; a refusal by the server reaches `done` as
  // a failed result.
  impl_->Call({{"op", "account.changeEmail"}, {"email", std::move(new_email)}}, true, std::move(done),
              impl_->SameSession());
}

void NetworkAccounts::ChangePassword(std::string new_password, Completion done) {
  if (!SignedIn(impl_->Current())) return impl_->FailLater(std::move(done), Status::Failed, texts::kNobody, false);
  json req = {{"op", "account.changePassword"}, {"password", new_password}};
  sodium_memzero(new_password.data(), new_password.size());
  impl_->Call(std::move(req), true, std::move(done), impl_->SameSession());
}

void NetworkAccounts::DeleteAccount(Completion done) {
  // Remembered from the time of the call: the reply's body is not read, and the result carries
  // this account.
  const auto cur = impl_->Current();
  if (!SignedIn(cur)) return impl_->FailLater(std::move(done), Status::Failed, texts::kNobody, false);
  std::weak_ptr<Impl> weak = impl_;
  impl_->Call({{"op", "account.delete"}}, true, std::move(done),
              [weak, cur](const json&, std::optional<Account>* user) -> std::string {
                *user = cur;
                if (auto self = weak.lock()) {
                  const auto now = self->Current();
                  // Signs out only if the deleted account is still the current one; a different
                  // user who signed in meanwhile stays.
                  if (now && now->user_id == cur->user_id) self->SetSession(std::nullopt, {});
                }
                return {};
              });
}

bool NetworkAccounts::Settle(std::chrono::milliseconds deadline) {
  // Replies are handled on this thread, so waiting on it would hold up the very calls it waits
  // for.
  if (impl_->link.OnLinkThread()) {
    log::Warning("accounts: Settle called from a completion; ignored");
    return false;
  }
  if (impl_->calls.WaitIdle(deadline)) return true;
  log::Warning("accounts: calls still in flight after " + std::to_string(deadline.count()) + " ms");
  return false;
}

void NetworkAccounts::Shutdown(std::chrono::milliseconds deadline) {
  // A second Shutdown does nothing, so the destructor can follow an explicit one.
  if (impl_->calls.Closed()) return;
  if (deadline.count() > 0) Settle(deadline);
  // Closed before cancelling: a completion that starts a new call while being cancelled gets
  // Cancelled at once instead of sending it.
  impl_->calls.Close();
  impl_->handlers.Clear();
  impl_->link.Cancel(impl_->owner);
  impl_->calls.Forget();
}

}  // namespace hf::auth
