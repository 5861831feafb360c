// What one client can make the server hold and redo at every write: query
// indexes for made-up orderBy keys are bounded, ordered subscriptions are
// capped per connection and in different queries, and an ordered
// subscription is told exactly when its selection changes, whatever is
// written.
#include "platform/auth/account_store.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "server/backend.hpp"
#include "server/client.hpp"
#include "server/tree_store.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace hf::server {
namespace {

using db::Value;

// The server's side of connections without a network: requests go in as
// texts, what the server sends comes out parsed.
class World {
 public:
  explicit World(Limits limits) {
    store_ = std::make_unique<TreeStore>(MemoryStorage(), [] { return int64_t{1798027200000}; });
    std::string why;
    EXPECT_TRUE(store_->Load(&why)) << why;
    accounts_ = auth::AccountStore::Open({}, auth::HashCost::Cheapest());
    auto queue = [this](Task t) { tasks_.push_back(std::move(t)); };
    BackendOptions o;
    o.limits = limits;
    backend_ = std::make_unique<Backend>(*store_, *accounts_, queue, queue, o);
    backend_->LoadSessions();
  }

  struct Client final : Transport {
    void Send(Message text) override { got.push_back(Value::parse(*text)); }
    void Close(uint16_t, std::string) override { closed = true; }
    std::shared_ptr<ClientHandler> handler;
    std::deque<Value> got;
    bool closed = false;
    int64_t next_id = 1;
  };

  std::unique_ptr<Client> Connect() {
    auto c = std::make_unique<Client>();
    c->handler = std::make_shared<ClientHandler>(*backend_, *c);
    c->handler->Start();
    Drain();
    c->got.clear();  // the hello
    return c;
  }

  // Sends `request` with a new id; its reply (events before it stay in `got`).
  Value Call(Client& c, Value request) {
    const int64_t id = c.next_id++;
    request["id"] = id;
    c.handler->OnMessage(request.dump(), false);
    Drain();
    for (auto it = c.got.begin(); it != c.got.end(); ++it) {
      if (it->contains("id") && (*it)["id"] == id) {
        Value reply = *it;
        c.got.erase(it);
        return reply;
      }
    }
    ADD_FAILURE() << "no reply to " << request.dump();
    return {};
  }

  void SignUp(Client& c, const std::string& email) {
    const Value r = Call(c, {{"op", "account.create"}, {"email", email}, {"password", "secret1"}});
    ASSERT_EQ(r["ok"], true) << r.dump();
    uid_ = r["user"]["uid"];
  }
  const std::string& LastUid() const { return uid_; }

  TreeStore& Store() { return *store_; }

 private:
  void Drain() {
    while (!tasks_.empty()) {
      Task t = std::move(tasks_.front());
      tasks_.pop_front();
      t();
    }
  }

