// Accounts and sessions of two server nodes on one PostgreSQL store
// (run_with_cluster.sh sets HARFIYEN_TEST_POSTGRES): an account made through
// one node signs in on the other, a token of one is taken by the other, what
// one node changes or revokes holds on the other, the store lets one of two
// sign-ups with the same address win, and the server timestamps the nodes
// write come from the store, unique and in commit order.
#include "server/postgres_accounts.hpp"
#include "server/server.hpp"

#include "platform/auth/account_store.hpp"
#include "account_calls.hpp"
#include "cluster.hpp"
#include "ws_client.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <set>
#include <thread>

namespace hf::server {
namespace {

using Json = nlohmann::json;
using testing::Resume;
using testing::SignIn;
using testing::WsClient;
using namespace std::chrono_literals;

using cluster::Sql;
using cluster::Url;

int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class SharedAccounts : public ::testing::Test {

 public:  // the cases below reach the nodes through the fixture
  void SetUp() override {
    if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database (run through run_with_cluster.sh)";
    Sql("DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes, harfiyen_sessions, harfiyen_accounts");
  }
  // The nodes' clocks: an hour apart, either side of the real one, so that
  // timestamps of the nodes' own clocks would not follow commit order.
  // `skewed` false: both on the real clock, moved on together by shift_.
  void StartNodes(bool skewed = true) {
    for (int i = 0; i < 2; ++i) {
      ServerOptions o;
      o.listen = "127.0.0.1:0";
      o.store = Url();
      o.cheap_hashes = true;
      const int64_t skew = !skewed ? 0 : i == 0 ? -3600 * 1000 : 3600 * 1000;
      o.clock = [this, skew] { return SystemNow() + skew + shift_.load(); };
      o.limits.clock_writes = clock_writes_;
      nodes_[i] = std::make_unique<Server>(o);
      std::string error;
      ASSERT_TRUE(nodes_[i]->Start(&error)) << error;
    }
  }

  std::unique_ptr<WsClient> Connect(int node) {
    auto c = std::make_unique<WsClient>();
    EXPECT_TRUE(c->Connect(nodes_[node]->Port()));
    return c;
  }
  static Json Create(WsClient& c, const std::string& email, const std::string& password = "secret1") {
    return c.Call({{"op", "account.create"}, {"email", email}, {"password", password}});
  }
  // Asks `ask` until `done` holds of the answer, for at most 5 s.
  static Json Eventually(const std::function<Json()>& ask, const std::function<bool(const Json&)>& done) {
    Json last;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
      last = ask();
      if (done(last)) break;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return last;
  }

  std::atomic<int64_t> shift_{0};
  double clock_writes_ = Limits{}.clock_writes;  // at once, per connection
  std::unique_ptr<Server> nodes_[2];
};

TEST_F(SharedAccounts, AnAccountMadeOnOneNodeSignsInOnTheOtherAndItsTokenIsTakenThere) {
  StartNodes();
  auto a = Connect(0);
  const Json made = Create(*a, "Ada@Example.com");
  ASSERT_EQ(made["ok"], true) << made.dump();
  const std::string uid = made["user"]["uid"];
  const std::string token = made["token"];

  // The address, in any case of its letters, and the password sign in on node 2.
  auto b = Connect(1);
  const Json in = SignIn(*b, "ada@EXAMPLE.com");
  ASSERT_EQ(in["ok"], true) << in.dump();
  EXPECT_EQ(in["user"]["uid"], uid);
  EXPECT_EQ(in["user"]["email"], "ada@example.com");
  const Json wrong = SignIn(*b, "ada@example.com", "secret2");
  EXPECT_EQ(wrong["error"], auth::texts::kWrongPassword) << wrong.dump();
  EXPECT_EQ(SignIn(*b, "bob@example.com")["error"], auth::texts::kNoSuchUser);

  // Node 1's token on node 2: a reconnecting client stays signed in, and a
  // request carrying the token runs as the account.
  auto c = Connect(1);
  const Json resumed = Resume(*c, token);
  ASSERT_EQ(resumed["ok"], true) << resumed.dump();
  EXPECT_EQ(resumed["user"]["uid"], uid);
  const std::string record = "Main/Scores/" + uid;
  EXPECT_EQ(c->Call({{"op", "db.set"}, {"path", record + "/Level"}, {"value", 3}})["ok"], true);
  auto d = Connect(1);
  const Json by_token = d->Call({{"op", "db.set"}, {"token", token}, {"path", record + "/Name"}, {"value", "Ada"}});
  EXPECT_EQ(by_token["ok"], true) << by_token.dump();
  EXPECT_EQ(d->Call({{"op", "db.set"}, {"path", record + "/Name"}, {"value", "Eve"}})["code"], "unauthenticated");
  // An unknown token is refused, on either node.
  for (int node : {0, 1}) {
    auto e = Connect(node);
    EXPECT_EQ(Resume(*e, "not-a-token")["code"], "token_refused");
  }
  // Only the hash of the token is stored, and the password's Argon2id hash.
  const auto sessions = Sql("SELECT token_hash FROM harfiyen_sessions");
  ASSERT_EQ(sessions.size(), 2u);  // the sign-up's and node 2's sign-in
  for (const auto& row : sessions) EXPECT_NE(row[0], token);
  const auto hash = Sql("SELECT password_hash FROM harfiyen_accounts");
  ASSERT_EQ(hash.size(), 1u);
  EXPECT_EQ(hash[0][0].rfind("$argon2id$", 0), 0u);
}

// What one node changes, the other holds to: each case does something on
// node 1 and checks node 2.
TEST_F(SharedAccounts, ChangesOnOneNodeHoldOnTheOther) {
  StartNodes();
  struct Case {
    const char* name;
    bool revokes;  // the session held on node 2 ends
    std::function<void(WsClient& on_1, const std::string& email)> change;
    std::function<void(SharedAccounts& t, const std::string& email, const std::string& token)> check;
  };
  const std::vector<Case> cases = {
      {"sign-out", true,
       [](WsClient& one, const std::string&) { ASSERT_EQ(one.Call({{"op", "account.signOut"}})["ok"], true); },
       [](SharedAccounts& t, const std::string& email, const std::string& token) {
         auto b = t.Connect(1);
         EXPECT_EQ(Resume(*b, token)["code"], "token_refused");
         EXPECT_EQ(SignIn(*b, email)["ok"], true) << "the account itself stays";
       }},
      {"password change", false,
       [](WsClient& one, const std::string&) {
         ASSERT_EQ(one.Call({{"op", "account.changePassword"}, {"password", "another1"}})["ok"], true);
       },
       [](SharedAccounts& t, const std::string& email, const std::string&) {
         auto b = t.Connect(1);
         EXPECT_EQ(SignIn(*b, email)["error"], auth::texts::kWrongPassword);
         EXPECT_EQ(SignIn(*b, email, "another1")["ok"], true);
       }},
      {"e-mail change", false,
       [](WsClient& one, const std::string& email) {
         ASSERT_EQ(one.Call({{"op", "account.changeEmail"}, {"email", "new-" + email}})["ok"], true);
       },
       [](SharedAccounts& t, const std::string& email, const std::string& token) {
         auto b = t.Connect(1);
         EXPECT_EQ(SignIn(*b, email)["error"], auth::texts::kNoSuchUser);
         EXPECT_EQ(SignIn(*b, "new-" + email)["ok"], true);
         auto c = t.Connect(1);
         EXPECT_EQ(Resume(*c, token)["user"]["email"], "new-" + email);
       }},
      {"account removal", true,
       [](WsClient& one, const std::string&) { ASSERT_EQ(one.Call({{"op", "account.delete"}})["ok"], true); },
       [](SharedAccounts& t, const std::string& email, const std::string& token) {
         auto b = t.Connect(1);
         EXPECT_EQ(Resume(*b, token)["code"], "token_refused");
         EXPECT_EQ(SignIn(*b, email)["error"], auth::texts::kNoSuchUser);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = "player" + std::to_string(n++) + "@example.com";
    auto one = Connect(0);
    const Json made = Create(*one, email);
    ASSERT_EQ(made["ok"], true) << made.dump();
    const std::string token = made["token"];
    // Node 2 holds the session already: a connection signed in with it.
    auto two = Connect(1);
    ASSERT_EQ(Resume(*two, token)["ok"], true);
    c.change(*one, email);
    // Within a bound: node 2 drops a session revoked elsewhere when the
    // store tells it, in well under the 5 s waited for here.
    const Json answer = Eventually([&] { return two->Call({{"op", "db.get"}, {"path", "Main/Settings"}}); },
                                   [&](const Json& r) { return !c.revokes || r.value("code", "") == "unauthenticated"; });
    if (c.revokes) {
      EXPECT_EQ(answer["code"], "unauthenticated") << "node 2 still takes the revoked session: " << answer.dump();
    } else {
      EXPECT_EQ(answer["ok"], true) << "node 2 keeps the session: " << answer.dump();
    }
    c.check(*this, email, token);
  }
}

TEST_F(SharedAccounts, AConnectionOnTheOtherNodeIsToldItsAccountWasRemoved) {
  StartNodes();
  auto one = Connect(0);
  const Json made = Create(*one, "gone@example.com");
  ASSERT_EQ(made["ok"], true);
  auto two = Connect(1);
  ASSERT_EQ(Resume(*two, made["token"])["ok"], true);
  ASSERT_EQ(one->Call({{"op", "account.delete"}})["ok"], true);
  std::optional<Json> event = two->NextEvent(5s);
  ASSERT_TRUE(event.has_value()) << "node 2's connection heard nothing";
  EXPECT_EQ(*event, (Json{{"ev", "session"}, {"state", "revoked"}, {"uid", made["user"]["uid"]}}));
}

// A thief signed in through node 2, its token known to both nodes, loses
// the session when the owner changes the e-mail or the password through
// node 1; the owner's own session goes on through either node.
TEST_F(SharedAccounts, AChangeOfEmailOrPasswordEndsTheOtherSessionsOnEveryNode) {
  StartNodes();
  int n = 0;
  for (const testing::CredentialChange& c : testing::kCredentialChanges) {
    SCOPED_TRACE(c.op);
    const std::string email = "stolen" + std::to_string(n++) + "@example.com";
    auto owner = Connect(0);
    const Json made = Create(*owner, email);
    ASSERT_EQ(made["ok"], true) << made.dump();
    auto thief = Connect(1);
    const Json stolen = SignIn(*thief, email);
    ASSERT_EQ(stolen["ok"], true);
    auto on_one = Connect(0);
    ASSERT_EQ(Resume(*on_one, stolen["token"])["ok"], true);  // node 1 caches it too

    ASSERT_EQ(testing::Change(*owner, c)["ok"], true);
    for (WsClient* told : {thief.get(), on_one.get()}) {
      std::optional<Json> event = told->NextEvent(5s);
      ASSERT_TRUE(event.has_value()) << "a connection of the stolen session heard nothing";
      EXPECT_EQ(*event, (Json{{"ev", "session"}, {"state", "revoked"}, {"uid", made["user"]["uid"]}}));
    }
    for (int node : {0, 1}) {
      auto d = Connect(node);
      EXPECT_EQ(Resume(*d, stolen["token"])["code"], "token_refused") << "node " << node;
      EXPECT_EQ(Resume(*d, made["token"])["ok"], true) << "node " << node;
    }
    EXPECT_EQ(owner->Call({{"op", "db.get"}, {"path", "Main/Settings"}})["ok"], true);
  }
  EXPECT_EQ(Sql("SELECT 1 FROM harfiyen_sessions").size(), 2u) << "only the owners' sessions are left";
}

TEST_F(SharedAccounts, ANodeThatMissedASignOutWhileItsChannelWasCutDropsTheSessionWhenItListensAgain) {
  StartNodes();
  auto one = Connect(0);
  const Json made = Create(*one, "cut@example.com");
  ASSERT_EQ(made["ok"], true);
  auto two = Connect(1);
  ASSERT_EQ(Resume(*two, made["token"])["ok"], true);
  // Every node's channel is cut; the sign-out's news goes to nobody.
  Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = 'LISTEN harfiyen_changes'");
  ASSERT_EQ(one->Call({{"op", "account.signOut"}})["ok"], true);
  const Json answer = Eventually([&] { return two->Call({{"op", "db.get"}, {"path", "Main/Settings"}}); },
                                 [](const Json& r) { return r.value("code", "") == "unauthenticated"; });
  EXPECT_EQ(answer["code"], "unauthenticated") << "node 2 still takes the revoked session: " << answer.dump();
  auto three = Connect(1);
  EXPECT_EQ(Resume(*three, made["token"])["code"], "token_refused");
}

// A sensitive change needs a sign-in within the last minutes; one renewed
// through another node counts.
TEST_F(SharedAccounts, AReauthenticationThroughOneNodeCountsOnTheOther) {
  StartNodes(/*skewed=*/false);
  auto one = Connect(0);
  const Json made = Create(*one, "re@example.com");
  ASSERT_EQ(made["ok"], true);
  auto two = Connect(1);
  ASSERT_EQ(Resume(*two, made["token"])["ok"], true);
  shift_ = 10 * 60 * 1000;  // ten minutes on: the sign-up is no longer recent
  const Json refused = two->Call({{"op", "account.changePassword"}, {"password", "another1"}});
  EXPECT_EQ(refused["error"], auth::texts::kNotRecent) << refused.dump();
  ASSERT_EQ(one->Call({{"op", "account.reauth"}, {"email", "re@example.com"}, {"password", "secret1"}})["ok"], true);
  const Json changed = two->Call({{"op", "account.changePassword"}, {"password", "another1"}});
  EXPECT_EQ(changed["ok"], true) << changed.dump();
  EXPECT_EQ(SignIn(*one, "re@example.com", "another1")["ok"], true);
}

TEST_F(SharedAccounts, ConnectionsTheDatabaseEndedAreMadeAgainWithoutFailingAnAccountCallOrAWrite) {
  StartNodes();
  auto one = Connect(0);
  const Json made = Create(*one, "again@example.com");
  ASSERT_EQ(made["ok"], true);
  // Every connection of the nodes ends (as when the database restarts).
  Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE datname = current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
  for (int node : {0, 1}) {
    auto c = Connect(node);
    const Json in = SignIn(*c, "again@example.com");
    EXPECT_EQ(in["ok"], true) << "node " << node << ": " << in.dump();
    auto d = Connect(node);
    EXPECT_EQ(Resume(*d, made["token"])["ok"], true) << "node " << node;
    // And the tree's writes go on too.
    const Json wrote = d->Call({{"op", "db.set"}, {"path", "TimeSetter/Time"}, {"value", {{".sv", "timestamp"}}}});
    EXPECT_EQ(wrote["ok"], true) << "node " << node << ": " << wrote.dump();
    if (node == 0) {
      Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
          " WHERE datname = current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
    }
  }
}

// A room as the game creates it, under the creator's name.
Json Room(const std::string& id, const std::string& name, const std::string& today) {
  Json board = Json::object();
  for (int i = 1; i <= 10; ++i) board["s" + std::to_string(i)] = i * 7;
  return {{"roomid", id}, {"PlayerA", name},  {"Board", board}, {"PlayerAReady", "false"}, {"PlayerBReady", "false"},
          {"picA", 1},    {"lvlA", 12},       {"State", 0},     {"isBotting", 0},          {"tarih", today}};
}

// A node whose tree had not heard a write yet (its channel cut) refuses a
// write that depends on it only after reading the store.
TEST_F(SharedAccounts, AWriteRefusedByATreeBehindTheStoreIsCheckedAgainAfterReadingIt) {
  StartNodes(/*skewed=*/false);
  auto one = Connect(0);
  const Json made = Create(*one, "room@example.com");
  ASSERT_EQ(made["ok"], true);
  const std::string uid = made["user"]["uid"];
  auto two = Connect(1);
  ASSERT_EQ(Resume(*two, made["token"])["ok"], true);
  char today[16];
  const std::time_t t = SystemNow() / 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(today, sizeof today, "%d-%m-%Y", &tm);
  Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = 'LISTEN harfiyen_changes'");
  // The room is made through node 1 while node 2 hears nothing, and its
  // player at once writes a field of it through node 2.
  ASSERT_EQ(one->Call({{"op", "db.set"}, {"path", "Main/Scores/" + uid + "/Name"}, {"value", "Oda"}})["ok"], true);
  const Json room = Room("R1", "Oda", today);
  ASSERT_EQ(one->Call({{"op", "db.set"}, {"path", "Main/Rooms/R1"}, {"value", room}})["ok"], true);
  const Json ready = two->Call({{"op", "db.set"}, {"path", "Main/Rooms/R1/PlayerAReady"}, {"value", "true"}});
  EXPECT_EQ(ready["ok"], true) << ready.dump();
  // What is still refused on the store's tree stays refused.
  const Json bad = two->Call({{"op", "db.set"}, {"path", "Main/Rooms/R1/State"}, {"value", "x"}});
  EXPECT_EQ(bad["code"], "permission_denied") << bad.dump();
  Json expected = room;
  expected["PlayerAReady"] = "true";
  EXPECT_EQ(two->Call({{"op", "db.get"}, {"path", "Main/Rooms/R1"}})["value"], expected);
}

// The other way: a write a tree behind the store would let through is
// checked on the store's value (the store compares what the check read).
TEST_F(SharedAccounts, AWriteATreeBehindTheStoreWouldAllowIsCheckedOnTheStoresValue) {
  StartNodes(/*skewed=*/false);
  auto a = Connect(0);
  auto b = Connect(1);
  const Json made_a = Create(*a, "owner@example.com");
  const Json made_b = Create(*b, "other@example.com");
  ASSERT_EQ(made_a["ok"], true);
  ASSERT_EQ(made_b["ok"], true);
  char today[16];
  const std::time_t t = SystemNow() / 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(today, sizeof today, "%d-%m-%Y", &tm);
  Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = 'LISTEN harfiyen_changes'");
  // A's room, made through node 1; node 2 has not heard of it when B
  // writes a room of the same id through node 2.
  const std::string ua = made_a["user"]["uid"], ub = made_b["user"]["uid"];
  ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", "Main/Scores/" + ua + "/Name"}, {"value", "Sahip"}})["ok"], true);
  ASSERT_EQ(b->Call({{"op", "db.set"}, {"path", "Main/Scores/" + ub + "/Name"}, {"value", "Konuk"}})["ok"], true);
  const Json room = Room("R2", "Sahip", today);
  ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", "Main/Rooms/R2"}, {"value", room}})["ok"], true);
  const Json theirs = Room("R2", "Konuk", today);
  const Json taken = b->Call({{"op", "db.set"}, {"path", "Main/Rooms/R2"}, {"value", theirs}});
  EXPECT_EQ(taken["code"], "permission_denied") << taken.dump();
  const auto stored = Sql("SELECT value->>'PlayerA' FROM harfiyen_records WHERE path = 'Main/Rooms/R2'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "Sahip");
  // B invites, A accepts; then writes of different fields of one record by
  // both nodes at once still both hold (the store compares the written
  // path, not the record).
  const Json invite = {{"roomid", "RB"}, {"PlayerA", "Konuk"}, {"State", 1},          {"picA", 2},
                       {"lvlA", 20},     {"isBotting", 0},     {"PlayerAReady", "false"}, {"PlayerBReady", "false"}};
  ASSERT_EQ(b->Call({{"op", "db.update"}, {"path", "Main/Rooms/R2"}, {"updates", invite}})["ok"], true);
  ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", "Main/Rooms/R2/State"}, {"value", 3}})["ok"], true);
  ASSERT_EQ(b->Call({{"op", "db.set"}, {"path", "Main/Rooms/R2/PlayerBReady"}, {"value", "true"}})["ok"], true);
  ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", "Main/Rooms/R2/PlayerAReady"}, {"value", "true"}})["ok"], true);
  EXPECT_EQ(Sql("SELECT value->>'PlayerAReady', value->>'PlayerBReady' FROM harfiyen_records"
                " WHERE path = 'Main/Rooms/R2'")[0],
            (std::vector<std::string>{"true", "true"}));
}

// A player's name is the local part of the account's address: a sign-up
// takes it, a rename moves the account to another address. Two nodes asked
// for one address at the same moment: the store lets exactly one have it.
TEST_F(SharedAccounts, OfTwoClaimsOfOneAddressOnTwoNodesExactlyOneWins) {
  StartNodes();
  struct Case {
    const char* name;
    const char* op;
    bool signed_in_first;  // each client has an account of its own that it renames
  };
  const Case cases[] = {{"sign-up", "account.create", false}, {"rename", "account.changeEmail", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 10; ++round) {
      const std::string email = "same" + std::to_string(n++) + "@example.com";
      std::unique_ptr<WsClient> clients[2] = {Connect(0), Connect(1)};
      if (c.signed_in_first) {
        for (int i = 0; i < 2; ++i)
          ASSERT_EQ(Create(*clients[i], "own" + std::to_string(n) + "x" + std::to_string(i) + "@example.com")["ok"], true);
      }
      int64_t ids[2];
      // Both sent before either is answered.
      for (int i = 0; i < 2; ++i) {
        ids[i] = clients[i]->NextId();
        clients[i]->Send({{"id", ids[i]}, {"op", c.op}, {"email", email}, {"password", "secret" + std::to_string(i)}});
      }
      const Json replies[2] = {clients[0]->ReplyTo(ids[0]), clients[1]->ReplyTo(ids[1])};
      ASSERT_NE(replies[0]["ok"], replies[1]["ok"]) << replies[0].dump() << " / " << replies[1].dump();
      const int winner = replies[0]["ok"] == true ? 0 : 1;
      EXPECT_EQ(replies[1 - winner]["error"], auth::texts::kEmailInUse) << replies[1 - winner].dump();
      EXPECT_EQ(Sql("SELECT count(*) FROM harfiyen_accounts WHERE email = '" + email + "'")[0][0], "1");
      // The winner's account is the one that signs in with it, on both nodes.
      const std::string password = c.signed_in_first ? "secret1" : "secret" + std::to_string(winner);
      for (int node : {0, 1}) {
        auto other = Connect(node);
        const Json in = SignIn(*other, email, password);
        EXPECT_EQ(in["ok"], true) << in.dump();
        EXPECT_EQ(in["user"]["uid"], replies[winner]["user"]["uid"]);
      }
    }
  }
}

TEST_F(SharedAccounts, ServerTimestampsComeFromTheStoreUniqueAndInCommitOrder) {
  clock_writes_ = 100;  // the flood of clock writes below is this test's own
  StartNodes();
  auto a = Connect(0);
  auto b = Connect(1);
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 1}, {"path", "TimeSetter/Time"}})["ok"], true);
  // Both nodes write the server clock at once, many times over.
  const Json stamp = {{".sv", "timestamp"}};
  std::vector<int64_t> ids_a, ids_b;
  const int64_t before = SystemNow();
  for (int i = 0; i < 40; ++i) {
    ids_a.push_back(a->NextId());
    a->Send({{"id", ids_a.back()}, {"op", "db.set"}, {"path", "TimeSetter/Time"}, {"value", stamp}});
    ids_b.push_back(b->NextId());
    b->Send({{"id", ids_b.back()}, {"op", "db.set"}, {"path", "TimeSetter/Time"}, {"value", stamp}});
  }
  for (int64_t id : ids_a) ASSERT_EQ(a->ReplyTo(id)["ok"], true);
  for (int64_t id : ids_b) ASSERT_EQ(b->ReplyTo(id)["ok"], true);
  const int64_t after = SystemNow();

