// harfiyen-server over real WebSockets: accounts, sessions, database
// operations and subscriptions.
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "server_fixture.hpp"

#include <gmock/gmock.h>

namespace hf::testing {
namespace {

using Json = nlohmann::json;

// Uses the server that ServerTest starts; a test that needs other options replaces it itself.
class Protocol : public ServerTest {};

TEST_F(Protocol, HelloCarriesTheClockAndTheLimits) {
  auto c = Connect();
  const Json& hello = c->Hello();
  EXPECT_EQ(hello["protocol"], 1);
  // The server runs on the fixture's clock, so times can be compared exactly here and in the tests
  // below.
  EXPECT_EQ(hello["time"], now_ms_.load());
  EXPECT_EQ(hello["limits"]["message"], 65536);
  EXPECT_EQ(hello["limits"]["subs"], 256);
}

// One account from creation to deletion, seen from two devices. The steps build on each other:
// each needs the e-mail, password and sessions left by the one before.
TEST_F(Protocol, AccountLifecycle) {
  auto c = Connect();
  std::string token;
  const std::string uid = SignUp(*c, "Ayse@Example.com", &token);
  ASSERT_FALSE(uid.empty());
  EXPECT_EQ(token.size(), 43u);

  // The same e-mail in another case is taken; the texts are the account store's.
  Json again = c->Call({{"op", "account.create"}, {"email", "ayse@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(again["code"], "auth_failed");
  EXPECT_EQ(again["error"], "The email address is already in use by another account.");

  Json wrong = c->Call({{"op", "account.signIn"}, {"email", "ayse@example.com"}, {"password", "nope123"}});
  EXPECT_EQ(wrong["code"], "auth_failed");

  // A second device signs in; both sessions work.
  auto d = Connect();
  Json in = d->Call({{"op", "account.signIn"}, {"email", "ayse@example.com"}, {"password", "secret1"}});
  ASSERT_EQ(in["ok"], true) << in.dump();
  EXPECT_EQ(in["user"]["uid"], uid);
  // Each sign-in gets a token of its own, which is what lets one session end without the others.
  EXPECT_NE(in["token"], token);

  // Sensitive changes need a recent sign-in of the session itself.
  Advance(6 * 60 * 1000);
  // Six minutes after signing up the session still works, but it is too old for a change of
  // e-mail.
  Json stale = c->Call({{"op", "account.changeEmail"}, {"email", "a2@example.com"}});
  EXPECT_EQ(stale["code"], "auth_failed");
  EXPECT_THAT(stale["error"].get<std::string>(), ::testing::HasSubstr("requires recent authentication"));
  // The password is the right one for this account, so it is the foreign e-mail that is refused. A
  // session can only be confirmed with its own account.
  Json other = c->Call({{"op", "account.reauth"}, {"email", "someone@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(other["code"], "auth_failed");
  // Makes the session recent again. Both changes below depend on it.
  ASSERT_EQ(c->Call({{"op", "account.reauth"}, {"email", "ayse@example.com"}, {"password", "secret1"}})["ok"], true);
  Json changed = c->Call({{"op", "account.changeEmail"}, {"email", "a2@example.com"}});
  ASSERT_EQ(changed["ok"], true) << changed.dump();
  EXPECT_EQ(changed["user"]["email"], "a2@example.com");
  ASSERT_EQ(c->Call({{"op", "account.changePassword"}, {"password", "better22"}})["ok"], true);

  // Deleting revokes every session: the other device is told, its token refused.
  ASSERT_EQ(c->Call({{"op", "account.delete"}})["ok"], true);
  // The device d has sent nothing since signing in; the server tells it unasked.
  auto ev = d->NextEvent();
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["ev"], "session");
  EXPECT_EQ((*ev)["state"], "revoked");
  EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", in["token"]}})["code"], "token_refused");
  // The connection stays open after the revocation but no longer has an account.
  EXPECT_EQ(d->Call({{"op", "db.get"}, {"path", "Main/Scores"}})["code"], "unauthenticated");
  // Uses the changed e-mail and password, so the failure comes from the deletion and not from
  // outdated credentials.
  EXPECT_EQ(c->Call({{"op", "account.signIn"}, {"email", "a2@example.com"}, {"password", "better22"}})["code"],
            "auth_failed");
}

TEST_F(Protocol, SessionSurvivesRestartAndExpiresUnused) {
  std::string token;
  {
    auto c = Connect();
    // The block ends the first connection before the restart, so only the token is carried over.
    SignUp(*c, "kemal@example.com", &token);
  }
  RestartServer();
  auto c = Connect();
  Json resumed = c->Call({{"op", "account.resume"}, {"token", token}});
  ASSERT_EQ(resumed["ok"], true) << resumed.dump();
  EXPECT_EQ(resumed["user"]["email"], "kemal@example.com");
  // A token on a request runs it as that session, on any connection.
  auto d = Connect();
  // This connection never signs in; the token alone lets the read through.
  EXPECT_EQ(d->Call({{"op", "db.get"}, {"path", "Main/Scores"}, {"token", token}})["ok"], true);
  // One character too many refuses the whole request. It is not run as a request without a token.
  EXPECT_EQ(d->Call({{"op", "db.get"}, {"path", "Main/Scores"}, {"token", token + "x"}})["code"], "token_refused");

  // In milliseconds 31 days are 2678400000, more than a 32-bit int can hold (2147483647), so the
  // product has to start as int64_t.
  Advance(int64_t{31} * 24 * 3600 * 1000);
  auto e = Connect();
  EXPECT_EQ(e->Call({{"op", "account.resume"}, {"token", token}})["code"], "token_refused");

  // Signing out revokes only that session.
  auto f = Connect();
  ASSERT_EQ(f->Call({{"op", "account.signIn"}, {"email", "kemal@example.com"}, {"password", "secret1"}})["ok"], true);
  ASSERT_EQ(f->Call({{"op", "account.signOut"}})["ok"], true);
  EXPECT_EQ(f->Call({{"op", "db.get"}, {"path", "Main/Scores"}})["code"], "unauthenticated");
}

TEST_F(Protocol, WritesAndReads) {
  auto c = Connect();
  const std::string uid = SignUp(*c, "w@example.com");
  // The account's review deck: a node of its own that takes any shape.
  const std::string me = "Main/Decks/" + uid;
  ASSERT_EQ(Set(*c, me, {{"Name", "Ada"}, {"hak", 5}, {"puan", 2.5}})["ok"], true);
  Json got = Get(*c, me);
  EXPECT_EQ(got["value"], (Json{{"Name", "Ada"}, {"hak", 5}, {"puan", 2.5}}));
  EXPECT_FALSE(got.contains("order"));

  // Integers and floats stay apart on the wire.
  ASSERT_EQ(Set(*c, me + "/f", 5.0)["ok"], true);
  EXPECT_TRUE(Get(*c, me + "/f")["value"].is_number_float());

  // An update with path keys, one change; null removes.
  Json up = c->Call({{"op", "db.update"}, {"path", me}, {"updates", {{"a/b", 1}, {"hak", nullptr}, {"t", {{".sv", "timestamp"}}}}}});
  ASSERT_EQ(up["ok"], true) << up.dump();
  got = Get(*c, me);
  EXPECT_EQ(got["value"]["a"], (Json{{"b", 1}}));
  EXPECT_FALSE(got["value"].contains("hak"));
  EXPECT_EQ(got["value"]["t"], now_ms_.load());

  ASSERT_EQ(c->Call({{"op", "db.remove"}, {"path", me + "/a"}})["ok"], true);
  EXPECT_FALSE(Get(*c, me)["value"].contains("a"));
  EXPECT_EQ(c->Call({{"op", "db.ready"}})["status"], "available");
  EXPECT_EQ(c->Call({{"op", "ping"}})["time"], now_ms_.load());
}

TEST_F(Protocol, OrderedQueryCarriesItsOrder) {
  // Several children with ties and mixed types under one node (an
  // account's deck, which takes any shape).
  auto c = Connect();
  const std::string uid = SignUp(*c, "p@example.com");
  const std::vector<Json> scores = {3, "x", 3, nullptr, 1.5, true};
  std::vector<std::string> keys;
  for (size_t i = 0; i < scores.size(); ++i) {
    keys.push_back("p" + std::to_string(i));
    Json rec = {{"Name", "p"}};
    if (!scores[i].is_null()) rec["Maraton"] = scores[i];
    ASSERT_EQ(Set(*c, "Main/Decks/" + uid + "/" + keys.back(), rec)["ok"], true);
  }
  Json q = c->Call({{"op", "db.get"}, {"path", "Main/Decks/" + uid}, {"orderBy", "Maraton"}, {"limitToLast", 4}});
  ASSERT_EQ(q["ok"], true) << q.dump();
  // Ascending: absent, false, true, numbers, texts; ties by key.
  const std::vector<std::string> expected = {keys[4], keys[0], keys[2], keys[1]};
  EXPECT_EQ(q["order"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(q["value"].size(), 4u);
}

TEST_F(Protocol, SubscriptionSendsTheValueThenOnlyWhatChanged) {
  // b is another connection of a's account (a deck is read by its owner only).
  auto a = Connect();
  auto b = Connect();
  std::string token;
  const std::string ua = SignUp(*a, "a@example.com", &token);
  ASSERT_EQ(b->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
  const std::string rec = "Main/Decks/" + ua;
  ASSERT_EQ(Set(*a, rec, {{"Name", "A"}, {"hak", 5}})["ok"], true);

  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 7}, {"path", rec}})["ok"], true);
  auto first = b->NextEvent();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (Json{{"ev", "value"}, {"sub", 7}, {"value", {{"Name", "A"}, {"hak", 5}}}}));

  // Below: only the change, relative to the node.
  ASSERT_EQ(Set(*a, rec + "/hak", 4)["ok"], true);
  auto below = b->NextEvent();
  ASSERT_TRUE(below);
  EXPECT_EQ(*below, (Json{{"ev", "delta"}, {"sub", 7}, {"changes", {{{"path", "hak"}, {"value", 4}}}}}));
  // The same value again: nothing.
  ASSERT_EQ(Set(*a, rec + "/hak", 4)["ok"], true);
  // A sibling: nothing.
  auto c = Connect();
  const std::string uc = SignUp(*c, "c@example.com");
  ASSERT_EQ(Set(*c, "Main/Decks/" + uc + "/hak", 1)["ok"], true);
  EXPECT_TRUE(b->Quiet());

  // At the node: the whole value.
  ASSERT_EQ(Set(*a, rec, {{"Name", "A2"}})["ok"], true);
  auto at = b->NextEvent();
  ASSERT_TRUE(at);
  EXPECT_EQ((*at)["changes"], (Json{{{"path", ""}, {"value", {{"Name", "A2"}}}}}));

  // After unsub, nothing more.
  ASSERT_EQ(b->Call({{"op", "db.unsub"}, {"sub", 7}})["ok"], true);
  ASSERT_EQ(Set(*a, rec + "/hak", 9)["ok"], true);
  EXPECT_TRUE(b->Quiet());
}

TEST_F(Protocol, WritersOwnEventComesBeforeItsReply) {
  auto a = Connect();
  const std::string ua = SignUp(*a, "a@example.com");
  const std::string rec = "Main/Scores/" + ua;
  ASSERT_EQ(a->Call({{"op", "db.sub"}, {"sub", 1}, {"path", rec}})["ok"], true);
  ASSERT_TRUE(a->NextEvent());  // the value on attach
  const int64_t id = a->NextId();
  a->Send({{"id", id}, {"op", "db.set"}, {"path", rec + "/Hak"}, {"value", 3}});
  auto first = a->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["ev"], "delta");
  EXPECT_EQ(a->ReplyTo(id)["ok"], true);
}

// The client applies each change with the tree's own exchange; its copy must
// end equal to the node on the server, whatever the write.
TEST_F(Protocol, DeltasRebuildTheNodeExactly) {
  // Any shape: a deck, heard on a second connection of its account.
  auto a = Connect();
  auto b = Connect();
  std::string token;
  const std::string ua = SignUp(*a, "a@example.com", &token);
  ASSERT_EQ(b->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
  const std::string rec = "Main/Decks/" + ua;
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 1}, {"path", rec}})["ok"], true);
  db::detail::Tree copy;
  auto apply = [&](const Json& ev) {
    if (ev["ev"] == "value") {
      copy.Exchange({}, db::Normalized(ev["value"]));
      return;
    }
    for (const auto& ch : ev["changes"]) copy.Exchange(db::SplitPath(ch["path"].get<std::string>()), db::Normalized(ch["value"]));
  };
  auto first = b->NextEvent();
  ASSERT_TRUE(first);
  apply(*first);