  std::deque<Task> tasks_;
  std::unique_ptr<TreeStore> store_;
  std::unique_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<Backend> backend_;
  std::string uid_;
};

Limits Generous() {
  Limits l;
  // The request rate is not what these tests look at.
  l.rate = 1e9;
  l.burst = 1e9;
  return l;
}

TEST(SubscriptionBounds, MadeUpOrderByReadsKeepTheIndexesBoundedAndHonestQueriesRight) {
  Limits limits = Generous();
  limits.query_indexes = 64;
  World w(limits);
  auto honest = w.Connect();
  w.SignUp(*honest, "honest@example.com");
  const std::string me = w.LastUid();
  ASSERT_EQ(w.Call(*honest, {{"op", "db.set"}, {"path", "Main/Scores/" + me}, {"value", {{"Maraton", 50}}}})["ok"], true);
  auto hostile = w.Connect();
  w.SignUp(*hostile, "hostile@example.com");
  const std::string them = w.LastUid();
  ASSERT_EQ(w.Call(*hostile, {{"op", "db.set"}, {"path", "Main/Scores/" + them}, {"value", {{"Maraton", 10}}}})["ok"], true);

  const Value board = {{"op", "db.get"}, {"path", "Main/Scores"}, {"orderBy", "Maraton"}, {"limitToLast", 1}};
  for (int i = 0; i < 3000; ++i) {
    const Value r = w.Call(*hostile, {{"op", "db.get"}, {"path", "Main/Scores"}, {"orderBy", "made/up" + std::to_string(i)}});
    ASSERT_EQ(r["ok"], true) << r.dump();
    ASSERT_LE(w.Store().Tree().IndexCount(), 64u) << "after " << i << " made-up reads";
    if (i % 500 == 250) {
      // The honest board, its index dropped now and then, stays right under writes.
      const int score = i % 1000 == 250 ? 5 : 99;
      ASSERT_EQ(w.Call(*hostile, {{"op", "db.set"}, {"path", "Main/Scores/" + them + "/Maraton"}, {"value", score}})["ok"], true);
      const Value b = w.Call(*honest, board);
      EXPECT_EQ(b["order"], (Value{score > 50 ? them : me})) << b.dump();
    }
  }
  EXPECT_FALSE(hostile->closed);
}

TEST(SubscriptionBounds, OrderedSubscriptionsAreCappedPerConnectionAndInDifferentQueries) {
  Limits limits = Generous();
  limits.ordered_subscriptions = 4;
  limits.ordered_queries = 6;
  World w(limits);
  auto a = w.Connect();
  w.SignUp(*a, "a@example.com");
  auto b = w.Connect();
  w.SignUp(*b, "b@example.com");
  auto sub = [&](World::Client& c, uint64_t number, int limit) {
    return w.Call(c, {{"op", "db.sub"}, {"sub", number}, {"path", "Main/Scores"}, {"orderBy", "Maraton"}, {"limitToLast", limit}});
  };
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(sub(*a, static_cast<uint64_t>(i), i)["ok"], true);
  Value refused = sub(*a, 5, 5);
  EXPECT_EQ(refused["code"], "too_many_subscriptions") << refused.dump();
  EXPECT_NE(refused["error"].get<std::string>().find("ordered"), std::string::npos) << refused.dump();
  // Replacing one of its own does not count twice; plain ones are not ordered.
  EXPECT_EQ(sub(*a, 4, 4)["ok"], true);
  EXPECT_EQ(w.Call(*a, {{"op", "db.sub"}, {"sub", 9}, {"path", "Main/Scores"}})["ok"], true);
  // Two more different queries fill the server's six; a seventh is refused,
  // while one the server holds already is taken.
  ASSERT_EQ(sub(*b, 1, 5)["ok"], true);
  ASSERT_EQ(sub(*b, 2, 6)["ok"], true);
  refused = sub(*b, 3, 7);
  EXPECT_EQ(refused["code"], "too_many_subscriptions") << refused.dump();
  EXPECT_EQ(sub(*b, 3, 1)["ok"], true);
  // Once a query has no subscriber left, a new one fits again.
  EXPECT_EQ(w.Call(*b, {{"op", "db.unsub"}, {"sub", 2}})["ok"], true);
  EXPECT_EQ(sub(*b, 4, 7)["ok"], true);
  EXPECT_EQ(w.Store().OrderedQueryCount(), 6u);
  EXPECT_FALSE(a->closed);
  EXPECT_FALSE(b->closed);
}

// The lobby's selection (the first open rooms) from a client that asks for
// what cannot be served: every such request is refused with a clear code and
// changes nothing; a limit past any table selects it all; selections by
// value are ordered subscriptions under the same caps.
TEST(SubscriptionBounds, ASelectionByValueRefusesWhatItCannotServeAndIsCappedAsAnOrderedQuery) {
  Limits limits = Generous();
  limits.ordered_subscriptions = 4;
  limits.ordered_queries = 6;
  World w(limits);
  {
    Value rooms;
    for (int i = 0; i < 30; ++i) rooms["r" + std::to_string(100 + i)] = {{"State", i % 2 ? 5 : 0}, {"lvlA", i}};
    std::vector<db::WritePart> parts;
    ASSERT_EQ(db::PrepareSet("Main/Rooms", rooms, &parts), "");
    ASSERT_EQ(w.Store().Write(std::move(parts)), "");
  }
  auto a = w.Connect();
  w.SignUp(*a, "a@example.com");
  auto lobby = [](Value extra) {
    Value q = {{"path", "Main/Rooms"}, {"orderBy", "State"}, {"equalTo", 0}, {"limitToFirst", 10}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
      if (it->is_null()) {
        q.erase(it.key());
      } else {
        q[it.key()] = *it;
      }
    }
    return q;
  };
  struct Case {
    const char* what;
    Value extra;
    const char* code;
  };
  const std::vector<Case> refused = {
      {"a limit of 0", {{"limitToFirst", 0}}, "invalid"},
      {"a negative limit", {{"limitToFirst", -5}}, "invalid"},
      {"a limit below every integer", {{"limitToFirst", INT64_MIN}}, "invalid"},
      {"a fraction", {{"limitToFirst", 1.5}}, "bad_request"},
      {"a text", {{"limitToFirst", "10"}}, "bad_request"},
      {"a limit without equalTo", {{"equalTo", nullptr}}, "invalid"},
      {"both limits", {{"limitToLast", 3}}, "invalid"},
      {"an object to equal", {{"equalTo", {{"State", 0}}}}, "invalid"},
      {"an array to equal", {{"equalTo", {0, 1}}}, "invalid"},
      {"equalTo without orderBy", {{"orderBy", nullptr}}, "invalid"},
  };
  uint64_t number = 1;
  for (const Case& c : refused) {
    for (const char* op : {"db.get", "db.sub"}) {
      Value request = lobby(c.extra);
      request["op"] = op;
      request["sub"] = number++;
      const Value r = w.Call(*a, request);
      EXPECT_EQ(r["ok"], false) << c.what << ", " << op << ": " << r.dump();
      EXPECT_EQ(r["code"], c.code) << c.what << ", " << op << ": " << r.dump();
    }
  }
  EXPECT_EQ(w.Store().SubscriptionCount(), 0u);
  EXPECT_EQ(w.Store().FilterCount(), 0u);
  EXPECT_TRUE(a->got.empty()) << a->got.front().dump();

  // A limit past any table: all fifteen open rooms, in key order.
  for (const Value& huge : {Value(uint64_t{9007199254740991}), Value(UINT64_MAX)}) {
    Value request = lobby({{"limitToFirst", huge}});
    request["op"] = "db.get";
    const Value r = w.Call(*a, request);
    ASSERT_EQ(r["ok"], true) << r.dump();
    ASSERT_EQ(r["order"].size(), 15u) << r.dump();
    EXPECT_EQ(r["order"][0], "r100");
    EXPECT_EQ(r["order"][14], "r128");
    EXPECT_EQ(r["value"].size(), 15u);
  }
  // The lobby's own: the first ten open rooms.
  Value request = lobby({});
  request["op"] = "db.sub";
  request["sub"] = 100;
  ASSERT_EQ(w.Call(*a, request)["ok"], true);
  ASSERT_EQ(a->got.size(), 1u);
  EXPECT_EQ(a->got[0]["order"].size(), 10u);
  EXPECT_EQ(a->got[0]["order"][9], "r118");
  a->got.clear();

  // Different values and limits are different ordered queries: four on one
  // connection, six on the server.
  for (uint64_t i = 1; i <= 3; ++i) {
    Value q = lobby({{"equalTo", static_cast<int>(i)}});
    q["op"] = "db.sub";
    q["sub"] = i;
    ASSERT_EQ(w.Call(*a, q)["ok"], true) << i;
  }
  Value q = lobby({{"equalTo", 9}});
  q["op"] = "db.sub";
  q["sub"] = 4;
  EXPECT_EQ(w.Call(*a, q)["code"], "too_many_subscriptions");
  auto b = w.Connect();
  w.SignUp(*b, "b@example.com");
  for (uint64_t i = 1; i <= 3; ++i) {
    Value other = lobby({{"limitToFirst", static_cast<int>(i)}});
    other["op"] = "db.sub";
    other["sub"] = i;
    EXPECT_EQ(w.Call(*b, other)["ok"] == true, i <= 2) << i;
  }
  // The lobby's query, held already, is still taken.
  request["sub"] = 9;
  EXPECT_EQ(w.Call(*b, request)["ok"], true);
  EXPECT_EQ(w.Store().OrderedQueryCount(), 6u);
  EXPECT_FALSE(a->closed);
  EXPECT_FALSE(b->closed);
}

// Writes of every kind under and above ordered subscriptions: each is told
// its selection exactly when it changed, and told it right.
TEST(SubscriptionBounds, AnOrderedSubscriptionIsToldExactlyWhenItsSelectionChanges) {
  struct Recorder : Subscriber {
    std::vector<Value> got;
    void Deliver(Message m) override { got.push_back(Value::parse(*m)); }
  };
  TreeStore store(MemoryStorage(), [] { return int64_t{1000}; });
  const std::vector<db::QuerySpec> queries = {
      {"n", std::string("k"), 5, {}},  {"n", std::string("k"), 1, {}},    {"n", std::nullopt, 4, {}},
      {"n", std::string("k"), {}, {}}, {"n", std::string("o/k"), 3, {}},
  };
  std::vector<Recorder> subs(queries.size() * 2);
  for (size_t i = 0; i < subs.size(); ++i) store.Subscribe(&subs[i], 1, queries[i % queries.size()]);
  auto body = [&](const db::QuerySpec& q) {
    const TreeStore::Result r = store.Read(q);
    return Value{{"value", r.value}, {"order", r.order ? Value(*r.order) : Value()}};
  };
  std::vector<Value> last;
  for (size_t i = 0; i < subs.size(); ++i) last.push_back(body(queries[i % queries.size()]));

  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    const std::string child = "c" + std::to_string(pick(12));
    std::vector<db::WritePart> parts;
    std::string what;
    switch (pick(8)) {
      case 0: what = "n/" + child; ASSERT_EQ(db::PrepareSet(what, nullptr, &parts), ""); break;
      case 1: what = "n/" + child + "/o"; ASSERT_EQ(db::PrepareSet(what, {{"k", pick(5)}}, &parts), ""); break;
      case 2: what = "n/" + child + "/x"; ASSERT_EQ(db::PrepareSet(what, pick(3), &parts), ""); break;
      case 3: what = "n/" + child; ASSERT_EQ(db::PrepareSet(what, pick(4), &parts), ""); break;
      case 4:
        what = "n (update)";
        ASSERT_EQ(db::PrepareUpdate("n", {{child + "/k", pick(20)}, {"c" + std::to_string(pick(12)) + "/k", pick(20)}}, &parts), "");
        break;
      case 5:
        if (pick(20) == 0) {
          what = "n whole";
          ASSERT_EQ(db::PrepareSet("n", {{"c1", {{"k", 3}}}, {"c2", {{"k", 1}}}}, &parts), "");
          break;
        }
        [[fallthrough]];
      default: what = "n/" + child + "/k"; ASSERT_EQ(db::PrepareSet(what, pick(3) == 0 ? Value(pick(20)) : Value(pick(20) * 0.5), &parts), "");
    }
    ASSERT_EQ(store.Write(std::move(parts)), "");
    for (size_t i = 0; i < subs.size(); ++i) {
      const Value now = body(queries[i % queries.size()]);
      const bool changed = !db::StrictEqual(now, last[i]);
      auto& got = subs[i].got;  // the first value event, and this write's if any
      ASSERT_EQ(got.size(), changed ? 2u : 1u) << "step " << step << ", " << what << ", query " << i % queries.size();
      if (changed) {
        EXPECT_TRUE(db::StrictEqual(got.back()["value"], now["value"])) << got.back().dump() << " vs " << now.dump();
        EXPECT_EQ(got.back()["order"], now["order"]);
        got.pop_back();
        last[i] = now;
      }
    }
  }
}

}  // namespace
}  // namespace hf::server