  // In the change log, in commit order: strictly increasing, from the
  // store's clock rather than either node's (an hour off).
  const auto log = Sql("SELECT (parts->0->>'value')::bigint FROM harfiyen_changes"
                       " WHERE parts->0->>'path' = 'TimeSetter/Time' ORDER BY version");
  ASSERT_EQ(log.size(), 80u);
  int64_t last = 0;
  for (const auto& row : log) {
    const int64_t t = std::stoll(row[0]);
    EXPECT_GT(t, last);
    EXPECT_GE(t, before - 1000);
    EXPECT_LE(t, after + 1000 + 80);
    last = t;
  }
  // Each node's tree, and what a listener hears, hold the store's value.
  const Json heard = Eventually([&] { return b->Call({{"op", "db.get"}, {"path", "TimeSetter/Time"}}); },
                                [&](const Json& r) { return r.contains("value") && r["value"] == last; });
  EXPECT_EQ(heard["value"], last);
  EXPECT_EQ(a->Call({{"op", "db.get"}, {"path", "TimeSetter/Time"}})["value"], last);
  std::optional<Json> e;
  int64_t heard_last = 0;
  while ((e = b->NextEvent(300ms))) {
    const Json& v = (*e)["ev"] == "value" ? (*e)["value"] : (*e)["changes"].back()["value"];
    if (v.is_number_integer()) heard_last = v.get<int64_t>();
  }
  EXPECT_EQ(heard_last, last);
}

}  // namespace
}  // namespace hf::server
