// Sessions under attack: a stolen token, a deleted account's other devices,
// a second sign-in on one connection, a session kept alive by its use, and
// account calls on a store that cannot save.
#include "account_calls.hpp"
#include "server/backend.hpp"
#include "server/storage.hpp"
#include "server_fixture.hpp"

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <csignal>
#include <map>

namespace hf::testing {
namespace {

using Json = nlohmann::json;
using ::testing::HasSubstr;

constexpr int64_t kDay = int64_t{24} * 3600 * 1000;

class Sessions : public ServerTest {
 protected:
  // The next event that is not `ev` of the kind `skip`.
  static std::optional<Json> NextEventBut(WsClient& c, const std::string& skip) {
    for (;;) {
      auto e = c.NextEvent();
      if (!e || (*e)["ev"] != skip) return e;
    }
  }
};

// A thief holding another device's token keeps nothing after the owner
// changes the e-mail or the password: the token is refused, the thief's
// connection is told and its subscriptions end; the session that made the
// change goes on.
TEST_F(Sessions, AChangeOfEmailOrPasswordEndsTheAccountsOtherSessions) {
  int n = 0;
  for (const CredentialChange& c : kCredentialChanges) {
    SCOPED_TRACE(c.op);
    const std::string email = "owner" + std::to_string(n++) + "@example.com";
    auto owner = Connect();
    std::string owner_token;
    const std::string uid = SignUp(*owner, email, &owner_token);
    ASSERT_EQ(Set(*owner, "Main/Scores/" + uid, {{"Name", "Owner"}})["ok"], true);

    auto thief = Connect();
    Json stolen = SignIn(*thief, email);
    ASSERT_EQ(stolen["ok"], true) << stolen.dump();
    ASSERT_EQ(thief->Call({{"op", "db.sub"}, {"sub", 4}, {"path", "Main/Scores/" + uid}})["ok"], true);
    ASSERT_TRUE(thief->NextEvent());  // the value on attach

    Json changed = Change(*owner, c);
    ASSERT_EQ(changed["ok"], true) << changed.dump();

    // The thief's connection is told, and hears nothing more of the record.
    auto told = thief->NextEvent();
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, (Json{{"ev", "session"}, {"state", "revoked"}, {"uid", uid}}));
    auto cancelled = thief->NextEvent();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ((*cancelled)["ev"], "cancel");
    EXPECT_EQ((*cancelled)["sub"], 4);
    ASSERT_EQ(Set(*owner, "Main/Scores/" + uid + "/Level", 3)["ok"], true);
    EXPECT_TRUE(thief->Quiet());
    EXPECT_EQ(thief->Call({{"op", "db.get"}, {"path", "Main/Scores/" + uid}})["code"], "unauthenticated");

    // The stolen token is refused anywhere, on any request.
    auto later = Connect();
    EXPECT_EQ(later->Call({{"op", "account.resume"}, {"token", stolen["token"]}})["code"], "token_refused");
    EXPECT_EQ(later->Call({{"op", "db.get"}, {"path", "Main/Scores"}, {"token", stolen["token"]}})["code"],
              "token_refused");

    // The owner's own session goes on, on its connection and by its token.
    EXPECT_EQ(Get(*owner, "Main/Scores/" + uid)["value"]["Level"], 3);
    EXPECT_EQ(later->Call({{"op", "account.resume"}, {"token", owner_token}})["ok"], true);
  }
  // Still so after a restart: the ended sessions are gone from the store.
  RestartServer();
  auto c = Connect();
  EXPECT_EQ(SignIn(*c, "moved@example.com")["ok"], true);
  EXPECT_EQ(SignIn(*c, "owner1@example.com", "another1")["ok"], true);
}

TEST_F(Sessions, ADeletedAccountsOtherConnectionStopsReceiving) {
  auto a = Connect();
  const std::string uid = SignUp(*a, "gone@example.com");
  auto b = Connect();
  ASSERT_EQ(SignIn(*b, "gone@example.com")["ok"], true);
  auto c = Connect();
  const std::string other = SignUp(*c, "other@example.com");
  ASSERT_EQ(Set(*c, "Main/Scores/" + other, {{"Name", "C"}})["ok"], true);

  // b listens to a record that needs an account, and to the server clock,
  // which anybody may read.
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 1}, {"path", "Main/Scores/" + other}})["ok"], true);
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 2}, {"path", "TimeSetter/Time"}})["ok"], true);
  ASSERT_TRUE(b->NextEvent());
  ASSERT_TRUE(b->NextEvent());

  Advance(1000);
  ASSERT_EQ(a->Call({{"op", "account.delete"}})["ok"], true);
  auto told = b->NextEvent();
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, (Json{{"ev", "session"}, {"state", "revoked"}, {"uid", uid}}));
  auto cancelled = b->NextEvent();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, (Json{{"ev", "cancel"}, {"sub", 1}, {"code", "unauthenticated"}, {"error", "the session ended"}}));

  // The record's changes no longer reach b; the clock still does.
  ASSERT_EQ(Set(*c, "Main/Scores/" + other + "/Level", 7)["ok"], true);
  EXPECT_TRUE(b->Quiet());
  ASSERT_EQ(Set(*c, "TimeSetter/Time", {{".sv", "timestamp"}})["ok"], true);
  auto clock = b->NextEvent();
  ASSERT_TRUE(clock);
  EXPECT_EQ((*clock)["sub"], 2);
  // Re-subscribing needs an account again.
  EXPECT_EQ(b->Call({{"op", "db.sub"}, {"sub", 1}, {"path", "Main/Scores/" + other}})["code"], "unauthenticated");
}

