// Hostile network input: every bad message gets its error reply, the server
// stays up and nothing is stored.
#include "server_fixture.hpp"

#include <gmock/gmock.h>

namespace hf::testing {
namespace {

using Json = nlohmann::json;

// Runs with the options of ServerTest as they are, unlike TightLimits below.
class HostileInput : public ServerTest {};

TEST_F(HostileInput, EveryBadRequestGetsItsErrorAndChangesNothing) {
  auto a = Connect();
  std::string token_a;
  const std::string ua = SignUp(*a, "a@example.com", &token_a);
  const std::string rec = "Main/Scores/" + ua;
  const Json kept = {{"Name", "A"}, {"Hak", 5}};
  ASSERT_EQ(Set(*a, rec, kept)["ok"], true);
  auto b = Connect();
  std::string token_b;
  SignUp(*b, "b@example.com", &token_b);
  auto nobody = Connect();
  // A's duel room, open; B is a stranger to it.
  Json board = Json::object();
  for (int i = 1; i <= 10; ++i) board["s" + std::to_string(i)] = i;
  const Json room = {{"roomid", "RA"}, {"PlayerA", "A"}, {"Board", board},  {"PlayerAReady", "false"}, {"PlayerBReady", "false"},
                     {"picA", 1},      {"lvlA", 20},     {"State", 0},      {"isBotting", 0},          {"tarih", "23-12-2026"}};
  ASSERT_EQ(a->Call({{"op", "db.update"}, {"path", "Main/Rooms/RA"}, {"updates", room}})["ok"], true);

  std::string deep_value = "1";
  for (int i = 0; i < 40; ++i) deep_value = "{\"k\":" + deep_value + "}";
  std::string long_path = rec;
  for (int i = 0; i < 32; ++i) long_path += "/k";
  // The store keeps values at most 32 keys below the root, path and value
  // together: past that a write is refused, not acknowledged and lost.
  const std::string deck = "Main/Decks/" + ua;
  std::string deep32 = "1";
  for (int i = 0; i < 32; ++i) deep32 = "{\"k\":" + deep32 + "}";
  std::string path32 = deck;
  for (int i = 3; i < 32; ++i) path32 += "/k";

  struct Case {
    const char* what;
    WsClient* client;
    std::string text;
    const char* code;
    bool id_null;
  };
  const std::vector<Case> cases = {
      {"not JSON", a.get(), "{\"id\": 1, \"op\": ", "bad_request", true},
      {"not an object", a.get(), "[1, 2, 3]", "bad_request", true},
      {"no id", a.get(), R"({"op": "ping"})", "bad_request", true},
      {"a text id", a.get(), R"({"id": "7", "op": "ping"})", "bad_request", true},
      {"a float id", a.get(), R"({"id": 7.5, "op": "ping"})", "bad_request", true},
      {"id zero", a.get(), R"({"id": 0, "op": "ping"})", "bad_request", true},
      {"nested far too deep", a.get(), std::string(5000, '[') + std::string(5000, ']'), "too_large", true},
      {"unknown operation", a.get(), R"({"id": 9, "op": "db.dropEverything"})", "unknown_op", false},
      {"op of the wrong type", a.get(), R"({"id": 9, "op": 42})", "bad_request", false},
      {"path of the wrong type", a.get(), R"({"id": 9, "op": "db.set", "path": 5, "value": 1})", "bad_request", false},
      {"a set without a value", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"("})", "bad_request", false},
      {"updates not an object", a.get(), R"({"id": 9, "op": "db.update", "path": ")" + rec + R"(", "updates": 5})",
       "bad_request", false},
      {"a key with forbidden characters", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(/a.b", "value": 1})",
       "invalid", false},
      {"a value key with forbidden characters", a.get(),
       R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(", "value": {"a$": 1}})", "invalid", false},
      {"an array value", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(", "value": [1, 2]})", "invalid",
       false},
      {"overlapping update keys", a.get(),
       R"({"id": 9, "op": "db.update", "path": ")" + rec + R"(", "updates": {"a": 1, "a/b": 2}})", "invalid", false},
      {"a value nested too deep", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(", "value": )" + deep_value + "}",
       "too_large", false},
      {"a path of too many keys", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + long_path + R"(", "value": 1})",
       "too_large", false},
      {"a value 32 objects deep under one's deck", a.get(),
       R"({"id": 9, "op": "db.set", "path": ")" + deck + R"(", "value": )" + deep32 + "}", "too_large", false},
      {"a path of 32 keys holding a value 3 deep", a.get(),
       R"({"id": 9, "op": "db.set", "path": ")" + path32 + R"(", "value": {"a": {"b": {"c": 1}}}})", "too_large", false},
      {"an update reaching 33 keys", a.get(),
       R"({"id": 9, "op": "db.update", "path": ")" + path32 + R"(", "updates": {"x": 1, "y/z": 2}})", "too_large", false},
      {"limitToLast zero", a.get(), R"({"id": 9, "op": "db.get", "path": "Main/Scores", "limitToLast": 0})", "invalid", false},
      {"limitToLast as text", a.get(), R"({"id": 9, "op": "db.get", "path": "Main/Scores", "limitToLast": "3"})",
       "bad_request", false},
      {"a subscription without a number", a.get(), R"({"id": 9, "op": "db.sub", "path": "Main/Scores"})", "bad_request",
       false},
      {"a write before signing in", nobody.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(", "value": 1})",
       "unauthenticated", false},
      {"a read before signing in", nobody.get(), R"({"id": 9, "op": "db.get", "path": ")" + rec + R"("})", "unauthenticated",
       false},
      {"a write into another account's record", b.get(),
       R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(/Hak", "value": 9})", "permission_denied", false},
      {"another account's record with that account's token missing", nobody.get(),
       R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(/Hak", "value": 9, "token": ")" + token_b + R"("})",
       "permission_denied", false},
      {"a forged token", nobody.get(),
       R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(/Hak", "value": 9, "token": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})",
       "token_refused", false},
      {"a token of the wrong type", a.get(), R"({"id": 9, "op": "ping", "token": 5})", "bad_request", false},
      {"another account's review deck", b.get(), R"({"id": 9, "op": "db.get", "path": ")" + deck + R"("})",
       "permission_denied", false},
      {"a subscription to another account's review deck", b.get(),
       R"({"id": 9, "op": "db.sub", "sub": 5, "path": ")" + deck + R"("})", "permission_denied", false},
      {"the whole game tree", b.get(), R"({"id": 9, "op": "db.get", "path": "Main"})", "permission_denied", false},
      {"duel points as a text", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(/DuelPuan", "value": "9999"})",
       "permission_denied", false},
      {"a name with markup", a.get(), R"({"id": 9, "op": "db.set", "path": ")" + rec + R"(/Name", "value": "<b>A</b>"})",
       "permission_denied", false},
      {"another's room dated back", b.get(), R"({"id": 9, "op": "db.set", "path": "Main/Rooms/RA/tarih", "value": "01-12-2026"})",
       "permission_denied", false},
      {"another's room replaced", b.get(),
       R"({"id": 9, "op": "db.set", "path": "Main/Rooms/RA", "value": {"roomid": "RA", "PlayerA": "B", "State": 0, "tarih": "23-12-2026"}})",
       "permission_denied", false},
      {"another's room left in its owner's name", b.get(),
       R"({"id": 9, "op": "db.update", "path": "Main/Rooms/RA", "updates": {"PlayerA": "A", "State": 6}})", "permission_denied",
       false},
      {"another's room at State 4", b.get(), R"({"id": 9, "op": "db.set", "path": "Main/Rooms/RA/State", "value": 4})",
       "permission_denied", false},
      {"the owner's half of another's room", b.get(), R"({"id": 9, "op": "db.set", "path": "Main/Rooms/RA/Board/s6", "value": 99})",
       "permission_denied", false},
      {"the server's own records", a.get(), R"({"id": 9, "op": "db.get", "path": "_server"})", "permission_denied", false},
      {"the whole tree", a.get(), R"({"id": 9, "op": "db.set", "path": "", "value": null})", "permission_denied", false},
      {"a change of e-mail without a session", nobody.get(), R"({"id": 9, "op": "account.changeEmail", "email": "x@y.z"})",
       "unauthenticated", false},
      {"a password of the wrong type", nobody.get(),
       R"({"id": 9, "op": "account.signIn", "email": "a@example.com", "password": 123456})", "bad_request", false},
  };
  for (const Case& c : cases) {
    c.client->SendText(c.text);
    auto reply = c.client->Next();
    ASSERT_TRUE(reply) << c.what << ": no reply";
    EXPECT_EQ((*reply)["ok"], false) << c.what;
    EXPECT_EQ((*reply)["code"], c.code) << c.what << ": " << reply->dump();
    EXPECT_TRUE((*reply)["error"].is_string()) << c.what;
    if (c.id_null) {
      EXPECT_TRUE((*reply)["id"].is_null()) << c.what;
    } else {
      EXPECT_EQ((*reply)["id"], 9) << c.what;
    }
  }
  // A binary frame.
  a->SendText(R"({"id": 9, "op": "ping"})", /*binary=*/true);
  auto binary = a->Next();
  ASSERT_TRUE(binary);
  EXPECT_EQ((*binary)["code"], "bad_request");

  // Still up, and nothing was stored.
  EXPECT_EQ(a->Call({{"op", "ping"}})["ok"], true);
  EXPECT_EQ(Get(*a, rec)["value"], kept);
  EXPECT_TRUE(Get(*a, deck)["value"].is_null());
  EXPECT_EQ(Get(*b, "Main/Rooms/RA")["value"], room);
  EXPECT_EQ(a->Call({{"op", "db.remove"}, {"path", "Main/Rooms/RA"}})["ok"], true) << "the owner still removes its room";
  Json all = Get(*a, "Main/Scores")["value"];
  EXPECT_EQ(all.size(), 1u) << all.dump();
}

// One bound on depth, the same when writing and when loading: what lies
// exactly 32 keys below the root is acknowledged and still there after the
// server starts again.
TEST_F(HostileInput, WritesAtTheDepthLimitSurviveARestart) {
  std::string token;
  std::string deck;
  {
    auto a = Connect();
    deck = "Main/Decks/" + SignUp(*a, "a@example.com", &token);
    std::string path32 = deck;
    for (int i = 3; i < 32; ++i) path32 += "/p";
    ASSERT_EQ(Set(*a, path32, 1)["ok"], true) << "a path of exactly 32 keys";
    std::string path29 = deck;
    for (int i = 3; i < 29; ++i) path29 += "/q";
    ASSERT_EQ(Set(*a, path29, {{"a", {{"b", {{"c", 2}}}}}})["ok"], true) << "29 keys holding a value 3 deep";
    Json deep = 3;
    for (int i = 0; i < 29; ++i) deep = Json{{"r", deep}};
    ASSERT_EQ(Set(*a, deck + "/d", deep)["ok"], false) << "4 keys holding a value 29 deep";
    Json deep28 = 3;
    for (int i = 0; i < 28; ++i) deep28 = Json{{"r", deep28}};
    ASSERT_EQ(Set(*a, deck + "/d", deep28)["ok"], true) << "4 keys holding a value 28 deep";
  }
  const auto before = [&] {
    auto a = Connect();
    EXPECT_EQ(a->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
    return Get(*a, deck)["value"];
  }();
  RestartServer();
  auto a = Connect();
  ASSERT_EQ(a->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
  const Json after = Get(*a, deck)["value"];
  EXPECT_EQ(after, before);
  EXPECT_TRUE(after.contains("p") && after.contains("q") && after.contains("d")) << after.dump().substr(0, 200);
}

TEST_F(HostileInput, AMessagePastTheLimitClosesTheConnectionOnly) {
  auto a = Connect();
  SignUp(*a, "a@example.com");
  // The padding alone is 71680 bytes, more than the 65536 that the server's hello allows for a
  // message. The JSON itself is valid.
  a->SendText(R"({"id": 1, "op": "ping", "pad": ")" + std::string(70 * 1024, 'x') + "\"}");
  // 1009 is the WebSocket close code for a message that is too big.
  EXPECT_EQ(a->WaitClosed(), 1009);
  auto b = Connect();
  EXPECT_EQ(b->Call({{"op", "ping"}})["ok"], true);
}

// Lowers the limits so that a handful of requests reaches each of them.
class TightLimits : public ServerTest {
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.limits.subscriptions = 3;
    // Spent exactly by the test below: the sign-up, three subscriptions and the refused fourth
    // make five.
    o.limits.burst = 5;
    o.limits.rate = 0.001;  // no refill within the test
    o.limits.refused_in_a_row = 10;
    return o;
  }
};

TEST_F(TightLimits, RateAndSubscriptionLimitsAnswerThenAbuseCloses) {
  auto a = Connect();
  SignUp(*a, "a@example.com");  // one request of the burst
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(a->Call({{"op", "db.sub"}, {"sub", i}, {"path", "Main/Scores"}})["ok"], true) << i;
  // The fifth request still belongs to the burst, so it gets the subscription error and not
  // rate_limited. A refused request uses up the burst as well.
  EXPECT_EQ(a->Call({{"op", "db.sub"}, {"sub", 4}, {"path", "Main/Scores"}})["code"], "too_many_subscriptions");
  // The burst is spent: refused, answered in order.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->Call({{"op", "ping"}})["code"], "rate_limited");
  // Keeping on is abuse.
  for (int i = 0; i < 10; ++i) a->Send({{"id", 100 + i}, {"op", "ping"}});
  // The five refusals above and these ten make 15 in a row, past the limit of 10, so the close
  // comes while they are being handled. They go out with Send because waiting for each reply could
  // fail once the connection is closed. 1008 is the WebSocket close code for a policy violation.
  EXPECT_EQ(a->WaitClosed(), 1008);
  auto b = Connect();
  // A new connection is served at once: the spent burst belonged to the closed one.
  EXPECT_EQ(b->Call({{"op", "ping"}})["ok"], true);
}

class FewSubscriptions : public ServerTest {
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.limits.subscriptions = 3;
    return o;
  }
};

TEST_F(FewSubscriptions, ReplacingASubscriptionDoesNotCountTwice) {
  auto a = Connect();
  SignUp(*a, "a@example.com");
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(a->Call({{"op", "db.sub"}, {"sub", i}, {"path", "Main/Scores"}})["ok"], true) << i;
  // The same numbers again, at the limit: each replaces its own.
  ASSERT_EQ(a->Call({{"op", "db.sub"}, {"sub", 3}, {"path", "Main/Settings"}})["ok"], true);
  ASSERT_EQ(a->Call({{"op", "db.sub"}, {"sub", 3}, {"path", "Main/Scores"}})["ok"], true);
  EXPECT_EQ(a->Call({{"op", "db.sub"}, {"sub", 4}, {"path", "Main/Scores"}})["code"], "too_many_subscriptions");
}

// The request bucket refills on the server's clock, up to its burst and no
// further however long the client was quiet.
class RefillingLimits : public ServerTest {
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.limits.burst = 5;
    o.limits.rate = 2;
    return o;
  }
};

TEST_F(RefillingLimits, TheBucketRefillsUpToItsBurstOnly) {
  auto a = Connect();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(a->Call({{"op", "ping"}})["ok"], true) << i;
  EXPECT_EQ(a->Call({{"op", "ping"}})["code"], "rate_limited");
  Advance(1000);  // two a second
  EXPECT_EQ(a->Call({{"op", "ping"}})["ok"], true);
  EXPECT_EQ(a->Call({{"op", "ping"}})["ok"], true);
  EXPECT_EQ(a->Call({{"op", "ping"}})["code"], "rate_limited");
  Advance(3600 * 1000);  // quiet for an hour: a burst, not 7,200 requests
  for (int i = 0; i < 5; ++i) ASSERT_EQ(a->Call({{"op", "ping"}})["ok"], true) << i;
  EXPECT_EQ(a->Call({{"op", "ping"}})["code"], "rate_limited");
}

}  // namespace
}  // namespace hf::testing
