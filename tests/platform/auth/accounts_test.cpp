// The embedded account service.
#include "platform/auth/embedded_accounts.hpp"
#include "platform/engine/log.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace hf::auth {
namespace {

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
    static std::atomic<int> n{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("hf_auth_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::remove_all(dir_);
    Start();
  }
  void TearDown() override {
    accounts_.reset();
    std::filesystem::remove_all(dir_);
  }

  void Start(AccountsOptions o = AccountsOptions::CheapHashForTests()) {
    accounts_.reset();
    o.clock = [this] { return now_ms_.load(); };
    accounts_ = std::make_unique<EmbeddedAccounts>(dir_, o);
    events_ = 0;
    accounts_->SubscribeStateChanged([this] {
      ++events_;
      event_thread_ = std::this_thread::get_id();
    });
  }

  AuthResult Call(const std::function<void(Completion)>& call) {
    std::promise<AuthResult> p;
    call([&](const AuthResult& r) { p.set_value(r); });
    return p.get_future().get();
  }
  AuthResult Create(const std::string& email, const std::string& pw) {
    return Call([&](Completion d) { accounts_->CreateAccount(email, pw, std::move(d)); });
  }
  AuthResult SignIn(const std::string& email, const std::string& pw) {
    return Call([&](Completion d) { accounts_->SignIn(email, pw, std::move(d)); });
  }
  AuthResult Reauth(const std::string& email, const std::string& pw) {
    return Call([&](Completion d) { accounts_->Reauthenticate({email, pw}, std::move(d)); });
  }

  std::filesystem::path dir_;
  std::atomic<int64_t> now_ms_{1'700'000'000'000};
  std::unique_ptr<EmbeddedAccounts> accounts_;
  std::atomic<int> events_{0};
  std::thread::id event_thread_;
};

TEST_F(AccountsTest, CreateSignsTheAccountIn) {
  auto r = Create("alixveli@harfiyen.app", "secret1zudivu");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r.user);
  EXPECT_EQ(r.user->user_id.size(), 28u);
  EXPECT_EQ(r.user->email, "alixveli@harfiyen.app");
  ASSERT_TRUE(accounts_->CurrentAccount());
  EXPECT_EQ(*accounts_->CurrentAccount(), *r.user);
  EXPECT_EQ(accounts_->CurrentUserId(), r.user->user_id);
  accounts_->Settle();
  EXPECT_EQ(events_, 1);
}

TEST_F(AccountsTest, CompletionsAndEventsRunOnTheServiceThread) {
  std::promise<std::thread::id> done;
  accounts_->CreateAccount("a@b.c", "password", [&](const AuthResult&) { done.set_value(std::this_thread::get_id()); });
  const auto t = done.get_future().get();
  accounts_->Settle();
  EXPECT_NE(t, std::this_thread::get_id());
  EXPECT_EQ(event_thread_, t);
}

TEST_F(AccountsTest, DuplicateEmailFailsAndTheFirstAccountStays) {
  auto first = Create("guest12345@harfiyen.app", "password1");
  ASSERT_TRUE(first.ok());
  auto second = Create("Guest12345@Harfiyen.app", "password2");
  EXPECT_EQ(second.status, Status::Failed);
  EXPECT_EQ(second.error, "The email address is already in use by another account.");
  EXPECT_FALSE(second.user);
  EXPECT_EQ(accounts_->CurrentUserId(), first.user->user_id);
}

TEST_F(AccountsTest, WrongPasswordAndUnknownEmailFail) {
  auto a = Create("a@x.y", "correct-horse");
  ASSERT_TRUE(a.ok());
  auto wrong = SignIn("a@x.y", "battery-staple");
  EXPECT_EQ(wrong.status, Status::Failed);
  EXPECT_EQ(wrong.error, "The password is invalid or the user does not have a password.");
  EXPECT_EQ(accounts_->CurrentUserId(), a.user->user_id) << "a failed sign-in leaves the previous account signed in";
  auto unknown = SignIn("nobody@x.y", "correct-horse");
  EXPECT_EQ(unknown.status, Status::Failed);
  EXPECT_NE(unknown.error.find("no user record"), std::string::npos);
}

