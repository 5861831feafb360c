// The network database against a fake peer: what it sends, how it applies
// the server's changes to its copy, and what a hostile peer gets.
#include "platform/database/network_database.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "fake_server.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/net/server_link.hpp"

namespace hf::db {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::FakeServer;

net::LinkOptions Quick() {
  net::LinkOptions o;
  o.connect_timeout = 2000ms;
  o.backoff_first = 20ms;
  o.backoff_max = 100ms;
  return o;
}

// A fake peer that answers every request ok (subscriptions with an empty
// value unless the test sends one), a link and a database on it.
struct Fixture {
  explicit Fixture(NetworkDatabaseOptions options = {}) : link(Url(server), Quick()), db(frames, link, options) {
    server.OnRequest([this](FakeServer& s, const json& req) {
      if (req.value("op", "") == "db.sub") {
        s.ReplyOk(req);
        if (auto_value) s.Send(json{{"ev", "value"}, {"sub", req["sub"]}, {"value", nullptr}});
        return;
      }
      s.ReplyOk(req);
    });
    link.Start();
  }
  static net::ServerUrl Url(const FakeServer& s) {
    net::ServerUrl u;
    net::ParseServerUrl(s.Url(), &u);
    return u;
  }

  // Drains the frame queue until `events` holds `n` reports.
  bool WaitEvents(size_t n, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (events.size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!frames.Drain()) std::this_thread::yield();
    }
    return true;
  }
  // Nothing more reaches the listener once the database has nothing in
  // flight and the frame queue is drained.
  void Quiet() {
    db.Settle(5s);
    frames.Drain();
  }

  ListenerId Listen(const std::string& path) {
    return db.Ref(path).AddValueListener([this](const ValueEvent& e) { events.push_back(e); });
  }

  ValueEvent Last() const { return events.empty() ? ValueEvent{"none", {}} : events.back(); }

  FakeServer server;
  engine::FrameQueue frames;
  net::ServerLink link;
  NetworkDatabase db;
  std::vector<ValueEvent> events;
  bool auto_value = false;
};

json SubOf(FakeServer& s, size_t i = 0) {
  EXPECT_TRUE(s.WaitForOp("db.sub", i + 1));
  return s.Received("db.sub").at(i)["sub"];
}

TEST(NetworkDatabaseTest, AListenerAppliesEachChangeToItsCopyAndGetsTheWholeValue) {
  Fixture f;
  f.Listen("Main/Rooms");
  const json sub = SubOf(f.server);
  EXPECT_EQ(f.server.Received("db.sub").front().value("path", ""), "Main/Rooms");
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"a", 1}, {"b", {{"c", 2}}}}}});
  ASSERT_TRUE(f.WaitEvents(1));
  EXPECT_EQ(f.Last().snapshot.GetValue(), (json{{"a", 1}, {"b", {{"c", 2}}}}));
  EXPECT_EQ(f.Last().snapshot.Key(), "Rooms");

  struct Step {
    json changes;
    json whole;  // null: absent
  };
  const std::vector<Step> steps = {
      {json::array({{{"path", "b/c"}, {"value", 3}}}), {{"a", 1}, {"b", {{"c", 3}}}}},
      {json::array({{{"path", "a"}, {"value", nullptr}}}), {{"b", {{"c", 3}}}}},
      // A plain value on the way becomes an object.
      {json::array({{{"path", "b/c/d"}, {"value", "x"}}}), {{"b", {{"c", {{"d", "x"}}}}}}},
      // Removing the last child removes the parents left empty.
      {json::array({{{"path", "b/c/d"}, {"value", nullptr}}}), nullptr},
      {json::array({{{"path", ""}, {"value", {{"z", true}, {"n", 5.0}}}}}), {{"z", true}, {"n", 5.0}}},
      // Two changes of one write: one report.
      {json::array({{{"path", "z"}, {"value", false}}, {{"path", "y/k"}, {"value", {{"q", 1}}}}}),
       {{"z", false}, {"n", 5.0}, {"y", {{"k", {{"q", 1}}}}}}},
      // An integer in place of the float is a change.
      {json::array({{{"path", "n"}, {"value", 5}}}), {{"z", false}, {"n", 5}, {"y", {{"k", {{"q", 1}}}}}}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    f.server.Send(json{{"ev", "delta"}, {"sub", sub}, {"changes", steps[i].changes}});
    ASSERT_TRUE(f.WaitEvents(2 + i));
    ASSERT_TRUE(f.Last().ok()) << f.Last().error;
    EXPECT_EQ(f.Last().snapshot.Exists(), !steps[i].whole.is_null());
    EXPECT_TRUE(StrictEqual(f.Last().snapshot.GetValue(), steps[i].whole)) << f.Last().snapshot.GetValue().dump();
  }
  // A change that leaves the value as it was is not handed on.
  f.server.Send(json{{"ev", "delta"}, {"sub", sub}, {"changes", json::array({{{"path", "z"}, {"value", false}}})}});
  f.server.Send(json{{"ev", "delta"}, {"sub", sub}, {"changes", json::array({{{"path", "z"}, {"value", 1}}})}});
  ASSERT_TRUE(f.WaitEvents(2 + steps.size()));
  f.Quiet();
  EXPECT_EQ(f.events.size(), 2 + steps.size());
  EXPECT_EQ(f.Last().snapshot.Child("z").GetValue(), 1);
}

