// The network account service against a fake peer: sessions kept across a
// restart, what signs the player out and what does not, malformed replies.
#include "platform/auth/network_accounts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <future>
#include <sstream>

#include "fake_server.hpp"
#include "platform/auth/account_store.hpp"
#include "platform/net/server_link.hpp"
#include "../../support/temp_folder.hpp"

namespace hf::auth {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::FakeServer;

const std::string kToken = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

net::LinkOptions Quick() {
  net::LinkOptions o;
  o.connect_timeout = 2000ms;
  o.backoff_first = 20ms;
  o.backoff_max = 100ms;
  return o;
}

net::ServerUrl Url(const FakeServer& s) {
  net::ServerUrl u;
  net::ParseServerUrl(s.Url(), &u);
  return u;
}

// A peer that plays the account server for one account.
void PlayAccounts(FakeServer& server, std::atomic<bool>* refuse_resume = nullptr) {
  server.OnRequest([refuse_resume](FakeServer& s, const json& req) {
    const std::string op = req.value("op", "");
    const json user = {{"uid", "U1"}, {"email", "a@b.co"}};
    if (op == "account.create" || op == "account.signIn") {
      if (req.value("password", "") != "secret1") return s.ReplyError(req, "auth_failed", texts::kWrongPassword);
      return s.ReplyOk(req, {{"user", user}, {"token", kToken}});
    }
    if (op == "account.resume") {
      if (refuse_resume && *refuse_resume) return s.ReplyError(req, "token_refused", "expired");
      return s.ReplyOk(req, {{"user", {{"uid", "U1"}, {"email", "new@b.co"}}}});
    }
    s.ReplyOk(req, {{"user", user}});
  });
}

struct Game {
  Game(const FakeServer& server, const std::filesystem::path& dir) : link(Url(server), Quick()), accounts(link, dir) {
    accounts.SubscribeStateChanged([this] { ++events; });
  }
  AuthResult Run(const std::function<void(Completion)>& call) {
    auto p = std::make_shared<std::promise<AuthResult>>();
    auto f = p->get_future();
    call([p](const AuthResult& r) { p->set_value(r); });
    if (f.wait_for(15s) != std::future_status::ready) {
      ADD_FAILURE() << "no completion";
      return {};
    }
    return f.get();
  }
  net::ServerLink link;
  NetworkAccounts accounts;
  std::atomic<int> events{0};
};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NetworkAccountsTest, ASignInIsKeptSealedAndRestoredAtTheNextStart) {
  FakeServer server;
  PlayAccounts(server);
  testing::TempFolder dir;
  {
    Game g(server, dir.path());
    g.link.Start();
    EXPECT_FALSE(g.accounts.CurrentAccount());
    AuthResult wrong = g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "nope!!", d); });
    EXPECT_EQ(wrong.error, texts::kWrongPassword);
    AuthResult r = g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "secret1", d); });
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.user->user_id, "U1");
    EXPECT_EQ(g.accounts.CurrentUserId(), "U1");
    EXPECT_EQ(g.events.load(), 1);
    EXPECT_EQ(g.link.Token(), kToken);
    EXPECT_FALSE(server.Received("account.signIn").back().contains("token")) << "a sign-in carries no old token";
  }
  const auto file = dir.path() / "online-sessions.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = ReadAll(file);
  EXPECT_EQ(text.find(kToken), std::string::npos) << "the token is sealed";
  EXPECT_EQ(text.find("secret1"), std::string::npos);

  // The next start knows the account before any call, and checks the token.
  Game g(server, dir.path());
  EXPECT_EQ(g.accounts.CurrentUserId(), "U1");
  g.link.Start();
  ASSERT_TRUE(server.WaitForOp("account.resume"));
  EXPECT_EQ(server.Received("account.resume").back().value("token", ""), kToken);
  // The e-mail the server knows now replaces the saved one; no event.
  for (int i = 0; i < 500 && g.accounts.CurrentAccount()->email != "new@b.co"; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(g.accounts.CurrentAccount()->email, "new@b.co");
  EXPECT_EQ(g.events.load(), 0);
}