TEST_F(AccountsTest, SignInSwitchesAccountsAndRaisesTheEvent) {
  auto a = Create("a@x.y", "password-a");
  auto b = Create("b@x.y", "password-b");
  ASSERT_TRUE(a.ok() && b.ok());
  accounts_->Settle();
  EXPECT_EQ(events_, 2);
  auto again = SignIn("A@X.Y", "password-a");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.user->user_id, a.user->user_id);
  EXPECT_EQ(accounts_->CurrentUserId(), a.user->user_id);
  accounts_->Settle();
  EXPECT_EQ(events_, 3);
  ASSERT_TRUE(SignIn("a@x.y", "password-a").ok());
  accounts_->Settle();
  EXPECT_EQ(events_, 3) << "signing in the account already signed in changes nothing";
}

TEST_F(AccountsTest, SignOutIsImmediateAndRaisesTheEvent) {
  ASSERT_TRUE(Create("a@x.y", "password").ok());
  accounts_->Settle();
  const int before = events_;
  accounts_->SignOut();
  EXPECT_FALSE(accounts_->CurrentAccount());
  EXPECT_EQ(accounts_->CurrentUserId(), "");
  accounts_->Settle();
  EXPECT_EQ(events_, before + 1);
  accounts_->SignOut();
  accounts_->Settle();
  EXPECT_EQ(events_, before + 1) << "nobody to sign out: no event";
}

TEST_F(AccountsTest, BadEmailAndWeakPasswordFail) {
  EXPECT_EQ(Create("no-at-sign", "password").error, "The email address is badly formatted.");
  EXPECT_EQ(Create("@x.y", "password").error, "The email address is badly formatted.");
  EXPECT_EQ(Create("a b@x.y", "password").error, "The email address is badly formatted.");
  EXPECT_NE(Create("a@x.y", "12345").error.find("at least 6"), std::string::npos);
  EXPECT_TRUE(Create("çağrı@x.y", "123456").ok()) << "letters of any script in the local part";
}

TEST_F(AccountsTest, ReauthenticationThenEmailAndPasswordChange) {
  auto a = Create("eski@harfiyen.app", "old-pass-zudivu");
  ASSERT_TRUE(a.ok());
  now_ms_ += 10 * 60 * 1000;  // ten minutes later: no longer a recent sign-in
  auto stale = Call([&](Completion d) { accounts_->ChangeEmail("yeni@harfiyen.app", std::move(d)); });
  EXPECT_EQ(stale.status, Status::Failed);
  EXPECT_NE(stale.error.find("requires recent authentication"), std::string::npos);
  EXPECT_FALSE(Reauth("eski@harfiyen.app", "wrong-pass").ok());

  auto re = Reauth("eski@harfiyen.app", "old-pass-zudivu");
  ASSERT_TRUE(re.ok()) << re.error;
  auto email = Call([&](Completion d) { accounts_->ChangeEmail("yeni@harfiyen.app", std::move(d)); });
  ASSERT_TRUE(email.ok()) << email.error;
  EXPECT_EQ(email.user->email, "yeni@harfiyen.app");
  EXPECT_EQ(accounts_->CurrentAccount()->email, "yeni@harfiyen.app");
  auto pw = Call([&](Completion d) { accounts_->ChangePassword("new-pass-zudivu", std::move(d)); });
  ASSERT_TRUE(pw.ok()) << pw.error;
  accounts_->Settle();
  EXPECT_EQ(events_, 1) << "changing e-mail or password keeps the account signed in";

  accounts_->SignOut();
  EXPECT_FALSE(SignIn("eski@harfiyen.app", "old-pass-zudivu").ok()) << "the old e-mail is gone";
  EXPECT_FALSE(SignIn("yeni@harfiyen.app", "old-pass-zudivu").ok()) << "the old password is gone";
  auto back = SignIn("yeni@harfiyen.app", "new-pass-zudivu");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.user->user_id, a.user->user_id) << "the same account";
  EXPECT_TRUE(Create("eski@harfiyen.app", "another1").ok()) << "the old e-mail is free again";
}