// A change hands the listener the client's own copy of the node, shared: what
// the change left alone is the same node in the reports before and after it
// (no copy of the whole node per change), and the earlier report still
// holds what it held.
TEST(NetworkDatabaseTest, AReportSharesWhatAChangeLeftAloneWithTheReportBefore) {
  Fixture f;
  f.Listen("Main/Rooms");
  const json sub = SubOf(f.server);
  json rooms = json::object();
  for (int i = 0; i < 200; ++i) rooms["r" + std::to_string(i)] = {{"State", 0}, {"PlayerA", "P" + std::to_string(i)}};
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", rooms}});
  ASSERT_TRUE(f.WaitEvents(1));
  const Snapshot before = f.Last().snapshot;
  const Value* untouched = &before.Child("r150").GetValue();
  f.server.Send(json{{"ev", "delta"}, {"sub", sub}, {"changes", json::array({{{"path", "r7/State"}, {"value", 2}}})}});
  ASSERT_TRUE(f.WaitEvents(2));
  const Snapshot after = f.Last().snapshot;
  EXPECT_EQ(after.Child("r7/State").GetValue(), 2);
  EXPECT_EQ(before.Child("r7/State").GetValue(), 0);
  EXPECT_EQ(after.ChildrenCount(), 200u);
  EXPECT_EQ(&after.Child("r150").GetValue(), untouched) << "the untouched room was copied for the report";
}

TEST(NetworkDatabaseTest, AfterAReconnectListenersSubscribeAgainAndAnUnchangedValueIsNotRepeated) {
  Fixture f;
  f.Listen("Main/Rooms/R1");
  json sub = SubOf(f.server);
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"State", 2}}}});
  ASSERT_TRUE(f.WaitEvents(1));
  f.server.DropConnection();
  sub = SubOf(f.server, 1);
  EXPECT_EQ(f.server.Received("db.sub").back().value("path", ""), "Main/Rooms/R1");
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"State", 2}}}});
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"State", 3}}}});
  ASSERT_TRUE(f.WaitEvents(2));
  f.Quiet();
  ASSERT_EQ(f.events.size(), 2u) << "the re-sent State 2 is not reported again";
  EXPECT_EQ(f.Last().snapshot.Child("State").GetValue(), 3);
}