TEST(NetworkAccountsTest, ADamagedSessionFileSignsNobodyInAndIsKeptAsideWhenReplaced) {
  FakeServer server;
  PlayAccounts(server);
  testing::TempFolder dir;
  const auto file = dir.path() / "online-sessions.json";
  {
    std::ofstream out(file);
    out << "{\"sessions\": {\"ws://elsewhere/\": ";  // cut short
  }
  Game g(server, dir.path());
  EXPECT_FALSE(g.accounts.CurrentAccount());
  g.link.Start();
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "secret1", d); }).ok());
  EXPECT_EQ(ReadAll(dir.path() / "online-sessions.json.damaged"), "{\"sessions\": {\"ws://elsewhere/\": ");
  const json now = json::parse(ReadAll(file), nullptr, false);
  ASSERT_TRUE(now.is_object());
  EXPECT_EQ(now["sessions"][server.Url()]["user"]["uid"], "U1");
  // A damaged entry for this server alone: signed out, the other entries stay.
  json edited = now;
  edited["sessions"]["ws://other/"] = {{"user", {{"uid", "U9"}, {"email", "o@b.co"}}}, {"token", "x"}};
  edited["sessions"][server.Url()]["token"] = "not base64 at all!";
  {
    std::ofstream out(file);
    out << edited.dump();
  }
  Game again(server, dir.path());
  EXPECT_FALSE(again.accounts.CurrentAccount());
  EXPECT_NE(ReadAll(file).find("ws://other/"), std::string::npos);
}

TEST(NetworkAccountsTest, OnlyTheServersRefusalOrRevocationSignsOut) {
  FakeServer server;
  std::atomic<bool> refuse{false};
  PlayAccounts(server, &refuse);
  testing::TempFolder dir;
  Game g(server, dir.path());
  g.link.Start();
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "secret1", d); }).ok());
  const int after_sign_in = g.events.load();

  // A dropped connection keeps the sign-in; the next connection checks it.
  server.DropConnection();
  ASSERT_TRUE(server.WaitForOp("account.resume"));
  EXPECT_EQ(g.accounts.CurrentUserId(), "U1");
  EXPECT_EQ(g.events.load(), after_sign_in);

  // A refusal does sign out, through the event, and forgets the saved token.
  refuse = true;
  server.DropConnection();
  ASSERT_TRUE(server.WaitForOp("account.resume", 2));
  for (int i = 0; i < 500 && g.events.load() < after_sign_in + 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(g.accounts.CurrentAccount());
  EXPECT_EQ(g.events.load(), after_sign_in + 1);
  EXPECT_TRUE(g.link.Token().empty());
  EXPECT_EQ(ReadAll(dir.path() / "online-sessions.json").find("U1"), std::string::npos);

  // A revocation event for the signed-in account signs out too.
  refuse = false;
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "secret1", d); }).ok());
  server.Send(json{{"ev", "session"}, {"state", "revoked"}, {"uid", "someone else"}});
  server.Send(json{{"ev", "session"}, {"state", "revoked"}, {"uid", "U1"}});
  const int signed_in_again = after_sign_in + 2;
  for (int i = 0; i < 500 && g.events.load() < signed_in_again + 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(g.accounts.CurrentAccount());
  EXPECT_EQ(g.events.load(), signed_in_again + 1) << "only the event for the signed-in account signs out";
}

TEST(NetworkAccountsTest, ARefusalOfAnOldTokenLeavesTheAccountThatReplacedItSignedIn) {
  // Two accounts with their own tokens; one request made under the first
  // token is answered only after the second account has signed in.
  const std::string first = kToken, second = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
  FakeServer server;
  std::mutex held_lock;
  std::optional<json> held;
  server.OnRequest([&](FakeServer& s, const json& req) {
    const std::string op = req.value("op", "");
    if (op == "account.signIn") {
      const bool one = req.value("email", "") == "a@b.co";
      return s.ReplyOk(req, {{"user", {{"uid", one ? "U1" : "U2"}, {"email", req.value("email", "")}}},
                             {"token", one ? first : second}});
    }
    if (op == "db.get") {
      std::lock_guard lock(held_lock);
      held = req;
      return;
    }
    s.ReplyOk(req);
  });
  testing::TempFolder dir;
  Game g(server, dir.path());
  g.link.Start();
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "secret1", d); }).ok());
  std::promise<net::Reply> late;
  g.link.Send(net::Call(json{{"op", "db.get"}, {"path", "x"}}, net::CallKind::Read, 10000ms,
                        [&](const net::Reply& r) { late.set_value(r); }));
  ASSERT_TRUE(server.WaitForOp("db.get"));
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.SignIn("c@d.co", "secret2", d); }).ok());
  ASSERT_EQ(g.accounts.CurrentUserId(), "U2");
  const int events = g.events.load();
  {
    std::lock_guard lock(held_lock);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value("token", ""), first);
    server.ReplyError(*held, "token_refused", "expired");
  }
  auto f = late.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get().code, net::kTokenRefused);
  // Whatever the link does with the refusal has been done by now.
  ASSERT_TRUE(g.link.Flush(5s));
  EXPECT_EQ(g.accounts.CurrentUserId(), "U2") << "the old token's refusal is not the new account's";
  EXPECT_EQ(g.events.load(), events);
  EXPECT_EQ(g.link.Token(), second);
}