  struct Step {
    const char* op;
    std::string path;
    Json value;
  };
  const std::vector<Step> steps = {
      {"db.set", rec, {{"Name", "A"}, {"x", 1}}},
      {"db.set", rec + "/x/y", 2},          // a plain value turned into an object
      {"db.update", rec, {{"x/y", nullptr}, {"z/w", "k"}, {"Name", "B"}}},  // removal prunes x
      {"db.set", rec + "/z", nullptr},
      {"db.update", rec + "/deep", {{"a/b/c", 1.0}, {"d", true}}},
      {"db.set", rec, 7},
      {"db.update", rec, {{"Name", "C"}}},
  };
  for (const Step& s : steps) {
    Json r = std::string(s.op) == "db.set" ? Set(*a, s.path, s.value)
                                           : a->Call({{"op", s.op}, {"path", s.path}, {"updates", s.value}});
    ASSERT_EQ(r["ok"], true) << r.dump();
    auto ev = b->NextEvent();
    ASSERT_TRUE(ev) << "no event after " << s.path;
    apply(*ev);
    const Json server = Get(*a, rec)["value"];
    EXPECT_TRUE(db::StrictEqual(copy.Root(), server)) << copy.Root().dump() << " vs " << server.dump();
  }
}

TEST_F(Protocol, OrderedSubscriptionGetsWholeSelections) {
  auto a = Connect();
  auto b = Connect();
  const std::string ua = SignUp(*a, "a@example.com");
  const std::string ub = SignUp(*b, "b@example.com");
  ASSERT_EQ(Set(*a, "Main/Scores/" + ua + "/Maraton", 5)["ok"], true);
  ASSERT_EQ(Set(*b, "Main/Scores/" + ub + "/Maraton", 3)["ok"], true);
  // With a limit of 1 the selection is the record with the highest Maraton: a's 5 against b's 3.
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 2}, {"path", "Main/Scores"}, {"orderBy", "Maraton"}, {"limitToLast", 1}})["ok"],
            true);
  auto first = b->NextEvent();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["order"], (Json{ua}));
  // A change outside the selection that leaves it as it is: nothing.
  ASSERT_EQ(Set(*b, "Main/Scores/" + ub + "/Maraton", 4)["ok"], true);
  // b's 4 is still below a's 5, so the selection is the same.
  EXPECT_TRUE(b->Quiet());
  ASSERT_EQ(Set(*b, "Main/Scores/" + ub + "/Maraton", 9)["ok"], true);
  auto next = b->NextEvent();
  ASSERT_TRUE(next);
  // When 9 overtakes 5 another record is selected, and an ordered subscription sends the new
  // selection whole instead of a delta.
  EXPECT_EQ((*next)["ev"], "value");
  EXPECT_EQ((*next)["order"], (Json{ub}));
}