TEST_F(Sessions, ASecondSignInOnAConnectionRevokesTheFirstSession) {
  auto c = Connect();
  std::string first;
  SignUp(*c, "twice@example.com", &first);
  Json second = SignIn(*c, "twice@example.com");
  ASSERT_EQ(second["ok"], true);
  ASSERT_NE(second["token"], first);
  auto d = Connect();
  EXPECT_EQ(d->Call({{"op", "db.get"}, {"path", "Main/Scores"}, {"token", first}})["code"], "token_refused");
  EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", first}})["code"], "token_refused");
  EXPECT_EQ(d->Call({{"op", "db.get"}, {"path", "Main/Scores"}, {"token", second["token"]}})["ok"], true);
  // The connection runs under the new one; it is not told of the old one.
  EXPECT_EQ(Get(*c, "Main/Scores")["ok"], true);
  EXPECT_TRUE(c->Quiet());
}

// A session lasts 30 days after its last use, not after its sign-in, and
// its last use survives a restart.
TEST_F(Sessions, ASessionInUseIsRenewed) {
  std::string token;
  {
    auto c = Connect();
    SignUp(*c, "daily@example.com", &token);
  }
  Advance(20 * kDay);
  {
    auto c = Connect();
    ASSERT_EQ(c->Call({{"op", "db.get"}, {"path", "Main/Scores"}, {"token", token}})["ok"], true);
  }
  RestartServer();
  Advance(20 * kDay);  // 40 days after the sign-in, 20 after the last use
  auto c = Connect();
  ASSERT_EQ(c->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
  Advance(31 * kDay);
  auto d = Connect();
  EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", token}})["code"], "token_refused");
}

// A sign-out with a token ends that session, whoever's it is (a token is
// all it takes to use a session, so it is enough to end it); the
// connection's own session stays unless it is that one. Whoever holds the
// ended session is told.
TEST_F(Sessions, ASignOutWithAnotherSessionsTokenEndsThatSessionOnly) {
  auto a = Connect();
  std::string mine;
  const std::string uid = SignUp(*a, "mine@example.com", &mine);
  auto b = Connect();
  Json second = SignIn(*b, "mine@example.com");
  ASSERT_EQ(second["ok"], true);
  auto e = Connect();
  std::string theirs;
  const std::string other = SignUp(*e, "theirs@example.com", &theirs);

  struct Case {
    const char* what;
    WsClient* holder;
    std::string token;
    std::string uid;
  };
  const std::vector<Case> cases = {{"another session of the account", b.get(), second["token"], uid},
                                   {"another account's session", e.get(), theirs, other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(a->Call({{"op", "account.signOut"}, {"token", c.token}})["ok"], true);
    auto told = c.holder->NextEvent();
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, (Json{{"ev", "session"}, {"state", "revoked"}, {"uid", c.uid}}));
    EXPECT_EQ(c.holder->Call({{"op", "db.get"}, {"path", "Main/Scores"}})["code"], "unauthenticated");
    auto d = Connect();
    EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", c.token}})["code"], "token_refused");
    // a's own session is untouched.
    EXPECT_EQ(Get(*a, "Main/Scores")["ok"], true);
    EXPECT_TRUE(a->Quiet());
  }
  auto d = Connect();
  EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", mine}})["ok"], true);
  // Signing out with a token no session has changes nothing.
  EXPECT_EQ(a->Call({{"op", "account.signOut"}, {"token", theirs}})["code"], "token_refused");
  EXPECT_EQ(Get(*a, "Main/Scores")["ok"], true);
}

// The disk is full (no file of the process may grow): account calls that
// must save answer unavailable, as a write does, not auth_failed; once
// there is room again the same calls succeed, nothing half made.
TEST_F(Sessions, AccountCallsOnAFullDiskAreUnavailable) {
  auto c = Connect();
  SignUp(*c, "first@example.com");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit full = before;
  full.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  Json up = c->Call({{"op", "account.create"}, {"email", "full@example.com"}, {"password", "secret1"}});
  Json in = c->Call({{"op", "account.signIn"}, {"email", "first@example.com"}, {"password", "secret1"}});
  // An answer of the account service is still auth_failed.
  Json wrong = c->Call({{"op", "account.signIn"}, {"email", "first@example.com"}, {"password", "wrong12"}});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(up["code"], "unavailable") << up.dump();
  EXPECT_THAT(up["error"].get<std::string>(), HasSubstr("could not save"));
  EXPECT_EQ(in["code"], "unavailable") << in.dump();
  EXPECT_EQ(wrong["code"], "auth_failed") << wrong.dump();
  // Room again.
  Json again = c->Call({{"op", "account.create"}, {"email", "full@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(again["ok"], true) << again.dump();
  c.reset();
  RestartServer();
  auto d = Connect();
  EXPECT_EQ(SignIn(*d, "full@example.com")["ok"], true);
}

// The server clock is open to anybody, signed in or not: a few writes at
// once, then one every 10 seconds of the server's clock, per connection.
TEST_F(Sessions, TheServerClockIsNotWrittenInAFlood) {
  auto nobody = Connect();
  auto other = Connect();
  const Json stamp = {{".sv", "timestamp"}};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Set(*nobody, "TimeSetter/Time", stamp)["ok"], true) << i;
  Json flooded = Set(*nobody, "TimeSetter/Time", stamp);
  EXPECT_EQ(flooded["code"], "rate_limited");
  EXPECT_THAT(flooded["error"].get<std::string>(), HasSubstr("server clock"));
  EXPECT_EQ(nobody->Call({{"op", "db.update"}, {"path", "TimeSetter"}, {"updates", {{"Time", stamp}}}})["code"],
            "rate_limited");
  // Another connection, as a game starting, is not held up; reads are not
  // limited.
  EXPECT_EQ(Set(*other, "TimeSetter/Time", stamp)["ok"], true);
  EXPECT_EQ(Get(*nobody, "TimeSetter/Time")["value"], now_ms_.load());
  Advance(9000);
  EXPECT_EQ(Set(*nobody, "TimeSetter/Time", stamp)["code"], "rate_limited");
  Advance(1000);
  EXPECT_EQ(Set(*nobody, "TimeSetter/Time", stamp)["ok"], true);
  EXPECT_EQ(Set(*nobody, "TimeSetter/Time", stamp)["code"], "rate_limited");
}

// Password guessing: past 5 failures from one address, each try of that
// address waits, 1 s doubled at each further failure; another address signs
// in meanwhile. The waits are measured on the server's clock.
class SignInThrottle : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    auto owner = Connect();
    SignUp(*owner, "victim@example.com");
  }
  Json Guess(WsClient& c, const std::string& email = "victim@example.com") { return SignIn(c, email, "guess12"); }
};

TEST_F(SignInThrottle, GuessesFromOneAddressWaitLongerEachTimeWhileAnotherAddressSignsIn) {
  auto attacker = Connect("127.0.0.2");
  for (int i = 0; i < 5; ++i) {
    Json r = Guess(*attacker);
    ASSERT_EQ(r["code"], "auth_failed") << i << r.dump();
    EXPECT_EQ(r["error"], auth::texts::kWrongPassword);
  }
  // Now even the right password waits: nothing is hashed.
  Json held = SignIn(*attacker, "victim@example.com");
  EXPECT_EQ(held["code"], "rate_limited") << held.dump();
  EXPECT_EQ(held["error"], "Too many unsuccessful sign-in attempts. Try again in 1 second.");
  EXPECT_EQ(held["retryAfter"], 1000);
  EXPECT_EQ(Guess(*attacker, "someone-else@example.com")["code"], "rate_limited") << "by address, any account";
  // The owner, elsewhere, is not held up.
  auto honest = Connect("127.0.0.3");
  EXPECT_EQ(SignIn(*honest, "victim@example.com")["ok"], true);

  // Each failure past the free ones doubles the wait.
  for (int64_t wait : {1000, 2000, 4000, 8000, 16000}) {
    SCOPED_TRACE(wait);
    Advance(wait - 1);
    EXPECT_EQ(Guess(*attacker)["retryAfter"], 1);
    Advance(1);
    EXPECT_EQ(Guess(*attacker)["code"], "auth_failed");
    EXPECT_EQ(Guess(*attacker)["retryAfter"], 2 * wait);
  }
  // Up to a quarter of an hour at most.
  for (int i = 0; i < 10; ++i) {
    Advance(15 * 60 * 1000);
    ASSERT_EQ(Guess(*attacker)["code"], "auth_failed");
  }
  EXPECT_EQ(Guess(*attacker)["retryAfter"], 15 * 60 * 1000);
  // The right password after the wait still signs in, and after an hour
  // without failures the address starts afresh.
  Advance(15 * 60 * 1000);
  EXPECT_EQ(SignIn(*attacker, "victim@example.com")["ok"], true);
  Advance(60 * 60 * 1000 + 1);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Guess(*attacker)["code"], "auth_failed") << i;
  EXPECT_EQ(Guess(*attacker)["code"], "rate_limited");
}