// The server ends the listeners a signed-out connection may not keep when
// its session ends (an operator's sign-out, another device's change of
// password): each waits, reports nothing, is not made again on a new
// connection while signed out, and is made again at the next sign-in, its
// first report only a value that differs from the last one it had.
TEST(NetworkDatabaseTest, AListenerStoppedWithTheSessionIsMadeAgainAtTheNextSignIn) {
  Fixture f;
  f.link.SetToken("first-session");
  f.Listen("Main/Rooms/R1");
  json sub = SubOf(f.server);
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"State", 0}}}});
  ASSERT_TRUE(f.WaitEvents(1));
  f.server.Send(json{{"ev", "session"}, {"state", "revoked"}, {"uid", "u1"}});
  f.server.Send(json{{"ev", "cancel"}, {"sub", sub}, {"code", "unauthenticated"}, {"error", "the session ended"}});
  f.link.SetToken("");  // as the accounts do when told
  // A read answered after both (whatever the answer): they have arrived.
  std::promise<void> read;
  f.db.Ref("TimeSetter").Get([&](const ReadResult&) { read.set_value(); });
  read.get_future().wait();
  f.Quiet();
  EXPECT_EQ(f.events.size(), 1u) << "no error: the listener waits";
  // A new connection while signed out does not ask for it.
  f.server.DropConnection();
  for (const auto end = std::chrono::steady_clock::now() + 5s;
       f.server.Connections() < 2 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(f.server.Connections(), 2);
  ASSERT_TRUE(f.link.WaitConnected(5s));
  f.Quiet();
  EXPECT_EQ(f.server.Received("db.sub").size(), 1u);
  // Signed in again: asked for again, on the same path.
  f.link.SetToken("second-session");
  sub = SubOf(f.server, 1);
  EXPECT_EQ(f.server.Received("db.sub").back().value("path", ""), "Main/Rooms/R1");
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"State", 0}}}});
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", {{"State", 1}}}});
  ASSERT_TRUE(f.WaitEvents(2));
  f.Quiet();
  ASSERT_EQ(f.events.size(), 2u) << "the unchanged State 0 is not reported again";
  EXPECT_TRUE(f.Last().ok());
  EXPECT_EQ(f.Last().snapshot.Child("State").GetValue(), 1);
}