TEST_F(AccountsTest, ReauthenticationWithAnotherAccountsCredentialFails) {
  ASSERT_TRUE(Create("b@x.y", "password-b").ok());
  ASSERT_TRUE(Create("a@x.y", "password-a").ok());
  auto r = Reauth("b@x.y", "password-b");
  EXPECT_EQ(r.status, Status::Failed);
  EXPECT_NE(r.error.find("do not correspond"), std::string::npos);
  accounts_->SignOut();
  EXPECT_EQ(Reauth("a@x.y", "password-a").error, "No user is currently signed in.");
}

TEST_F(AccountsTest, EmailChangeToATakenEmailFails) {
  ASSERT_TRUE(Create("b@x.y", "password-b").ok());
  ASSERT_TRUE(Create("a@x.y", "password-a").ok());
  auto r = Call([&](Completion d) { accounts_->ChangeEmail("B@x.y", std::move(d)); });
  EXPECT_EQ(r.error, "The email address is already in use by another account.");
  EXPECT_EQ(accounts_->CurrentAccount()->email, "a@x.y");
}

TEST_F(AccountsTest, DeletionSignsOutAndRemovesTheAccount) {
  auto a = Create("gone@x.y", "password");
  ASSERT_TRUE(a.ok());
  accounts_->Settle();
  auto del = Call([&](Completion d) { accounts_->DeleteAccount(std::move(d)); });
  ASSERT_TRUE(del.ok()) << del.error;
  EXPECT_EQ(del.user->user_id, a.user->user_id);
  EXPECT_FALSE(accounts_->CurrentAccount());
  accounts_->Settle();
  EXPECT_EQ(events_, 2);
  EXPECT_FALSE(SignIn("gone@x.y", "password").ok());
  auto fresh = Create("gone@x.y", "password");
  ASSERT_TRUE(fresh.ok());
  EXPECT_NE(fresh.user->user_id, a.user->user_id);
  Start();  // and it stays deleted
  EXPECT_EQ(accounts_->CurrentUserId(), fresh.user->user_id);
  accounts_->SignOut();
  EXPECT_EQ(Call([&](Completion d) { accounts_->DeleteAccount(std::move(d)); }).error, "No user is currently signed in.");
}

TEST_F(AccountsTest, DeletionNeedsARecentSignIn) {
  ASSERT_TRUE(Create("a@x.y", "password").ok());
  now_ms_ += 6 * 60 * 1000;
  EXPECT_FALSE(Call([&](Completion d) { accounts_->DeleteAccount(std::move(d)); }).ok());
  EXPECT_TRUE(accounts_->CurrentAccount());
  ASSERT_TRUE(Reauth("a@x.y", "password").ok());
  EXPECT_TRUE(Call([&](Completion d) { accounts_->DeleteAccount(std::move(d)); }).ok());
}

TEST_F(AccountsTest, SignedInAccountIsRestoredAfterARestart) {
  auto a = Create("kalici@x.y", "password");
  ASSERT_TRUE(a.ok());
  Start();
  // Known from the first call on: the game's start-up reads it at once.
  ASSERT_TRUE(accounts_->CurrentAccount());
  EXPECT_EQ(*accounts_->CurrentAccount(), *a.user);
  EXPECT_TRUE(accounts_->IsPersistent());
  EXPECT_EQ(events_, 0) << "restoring is not a change";
  accounts_->SignOut();
  accounts_->Settle();
  Start();
  EXPECT_FALSE(accounts_->CurrentAccount()) << "a sign-out survives a restart too";
  EXPECT_TRUE(SignIn("kalici@x.y", "password").ok());
}