TEST(NetworkAccountsTest, ASignOutIsSavedSoTheNextStartIsSignedOut) {
  FakeServer server;
  PlayAccounts(server);
  testing::TempFolder dir;
  {
    Game g(server, dir.path());
    g.link.Start();
    ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.SignIn("a@b.co", "secret1", d); }).ok());
    const int events = g.events.load();
    g.accounts.SignOut();
    EXPECT_FALSE(g.accounts.CurrentAccount());
    ASSERT_TRUE(server.WaitForOp("account.signOut"));
    for (int i = 0; i < 500 && g.events.load() < events + 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(g.events.load(), events + 1);
  }
  Game next(server, dir.path());
  EXPECT_FALSE(next.accounts.CurrentAccount()) << "the sign-out did not reach the saved session";
  EXPECT_TRUE(next.link.Token().empty());
}

TEST(NetworkAccountsTest, AMalformedReplySignsNobodyInAndSaysWhy) {
  struct Case {
    json fields;
    std::string text;
  };
  const std::vector<Case> cases = {
      {json::object(), "no account"},
      {{{"user", {{"uid", "U/1"}, {"email", "a@b.co"}}}, {"token", kToken}}, "not a key"},
      {{{"user", {{"uid", "U1"}, {"email", 5}}}, {"token", kToken}}, "no e-mail"},
      {{{"user", {{"uid", "U1"}, {"email", "a@b.co"}}}}, "no session token"},
      {{{"user", {{"uid", "U1"}, {"email", "a@b.co"}}}, {"token", "has space"}}, "character"},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.OnRequest([&](FakeServer& s, const json& req) { s.ReplyOk(req, c.fields); });
    testing::TempFolder dir;
    Game g(server, dir.path());
    g.link.Start();
    AuthResult r = g.Run([&](Completion d) { g.accounts.CreateAccount("a@b.co", "secret1", d); });
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("malformed reply from the server"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.text), std::string::npos) << r.error;
    EXPECT_FALSE(g.accounts.CurrentAccount());
    EXPECT_EQ(g.events.load(), 0);
  }
}

TEST(NetworkAccountsTest, CallsNeedingAnAccountFailAtOnceWithoutOneAndDeletionSignsOut) {
  FakeServer server;
  PlayAccounts(server);
  testing::TempFolder dir;
  Game g(server, dir.path());
  g.link.Start();
  EXPECT_EQ(g.Run([&](Completion d) { g.accounts.ChangeEmail("x@y.co", d); }).error, texts::kNobody);
  EXPECT_EQ(g.Run([&](Completion d) { g.accounts.DeleteAccount(d); }).error, texts::kNobody);
  EXPECT_TRUE(server.Received().empty());
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.CreateAccount("a@b.co", "secret1", d); }).ok());
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.Reauthenticate({"a@b.co", "secret1"}, d); }).ok());
  EXPECT_EQ(server.Received("account.reauth").back().value("token", ""), kToken);
  ASSERT_TRUE(g.Run([&](Completion d) { g.accounts.DeleteAccount(d); }).ok());
  EXPECT_FALSE(g.accounts.CurrentAccount());
  EXPECT_EQ(g.events.load(), 2);
  g.accounts.SignOut();  // nobody: nothing happens
  EXPECT_EQ(g.events.load(), 2);
}

}  // namespace
}  // namespace hf::auth