TEST(NetworkDatabaseTest, AMalformedSubscriptionMessageDetachesTheListenerWithAnError) {
  struct Case {
    std::string name;
    bool query;
    std::vector<json> messages;  // "SUB" stands for the subscription
    std::string error;
  };
  const std::vector<Case> cases = {
      {"array value", false, {{{"ev", "value"}, {"value", {{"a", json::array({1})}}}}}, "malformed value"},
      {"no value", false, {{{"ev", "value"}}}, "no \"value\""},
      {"delta first", false, {{{"ev", "delta"}, {"changes", json::array()}}}, "a change before the value"},
      {"bad path",
       false,
       {{{"ev", "value"}, {"value", 1}}, {{"ev", "delta"}, {"changes", json::array({{{"path", "a//b"}, {"value", 1}}})}}},
       "malformed change"},
      {"changes not a list", false, {{{"ev", "value"}, {"value", 1}}, {{"ev", "delta"}, {"changes", 3}}}, "no list"},
      {"query without order", true, {{{"ev", "value"}, {"value", {{"a", 1}}}}}, "no \"order\""},
      {"order naming a missing child",
       true,
       {{{"ev", "value"}, {"value", {{"a", 1}}}, {"order", {"a", "b"}}}},
       "which the value lacks"},
      {"order missing a child", true, {{{"ev", "value"}, {"value", {{"a", 1}, {"b", 2}}}, {"order", {"a"}}}},
       "every child"},
      {"cancelled", false, {{{"ev", "cancel"}, {"code", "permission_denied"}, {"error", "not yours"}}}, "not yours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Query q = f.db.Ref("Main/Scores");
    if (c.query) q = q.OrderByChild("hak").LimitToLast(3);
    q.AddValueListener([&f](const ValueEvent& e) { f.events.push_back(e); });
    const json sub = SubOf(f.server);
    for (json m : c.messages) {
      m["sub"] = sub;
      f.server.Send(m);
    }
    ASSERT_TRUE(f.WaitEvents(c.messages.size() > 1 ? 2 : 1));
    EXPECT_FALSE(f.Last().ok());
    EXPECT_NE(f.Last().error.find(c.error), std::string::npos) << f.Last().error;
    // Detached: a good value later reaches nobody.
    const size_t before = f.events.size();
    f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", 7}, {"order", json::array()}});
    f.Quiet();
    EXPECT_EQ(f.events.size(), before);
  }
}

TEST(NetworkDatabaseTest, AQueryReadKeepsTheServersOrderAndAMalformedReplyFails) {
  Fixture f;
  f.server.OnRequest([](FakeServer& s, const json& req) {
    if (req.value("path", "") == "good")
      return s.ReplyOk(req, {{"value", {{"x", {{"s", 2}}}, {"y", {{"s", 1}}}, {"10", {{"s", 3}}}}},
                             {"order", {"y", "x", "10"}}});
    s.ReplyOk(req, {{"value", {{"x", json::array()}}}, {"order", {"x"}}});
  });
  auto read = [&](const std::string& path) {
    std::promise<ReadResult> got;
    f.db.Ref(path).OrderByChild("s").LimitToLast(3).Get([&](const ReadResult& r) { got.set_value(r); });
    return got.get_future().get();
  };
  ReadResult good = read("good");
  ASSERT_TRUE(good.ok()) << good.error;
  std::vector<std::string> keys;
  for (auto& c : good.snapshot.Children()) keys.push_back(c.Key());
  EXPECT_EQ(keys, (std::vector<std::string>{"y", "x", "10"}));
  const json sent = f.server.Received("db.get").front();
  EXPECT_EQ(sent.value("orderBy", ""), "s");
  EXPECT_EQ(sent.value("limitToLast", 0), 3);
  ReadResult bad = read("bad");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error.find("malformed reply from the server"), std::string::npos) << bad.error;

  // A value nested 100,000 levels deep is refused, not walked to the bottom.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
  deep += "1";
  deep += std::string(100000, '}');
  f.server.OnRequest([&deep](FakeServer& s, const json& req) {
    s.Send("{\"id\":" + req["id"].dump() + ",\"ok\":true,\"value\":" + deep + "}");
  });
  std::promise<ReadResult> got;
  f.db.Ref("deep").Get([&](const ReadResult& r) { got.set_value(r); });
  ReadResult r = got.get_future().get();
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;
}