TEST_F(AccountsTest, NoPlainPasswordAnywhereOnDisk) {
  const std::string first = "Pw-Unique-7f3a9zudivu";
  const std::string second = "Second-Q8w7e6zudivu";
  ASSERT_TRUE(Create("disk@x.y", first).ok());
  ASSERT_TRUE(SignIn("disk@x.y", first).ok());
  ASSERT_TRUE(Reauth("disk@x.y", first).ok());
  ASSERT_TRUE(Call([&](Completion d) { accounts_->ChangePassword(second, std::move(d)); }).ok());
  ASSERT_TRUE(SignIn("disk@x.y", second).ok());
  ASSERT_TRUE(SignIn("disk@x.y", "a-wrong-guess-1").status == Status::Failed);
  accounts_->Settle();
  // Look at the files while the store is open (write-ahead log included)
  // and again after it is closed.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) accounts_.reset();
    size_t files = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir_)) {
      if (!f.is_regular_file()) continue;
      ++files;
      std::ifstream in(f.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      for (const auto& pw : {first, second, std::string("a-wrong-guess-1")})
        EXPECT_EQ(bytes.find(pw), std::string::npos) << pw << " in " << f.path();
    }
    EXPECT_GT(files, 0u);
  }
  for (const auto& e : log::Captured()) {
    EXPECT_EQ(e.text.find(first), std::string::npos);
    EXPECT_EQ(e.text.find(second), std::string::npos);
  }
  // What is stored is an Argon2id hash.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "accounts.sqlite3").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT password_hash FROM accounts", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_F(AccountsTest, TheDefaultCostIsAListedSettingAndEveryNewAccountGetsIt) {
  // Argon2id settings of equal strength for stored passwords: memory in KiB, passes.
  const std::vector<std::pair<size_t, uint64_t>> listed = {{47104, 1}, {19456, 2}, {12288, 3}, {9216, 4}, {7168, 5}};
  const HashCost cost;
  bool meets = false;
  for (auto [kib, passes] : listed) meets |= cost.memory_bytes >= kib * 1024 && cost.passes >= passes;
  EXPECT_TRUE(meets) << cost.memory_bytes << " bytes, " << cost.passes << " passes";
  EXPECT_LE(cost.memory_bytes, size_t{20} << 20) << "a first start stays small";
  const AccountsOptions options;
  EXPECT_EQ(options.hash_passes, cost.passes);
  EXPECT_EQ(options.hash_memory_bytes, cost.memory_bytes);
  Start(options);
  ASSERT_TRUE(Create("a@x.y", "password").ok());
  accounts_.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "accounts.sqlite3").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT password_hash FROM accounts", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  const std::string want = "$argon2id$v=19$m=" + std::to_string(cost.memory_bytes / 1024) +
                           ",t=" + std::to_string(cost.passes) + ",p=1$";
  EXPECT_EQ(hash.rfind(want, 0), 0u) << hash;
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_F(AccountsTest, HashOfAnotherCostIsRenewedAtSignIn) {
  ASSERT_TRUE(Create("a@x.y", "password").ok());
  auto stronger = AccountsOptions::CheapHashForTests();
  stronger.hash_passes += 1;
  Start(stronger);
  ASSERT_TRUE(SignIn("a@x.y", "password").ok());
  accounts_.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "accounts.sqlite3").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT password_hash FROM accounts", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  EXPECT_NE(hash.find("t=" + std::to_string(stronger.hash_passes)), std::string::npos) << hash;
  sqlite3_finalize(st);
  sqlite3_close(raw);
  Start(stronger);
  EXPECT_TRUE(SignIn("a@x.y", "password").ok());
}