TEST_F(Protocol, AcknowledgedWritesSurviveARestart) {
  std::string token, uid;
  {
    auto c = Connect();
    uid = SignUp(*c, "d@example.com", &token);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Set(*c, "Main/Decks/" + uid + "/k" + std::to_string(i), i)["ok"], true);
  }
  RestartServer();
  auto c = Connect();
  ASSERT_EQ(c->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
  Json v = Get(*c, "Main/Decks/" + uid)["value"];
  EXPECT_EQ(v.size(), 20u);
  EXPECT_EQ(v["k19"], 19);
}

TEST_F(Protocol, PublishedVersionIsReadableBeforeSignIn) {
  // The version is an option given at the start, so the running server has to be replaced. The
  // other options stay those of the fixture.
  StopServer();
  auto options = Options();
  options.publish_version = "1.4";
  server_ = std::make_unique<server::Server>(options);
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  auto c = Connect();
  EXPECT_EQ(Get(*c, "Main/Settings/Versiyon")["value"], "1.4");
  // The start-up's clock write, before anyone is signed in.
  ASSERT_EQ(Set(*c, "TimeSetter/Time", {{".sv", "timestamp"}})["ok"], true);
  EXPECT_EQ(Get(*c, "TimeSetter/Time")["value"], now_ms_.load());
  // Only the timestamp placeholder may be written here, not a time chosen by the client.
  EXPECT_EQ(Set(*c, "TimeSetter/Time", 5)["code"], "permission_denied");
  // The code differs from the line above: without a session this write is told to sign in first,
  // although the rules refuse it to a signed-in player too.
  EXPECT_EQ(Set(*c, "Main/Settings/Versiyon", "9")["code"], "unauthenticated");
}

}  // namespace
}  // namespace hf::testing