// The lobby's selection against a server that predates selections by value:
// the request carries orderBy, equalTo and limitToFirst; the server ignores
// the last two and sends the whole table by State, after every change; the
// listener and a read get the first open rooms in key order all the same,
// and a change outside them is not handed on.
TEST(NetworkDatabaseTest, ASelectionFromAServerThatIgnoresItIsMadeOnTheClient) {
  Fixture f;
  // The whole table in the order an older server gives it: by State, then key.
  auto table = [](const std::vector<std::pair<std::string, json>>& rooms) {
    json value = json::object();
    std::vector<std::pair<json, std::string>> by;
    for (const auto& [key, state] : rooms) {
      value[key] = state.is_null() ? json{{"PlayerA", key}} : json{{"PlayerA", key}, {"State", state}};
      by.emplace_back(state, key);
    }
    auto rank = [](const json& v) { return v.is_null() ? 0 : v.is_string() ? 2 : 1; };
    std::stable_sort(by.begin(), by.end(), [&](const auto& a, const auto& b) {
      if (rank(a.first) != rank(b.first)) return rank(a.first) < rank(b.first);
      if (rank(a.first) == 1 && a.first != b.first) return a.first.template get<double>() < b.first.template get<double>();
      if (rank(a.first) == 2 && a.first != b.first) return a.first.template get<std::string>() < b.first.template get<std::string>();
      return a.second < b.second;
    });
    json order = json::array();
    for (const auto& [state, key] : by) order.push_back(key);
    return std::make_pair(value, order);
  };
  std::vector<std::pair<std::string, json>> rooms = {
      {"a", 5}, {"b", 0}, {"c", "0"}, {"d", 0}, {"e", nullptr}, {"f", 0}, {"g", 1}, {"h", 0.0}};
  // Plain variables, not a structured binding: the lambda below captures
  // them, which not every compiler the project builds with allows.
  json value, order;
  std::tie(value, order) = table(rooms);
  f.server.OnRequest([&](FakeServer& s, const json& req) {
    if (req.value("op", "") == "db.get") return s.ReplyOk(req, {{"value", value}, {"order", order}});
    s.ReplyOk(req);
  });
  const Query open = f.db.Ref("Main/Rooms").OrderByChild("State").EqualTo(0).LimitToFirst(2);
  open.AddValueListener([&f](const ValueEvent& e) { f.events.push_back(e); });
  const json sub = SubOf(f.server);
  const json asked = f.server.Received("db.sub").front();
  EXPECT_EQ(asked.value("orderBy", ""), "State");
  EXPECT_EQ(asked["equalTo"], 0);
  EXPECT_EQ(asked.value("limitToFirst", 0), 2);
  EXPECT_FALSE(asked.contains("limitToLast"));
  auto keys = [](const Snapshot& snap) {
    std::vector<std::string> k;
    for (const auto& c : snap.Children()) k.push_back(c.Key());
    return k;
  };
  f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", value}, {"order", order}});
  ASSERT_TRUE(f.WaitEvents(1));
  ASSERT_TRUE(f.Last().ok()) << f.Last().error;
  EXPECT_EQ(keys(f.Last().snapshot), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(f.Last().snapshot.GetValue(), (json{{"b", {{"PlayerA", "b"}, {"State", 0}}}, {"d", {{"PlayerA", "d"}, {"State", 0}}}}));

  struct Step {
    const char* what;
    std::string room;
    json state;
    std::optional<std::vector<std::string>> heard;
  };
  const std::vector<Step> steps = {
      {"a busy room changes", "g", 6, std::nullopt},
      {"an open room past the two changes", "f", 0.0, std::nullopt},
      {"the first is taken", "b", 1, std::vector<std::string>{"d", "f"}},
      {"a room before them opens", "a", 0, std::vector<std::string>{"a", "d"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (auto& [key, state] : rooms)
      if (key == step.room) state = step.state;
    std::tie(value, order) = table(rooms);
    const size_t before = f.events.size();
    f.server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", value}, {"order", order}});
    if (step.heard) {
      ASSERT_TRUE(f.WaitEvents(before + 1));
      EXPECT_EQ(keys(f.Last().snapshot), *step.heard);
    }
    f.Quiet();
    EXPECT_EQ(f.events.size(), before + (step.heard ? 1 : 0));
  }

  // A read: the same selection; with the last N the limit is kept back,
  // since such a server would take it from the whole order.
  struct Read {
    Query query;
    std::vector<std::string> keys;
  };
  const Read reads[] = {
      {open, {"a", "d"}},
      {f.db.Ref("Main/Rooms").OrderByChild("State").EqualTo(0).LimitToLast(2), {"f", "h"}},
      {f.db.Ref("Main/Rooms").OrderByChild("State").EqualTo("0"), {"c"}},
  };
  for (size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(i);
    std::promise<ReadResult> got;
    reads[i].query.Get([&](const ReadResult& r) { got.set_value(r); });
    const ReadResult r = got.get_future().get();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(keys(r.snapshot), reads[i].keys);
    const json sent = f.server.Received("db.get").at(i);
    EXPECT_FALSE(sent.contains("limitToLast"));
    EXPECT_TRUE(sent.contains("equalTo"));
  }
}

TEST(NetworkDatabaseTest, WritesGoOutAsTheProtocolSaysAndCompleteOnTheLinksThread) {
  Fixture f;
  f.server.OnRequest([](FakeServer& s, const json& req) {
    if (req.value("path", "") == "Main/Settings") return s.ReplyError(req, "permission_denied", "read-only");
    s.ReplyOk(req);
  });
  std::promise<std::pair<WriteResult, bool>> a, b;
  const auto me = std::this_thread::get_id();
  f.db.Ref("TimeSetter/Time").Set(ServerTimestamp(), [&](const WriteResult& r) {
    a.set_value({r, std::this_thread::get_id() != me});
  });
  f.db.Ref("Main/Settings").Set(1, [&](const WriteResult& r) { b.set_value({r, true}); });
  f.db.Ref("Main/X").Remove();
  f.db.Ref("Main").UpdateChildren({{"a/b", 1}, {"c", nullptr}});
  auto [ra, other_thread] = a.get_future().get();
  EXPECT_TRUE(ra.ok()) << ra.error;
  EXPECT_TRUE(other_thread);
  auto rb = b.get_future().get().first;
  EXPECT_EQ(rb.status, Status::Failed);
  EXPECT_EQ(rb.error, "read-only");
  ASSERT_TRUE(f.db.Settle(5s));
  const auto got = f.server.Received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0]["op"], "db.set");
  EXPECT_EQ(got[0]["value"], ServerTimestamp());
  EXPECT_EQ(got[2]["op"], "db.remove");
  EXPECT_EQ(got[2]["path"], "Main/X");
  EXPECT_EQ(got[3]["op"], "db.update");
  EXPECT_EQ(got[3]["updates"], (json{{"a/b", 1}, {"c", nullptr}}));
}

TEST(NetworkDatabaseTest, WhatTheSharedChecksRefuseFailsWithTheirTextAndIsNotSent) {
  Fixture f;
  struct Case {
    std::string path;
    json value;
    bool update;
  };
  const std::vector<Case> cases = {
      {"a/b.c", 1, false},
      {"a", {{"k", json::array({1})}}, false},
      {"a//b", 1, false},
      {"a", {{"b", 1}, {"b/c", 2}}, true},
      {"a", 5, true},
  };
  for (const auto& c : cases) {
    std::vector<WritePart> parts;
    const std::string expected = c.update ? PrepareUpdate(c.path, c.value, &parts) : PrepareSet(c.path, c.value, &parts);
    ASSERT_FALSE(expected.empty()) << c.path;
    std::promise<WriteResult> got;
    auto done = [&](const WriteResult& r) { got.set_value(r); };
    if (c.update) {
      f.db.Ref(c.path).UpdateChildren(c.value, done);
    } else {
      f.db.Ref(c.path).Set(c.value, done);
    }
    WriteResult r = got.get_future().get();
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_EQ(r.error, expected);
  }
  std::promise<ReadResult> read;
  f.db.Ref("a").OrderByChild("").Get([&](const ReadResult& r) { read.set_value(r); });
  EXPECT_EQ(read.get_future().get().error, "OrderByChild: an empty key");
  ASSERT_TRUE(f.db.Settle(5s));
  EXPECT_TRUE(f.server.Received().empty());
}

TEST(NetworkDatabaseTest, TheReadinessCheckWaitsABoundedTimeForTheServer) {
  {
    Fixture f;
    f.server.OnRequest([](FakeServer& s, const json& req) { s.ReplyOk(req, {{"status", "available"}, {"detail", "ok"}}); });
    std::promise<ReadyResult> got;
    f.db.CheckReady([&](const ReadyResult& r) { got.set_value(r); });
    EXPECT_EQ(got.get_future().get().status, Readiness::Available);
  }
  engine::FrameQueue frames;
  net::ServerUrl url;
  net::ParseServerUrl("ws://127.0.0.1:" + std::to_string(test::UnusedPort()), &url);
  net::ServerLink link(url, Quick());
  NetworkDatabaseOptions o;
  o.ready_wait = 300ms;
  NetworkDatabase db(frames, link, o);
  link.Start();
  std::promise<ReadyResult> got;
  db.CheckReady([&](const ReadyResult& r) { got.set_value(r); });
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  ReadyResult r = f.get();
  EXPECT_EQ(r.status, Readiness::Unavailable);
  EXPECT_NE(r.detail.find("cannot be reached"), std::string::npos) << r.detail;
}

// A returning player's saved session that the server ended while the game
// was closed: asking whether the database is there needs no session, so the
// refused token does not make it look unavailable before the accounts have
// heard of the refusal.
TEST(NetworkDatabaseTest, TheReadinessCheckIsNotRefusedForAnEndedSession) {
  Fixture f;
  f.server.OnRequest([](FakeServer& s, const json& req) {
    if (req.contains("token"))
      s.ReplyError(req, net::kTokenRefused, "the session token is unknown, expired or revoked");
    else
      s.ReplyOk(req, {{"status", "available"}, {"detail", "ok"}});
  });
  f.link.SetToken("ended-session");
  std::promise<ReadyResult> got;
  f.db.CheckReady([&](const ReadyResult& r) { got.set_value(r); });
  const ReadyResult r = got.get_future().get();
  EXPECT_EQ(r.status, Readiness::Available) << r.detail;
  ASSERT_EQ(f.server.Received("db.ready").size(), 1u);
  EXPECT_FALSE(f.server.Received("db.ready").at(0).contains("token"));
}

TEST(NetworkDatabaseTest, PushKeysFollowTheServersClockAndNeverRepeatAcrossGames) {
  // The server's clock stands in 2033; the local one does not.
  FakeServer server;
  server.SetHello(FakeServer::DefaultHello(2000000000000));
  engine::FrameQueue frames;
  net::ServerLink link(Fixture::Url(server), Quick());
  NetworkDatabase a(frames, link), b(frames, link);
  link.Start();
  std::promise<ReadResult> connected;
  a.Ref("x").Get([&](const ReadResult& r) { connected.set_value(r); });
  connected.get_future().get();
  std::vector<std::string> ka, kb;
  for (int i = 0; i < 500; ++i) {
    ka.push_back(a.NewPushKey());
    kb.push_back(b.NewPushKey());
  }
  EXPECT_TRUE(std::is_sorted(ka.begin(), ka.end()));
  std::set<std::string> all(ka.begin(), ka.end());
  all.insert(kb.begin(), kb.end());
  EXPECT_EQ(all.size(), 1000u);
  // The first 8 characters hold the time: 2000000000000 ms starts "-Tg…" in
  // the key alphabet; what the local clock gives does not.
  {
    const std::string alphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    int64_t t = 0;
    for (int i = 0; i < 8; ++i) t = t * 64 + static_cast<int64_t>(alphabet.find(ka.front()[i]));
    EXPECT_NEAR(static_cast<double>(t), 2000000000000.0, 600000.0);
  }
}

TEST(NetworkDatabaseTest, ShutdownWaitsForQueuedWritesThenNothingMoreIsCalled) {
  Fixture f;
  std::atomic<bool> answer{false};
  f.server.OnRequest([&](FakeServer& s, const json& req) {
    if (req.value("op", "") == "db.sub") {
      s.ReplyOk(req);
      return s.Send(json{{"ev", "value"}, {"sub", req["sub"]}, {"value", 1}});
    }
    if (answer) s.ReplyOk(req);
  });
  f.Listen("n");
  ASSERT_TRUE(f.WaitEvents(1));
  WriteResult w;
  f.db.Ref("n").Set(2, [&](const WriteResult& r) { w = r; });
  ASSERT_TRUE(f.server.WaitForOp("db.set"));
  std::thread later([&] {
    answer = true;
    f.server.Send(json{{"ev", "value"}, {"sub", 1}, {"value", 2}});
    f.server.ReplyOk(f.server.Received("db.set").front());
  });
  f.db.Shutdown(5s);
  later.join();
  EXPECT_TRUE(w.ok()) << w.error;
  f.frames.Drain();
  f.server.Send(json{{"ev", "value"}, {"sub", 1}, {"value", 3}});
  std::promise<ReadResult> after;
  f.db.Ref("n").Get([&](const ReadResult& r) { after.set_value(r); });
  EXPECT_EQ(after.get_future().get().status, Status::Cancelled);
  f.frames.Drain();
  for (const auto& e : f.events) EXPECT_NE(e.snapshot.GetValue(), 3);
}

}  // namespace
}  // namespace hf::db