TEST_F(AccountsTest, HeldCompletionArrivesLate) {
  accounts_->HoldCompletions(true);
  std::atomic<int> calls{0};
  accounts_->CreateAccount("late@x.y", "password", [&](const AuthResult& r) { calls += r.ok(); });
  accounts_->Settle();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(accounts_->HeldCount(), 1u);
  EXPECT_TRUE(accounts_->CurrentAccount()) << "the call itself took effect";
  accounts_->HoldCompletions(false);
  accounts_->ReleaseHeld();
  accounts_->Settle();
  EXPECT_EQ(calls, 1);
}

TEST_F(AccountsTest, FailNextFailsOrCancelsOneCall) {
  accounts_->FailNext(AccountOp::Create, Status::Cancelled, "cancelled by the test");
  auto r = Create("a@x.y", "password");
  EXPECT_EQ(r.status, Status::Cancelled);
  EXPECT_FALSE(accounts_->CurrentAccount());
  accounts_->FailNext(AccountOp::SignIn);
  EXPECT_TRUE(Create("a@x.y", "password").ok()) << "a fault for sign-in leaves creation alone";
  auto s = SignIn("a@x.y", "password");
  EXPECT_EQ(s.status, Status::Failed);
  EXPECT_EQ(s.error, "injected fault");
  EXPECT_TRUE(SignIn("a@x.y", "password").ok());
}

TEST_F(AccountsTest, DamagedFileRunsInMemory) {
  accounts_.reset();
  std::filesystem::create_directories(dir_);
  { std::ofstream(dir_ / "accounts.sqlite3", std::ios::binary) << std::string(4096, '\x33'); }
  Start();
  EXPECT_FALSE(accounts_->IsPersistent());
  EXPECT_TRUE(log::Contains(log::Level::Error, "running in memory only"));
  EXPECT_NE(accounts_->MemoryOnlyReason().find("accounts.sqlite3"), std::string::npos) << accounts_->MemoryOnlyReason();
  EXPECT_TRUE(Create("a@x.y", "password").ok());
}

TEST_F(AccountsTest, TheFileIsReadableByTheUserOnly) {
  ::umask(022);
  ASSERT_TRUE(Create("a@x.y", "password").ok());
  accounts_.reset();
  ::chmod((dir_ / "accounts.sqlite3").c_str(), 0644);  // as an earlier version left it
  Start();
  ASSERT_TRUE(accounts_->IsPersistent());
  for (const char* name : {"accounts.sqlite3", "accounts.sqlite3-wal", "accounts.sqlite3-shm"}) {
    struct stat st {};
    if (::stat((dir_ / name).c_str(), &st) != 0) continue;  // not every mode makes every file
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  accounts_.reset();
  std::filesystem::remove_all(dir_);
  Start();
  ASSERT_TRUE(Create("b@x.y", "password").ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "accounts.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "made private from the start";
}

TEST_F(AccountsTest, ANamedPipeInPlaceOfTheFileIsRefusedWithoutHanging) {
  accounts_.reset();
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  ASSERT_EQ(::mkfifo((dir_ / "accounts.sqlite3").c_str(), 0600), 0);
  std::promise<void> started;
  auto result = started.get_future();
  std::thread([&] {
    Start();
    started.set_value();
  }).detach();
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the service hangs on a named pipe";
    std::_Exit(1);
  }
  EXPECT_FALSE(accounts_->IsPersistent());
  EXPECT_NE(accounts_->MemoryOnlyReason().find("not a regular file"), std::string::npos)
      << accounts_->MemoryOnlyReason();
}

TEST_F(AccountsTest, MemoryOnlyWithoutADataFolder) {
  accounts_.reset();
  auto o = AccountsOptions::CheapHashForTests();
  EmbeddedAccounts mem({}, o);
  EXPECT_FALSE(mem.IsPersistent());
  std::promise<AuthResult> p;
  mem.CreateAccount("a@x.y", "password", [&](const AuthResult& r) { p.set_value(r); });
  EXPECT_TRUE(p.get_future().get().ok());
}

}  // namespace
}  // namespace hf::auth