TEST_F(SignInThrottle, AnAccountGuessedFromManyAddressesWaitsForAll) {
  for (int i = 10; i < 20; ++i) {
    auto c = Connect("127.0.0." + std::to_string(i));
    ASSERT_EQ(Guess(*c)["code"], "auth_failed") << i;
  }
  auto fresh = Connect("127.0.0.20");
  Json held = SignIn(*fresh, "victim@example.com");
  EXPECT_EQ(held["code"], "rate_limited") << held.dump();
  EXPECT_EQ(held["retryAfter"], 1000);
  // The address itself is free: another account signs in from it.
  auto other = Connect();
  SignUp(*other, "bystander@example.com");
  EXPECT_EQ(SignIn(*fresh, "bystander@example.com")["ok"], true);
  // The owner's sign-in after the wait clears the account's count.
  Advance(1000);
  EXPECT_EQ(SignIn(*fresh, "victim@example.com")["ok"], true);
  EXPECT_EQ(Guess(*fresh)["code"], "auth_failed");
  EXPECT_EQ(SignIn(*fresh, "victim@example.com")["ok"], true);
}

TEST_F(SignInThrottle, ReauthenticationGuessesCountAsSignInGuesses) {
  // A stolen session tries passwords to reach the sensitive operations.
  auto thief = Connect("127.0.0.4");
  ASSERT_EQ(SignIn(*thief, "victim@example.com")["ok"], true);
  for (int i = 0; i < 5; ++i) {
    Json r = thief->Call({{"op", "account.reauth"}, {"email", "victim@example.com"}, {"password", "guess12"}});
    ASSERT_EQ(r["code"], "auth_failed") << i;
  }
  Json held = thief->Call({{"op", "account.reauth"}, {"email", "victim@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(held["code"], "rate_limited") << held.dump();
}

// Many tries at once from one address: tries under way count as failures
// until they are known not to be, so no more than the free ones are hashed.
TEST_F(SignInThrottle, TriesAtOnceFromOneAddressPassNoMoreThanTheFreeOnes) {
  std::vector<std::unique_ptr<WsClient>> at_once;
  for (int i = 0; i < 10; ++i) at_once.push_back(Connect("127.0.0.5"));
  for (auto& c : at_once)
    c->Send({{"id", 1}, {"op", "account.signIn"}, {"email", "victim@example.com"}, {"password", "guess12"}});
  std::map<std::string, int> codes;
  for (auto& c : at_once) ++codes[c->ReplyTo(1)["code"].get<std::string>()];
  EXPECT_EQ(codes, (std::map<std::string, int>{{"auth_failed", 5}, {"rate_limited", 5}}));
}

TEST(FailedSignIns, TriesUnderWayCountUntilTheyEnd) {
  server::Limits limits;
  server::FailedSignIns guard(limits);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(guard.Wait("10.0.0.1", "a@example.com", 0), 0) << i;
    guard.Started("10.0.0.1", "a@example.com");
  }
  EXPECT_EQ(guard.Wait("10.0.0.1", "b@example.com", 0), 1000) << "five hashes of the address under way";
  EXPECT_EQ(guard.Wait("10.0.0.2", "c@example.com", 0), 0) << "another address";
  // They succeed: the address is free again, and nothing is held against it.
  for (int i = 0; i < 5; ++i) guard.Ended("10.0.0.1", "a@example.com");
  EXPECT_EQ(guard.Wait("10.0.0.1", "b@example.com", 0), 0);
  EXPECT_FALSE(guard.UnderThrottle("10.0.0.1", "b@example.com", 0));
}

// Sign-ins under throttle get one hash worker at a time; the others stay
// free for everyone else. The workers are held here by the test.
TEST(HashShare, ThrottledHashesRunOneAtATimeBesideTheOthers) {
  std::deque<server::Task> main, workers;
  server::TreeStore tree(server::MemoryStorage(), [] { return int64_t{0}; });
  auto accounts = auth::AccountStore::Open({});
  server::Backend backend(
      tree, *accounts, [&](server::Task t) { main.push_back(std::move(t)); },
      [&](server::Task t) { workers.push_back(std::move(t)); }, server::BackendOptions{});
  std::vector<std::string> ran;
  auto hash = [&](const std::string& name) { return [&ran, name] { ran.push_back(name); }; };
  for (const char* name : {"guess 1", "guess 2", "guess 3"}) backend.RunHash(true, hash(name));
  backend.RunHash(false, hash("sign-up"));
  backend.RunHash(false, hash("honest sign-in"));
  ASSERT_EQ(workers.size(), 3u) << "one guess and the two others reach the workers";
  // The workers run what they have; each finished guess lets the next one in.
  auto run_all = [&] {
    while (!workers.empty() || !main.empty()) {
      while (!workers.empty()) {
        auto t = std::move(workers.front());
        workers.pop_front();
        t();
      }
      while (!main.empty()) {
        auto t = std::move(main.front());
        main.pop_front();
        t();
      }
    }
  };
  run_all();
  EXPECT_EQ(ran, (std::vector<std::string>{"guess 1", "sign-up", "honest sign-in", "guess 2", "guess 3"}));
}

}  // namespace
}  // namespace hf::testing
