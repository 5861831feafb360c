// Two server nodes on one PostgreSQL store (run_with_cluster.sh sets
// HARFIYEN_TEST_POSTGRES): a write through one node reaches the listeners of
// the other in commit order, also after the other node lost its change
// channel; and nodes that write the same paths at once end with the tree the
// store holds.
#include "server/postgres_storage.hpp"
#include "server/server.hpp"
#include "server/store_follower.hpp"
#include "server/tree_store.hpp"

#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "cluster.hpp"
#include "ws_client.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace hf::server {
namespace {

using Json = nlohmann::json;
using testing::WsClient;
using namespace std::chrono_literals;

using cluster::Sql;
using cluster::Url;

class TwoNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database (run through run_with_cluster.sh)";
    Sql("DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes, harfiyen_sessions, harfiyen_accounts");
    Sql("DROP SEQUENCE IF EXISTS harfiyen_change_seq");
    for (auto& node : nodes_) {
      ServerOptions o;
      o.listen = "127.0.0.1:0";
      o.store = Url();
      o.cheap_hashes = true;
      // The log is read without a notification only every ten minutes: what
      // a node hears within a test's seconds came by the notifications.
      o.store_poll_ms = 600000;
      node = std::make_unique<Server>(o);
      std::string error;
      ASSERT_TRUE(node->Start(&error)) << error;
    }
  }

  std::unique_ptr<WsClient> Connect(int node) {
    auto c = std::make_unique<WsClient>();
    EXPECT_TRUE(c->Connect(nodes_[node]->Port()));
    return c;
  }
  static std::string SignUp(WsClient& c, const std::string& email) {
    Json r = c.Call({{"op", "account.create"}, {"email", email}, {"password", "secret1"}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r.value("/user/uid"_json_pointer, std::string());
  }
  // Events of subscription `sub` until one satisfies `done` (or 10 s pass).
  static std::vector<Json> Until(WsClient& c, int sub, const std::function<bool(const Json&)>& done) {
    std::vector<Json> got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto e = c.NextEvent(500ms);
      if (!e || (*e)["sub"] != sub) continue;
      got.push_back(*e);
      if (done(*e)) break;
    }
    return got;
  }

  std::unique_ptr<Server> nodes_[2];
};

// Heard through the store's notifications, well inside the poll (Until waits
// 10 s at most; the poll comes after 10 minutes).
TEST_F(TwoNodes, AWriteOnOneNodeReachesTheListenersOfTheOtherInCommitOrder) {
  auto a = Connect(0);
  auto b = Connect(1);
  const std::string ua = SignUp(*a, "a@example.com");
  SignUp(*b, "b@example.com");
  const std::string rec = "Main/Scores/" + ua;
  ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", rec}, {"value", {{"Name", "A"}, {"Level", 0}}}})["ok"], true);

  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 1}, {"path", rec + "/Level"}})["ok"], true);
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 2}, {"path", "Main/Scores"}, {"orderBy", "Level"}, {"limitToLast", 1}})["ok"],
            true);
  for (int level = 1; level <= 30; ++level) {
    ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", rec + "/Level"}, {"value", level}})["ok"], true);
  }
  auto levels = Until(*b, 1, [](const Json& e) { return e.dump().find("30") != std::string::npos; });
  ASSERT_FALSE(levels.empty());
  // What the listener heard never goes back: the writes' order.
  int last = -1;
  for (const auto& e : levels) {
    const Json& v = e["ev"] == "value" ? e["value"] : e["changes"].back()["value"];
    // Node 2 may not have heard the record's first write when it subscribes.
    if (&e == &levels.front() && v.is_null()) continue;
    ASSERT_TRUE(v.is_number_integer()) << e.dump();
    EXPECT_GT(v.get<int>(), last) << e.dump();
    last = v.get<int>();
  }
  EXPECT_EQ(last, 30);
  auto board = Until(*b, 2, [](const Json& e) { return e.dump().find("\"Level\":30") != std::string::npos; });
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board.back()["order"], Json::array({ua}));
}

// Saves run beside the network thread: while the store cannot commit (the
// records written are locked), the node still answers, acknowledges nothing, and
// the writes that come meanwhile go together into one transaction once it
// can; the other node hears each of them through the notifications.
TEST_F(TwoNodes, WhileTheStoreCannotCommitTheNodeAnswersAndTheWritesWaitingGoTogether) {
  auto b = Connect(1);
  SignUp(*b, "b@example.com");
  constexpr int kWriters = 5;
  std::vector<std::unique_ptr<WsClient>> writers;
  std::vector<std::string> records;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(Connect(0));
    records.push_back("Main/Scores/" + SignUp(*writers.back(), "w" + std::to_string(i) + "@example.com"));
    ASSERT_EQ(writers.back()->Call({{"op", "db.set"}, {"path", records.back()}, {"value", {{"Name", "W"}, {"Level", 0}}}})["ok"], true);
    ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", i + 1}, {"path", records.back() + "/Level"}})["ok"], true);
  }
  const int64_t before = std::stoll(Sql("SELECT coalesce(max(version), 0) FROM harfiyen_changes")[0][0]);
  PGconn* lock = PQconnectdb(Url().c_str());
  ASSERT_EQ(PQstatus(lock), CONNECTION_OK);
  PQclear(PQexec(lock, "BEGIN"));
  std::string paths = "'{";
  for (const auto& r : records) paths += (paths.size() > 2 ? "," : "") + r;
  paths += "}'";
  PGresult* held = PQexec(lock, ("SELECT 1 FROM harfiyen_records WHERE path = ANY(" + paths + ") FOR UPDATE").c_str());
  ASSERT_EQ(PQresultStatus(held), PGRES_TUPLES_OK) << PQerrorMessage(lock);
  PQclear(held);
  std::vector<int64_t> ids;
  for (int i = 0; i < kWriters; ++i) {
    ids.push_back(writers[static_cast<size_t>(i)]->NextId());
    writers[static_cast<size_t>(i)]->Send({{"id", ids.back()}, {"op", "db.set"}, {"path", records[static_cast<size_t>(i)] + "/Level"}, {"value", 7}});
  }
  auto other = Connect(0);
  const Json pong = other->Call({{"op", "ping"}}, 3000ms);
  EXPECT_EQ(pong["ok"], true) << "the node waited for the store: " << pong.dump();
  for (int i = 0; i < kWriters; ++i)
    EXPECT_TRUE(writers[static_cast<size_t>(i)]->ReplyTo(ids[static_cast<size_t>(i)], 200ms).contains("timeout"))
        << "acknowledged before it was durable";
  PQclear(PQexec(lock, "COMMIT"));
  PQfinish(lock);
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(writers[static_cast<size_t>(i)]->ReplyTo(ids[static_cast<size_t>(i)])["ok"], true);
  const auto groups = Sql("SELECT count(DISTINCT xmin::text), count(*) FROM harfiyen_changes WHERE version > " + std::to_string(before));
  EXPECT_EQ(groups[0][1], std::to_string(kWriters));
  EXPECT_LE(std::stoi(groups[0][0]), 2) << "the writes that waited were not saved together";
  for (int i = 0; i < kWriters; ++i) {
    auto heard = Until(*b, i + 1, [](const Json& e) { return e.dump().find('7') != std::string::npos; });
    ASSERT_FALSE(heard.empty()) << "node 2 did not hear " << records[static_cast<size_t>(i)];
  }
}

// A write checked on a record this node has not heard the latest of (the
// other node's commit came without a notification) is refused by the store
// as a whole group; the node catches up and saves it after all.
TEST_F(TwoNodes, AWriteCheckedOnAStaleRecordIsCheckedAgainAfterCatchingUpAndSaved) {
  auto a = Connect(0);
  const std::string rec = "Main/Scores/" + SignUp(*a, "a@example.com");
  ASSERT_EQ(a->Call({{"op", "db.set"}, {"path", rec}, {"value", {{"Name", "A"}, {"Level", 1}}}})["ok"], true);
  // Another node's commit, logged, never notified.
  Sql("BEGIN; INSERT INTO harfiyen_changes(version, node, parts) SELECT nextval('harfiyen_change_seq'), 'elsewhere',"
      " jsonb_build_array(jsonb_build_object('path', '" + rec + "/Level', 'value', 5));"
      " UPDATE harfiyen_records SET value = jsonb_set(value, '{Level}', '5') WHERE path = '" + rec + "'; COMMIT");
  const Json r = a->Call({{"op", "db.set"}, {"path", rec + "/Level"}, {"value", 6}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(Sql("SELECT value->>'Level' FROM harfiyen_records WHERE path = '" + rec + "'")[0][0], "6");
  EXPECT_EQ(a->Call({{"op", "db.get"}, {"path", rec + "/Level"}})["value"], 6);
}

// A group holding one write checked on a record the store holds otherwise
// (changed behind the nodes' backs, so no catching up mends it) and several
// good ones: the good ones are saved in the transaction they were handed in,
// with the change numbers right after the write before them (a refused
// group would have used up numbers and saved them again later), and node 2
// hears each; the stale one alone is refused, and the store keeps its value.
TEST_F(TwoNodes, AStaleWriteInAGroupIsRefusedAloneAndTheGoodOnesAreSavedAndHeard) {
  auto b = Connect(1);
  SignUp(*b, "b@example.com");
  auto holder = Connect(0);
  const std::string held_rec = "Main/Scores/" + SignUp(*holder, "h@example.com");
  ASSERT_EQ(holder->Call({{"op", "db.set"}, {"path", held_rec}, {"value", {{"Name", "H"}, {"Level", 0}}}})["ok"], true);
  auto stale = Connect(0);
  const std::string stale_rec = "Main/Scores/" + SignUp(*stale, "s@example.com");
  ASSERT_EQ(stale->Call({{"op", "db.set"}, {"path", stale_rec}, {"value", {{"Name", "S"}, {"Level", 1}}}})["ok"], true);
  constexpr int kGood = 4;
  std::vector<std::unique_ptr<WsClient>> good;
  std::vector<std::string> records;
  for (int i = 0; i < kGood; ++i) {
    good.push_back(Connect(0));
    records.push_back("Main/Scores/" + SignUp(*good.back(), "g" + std::to_string(i) + "@example.com"));
    ASSERT_EQ(good.back()->Call({{"op", "db.set"}, {"path", records.back()}, {"value", {{"Name", "G"}, {"Level", 0}}}})["ok"], true);
    ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", i + 1}, {"path", records.back() + "/Level"}})["ok"], true);
  }
  // The stale record, changed in the store and in no log: node 1 never hears it.
  Sql("UPDATE harfiyen_records SET value = jsonb_set(value, '{Level}', '5') WHERE path = '" + stale_rec + "'");
  // One write held by a lock, so that the next ones wait together for one group.
  PGconn* lock = PQconnectdb(Url().c_str());
  ASSERT_EQ(PQstatus(lock), CONNECTION_OK);
  PQclear(PQexec(lock, "BEGIN"));
  PGresult* locked = PQexec(lock, ("SELECT 1 FROM harfiyen_records WHERE path = '" + held_rec + "' FOR UPDATE").c_str());
  ASSERT_EQ(PQresultStatus(locked), PGRES_TUPLES_OK) << PQerrorMessage(lock);
  PQclear(locked);
  const int64_t held_id = holder->NextId();
  holder->Send({{"id", held_id}, {"op", "db.set"}, {"path", held_rec + "/Level"}, {"value", 9}});
  const auto waiting_deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < waiting_deadline &&
         Sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE '%harfiyen_save%'")[0][0] == "0") {
    EXPECT_TRUE(holder->ReplyTo(held_id, 20ms).contains("timeout"));
  }
  std::vector<int64_t> ids;
  for (int i = 0; i < kGood; ++i) {
    ids.push_back(good[static_cast<size_t>(i)]->NextId());
    good[static_cast<size_t>(i)]->Send({{"id", ids.back()}, {"op", "db.set"}, {"path", records[static_cast<size_t>(i)] + "/Level"}, {"value", 7}});
  }
  const int64_t stale_id = stale->NextId();
  stale->Send({{"id", stale_id}, {"op", "db.set"}, {"path", stale_rec + "/Level"}, {"value", 6}});
  for (int i = 0; i < kGood; ++i)
    EXPECT_TRUE(good[static_cast<size_t>(i)]->ReplyTo(ids[static_cast<size_t>(i)], 200ms).contains("timeout"))
        << "acknowledged before it was durable";
  PQclear(PQexec(lock, "COMMIT"));
  PQfinish(lock);
  EXPECT_EQ(holder->ReplyTo(held_id)["ok"], true);
  for (int i = 0; i < kGood; ++i)
    EXPECT_EQ(good[static_cast<size_t>(i)]->ReplyTo(ids[static_cast<size_t>(i)])["ok"], true) << records[static_cast<size_t>(i)];
  const Json refused = stale->ReplyTo(stale_id);
  EXPECT_EQ(refused["ok"], false) << refused.dump();
  EXPECT_EQ(refused["code"], "unavailable") << refused.dump();
  EXPECT_EQ(Sql("SELECT value->>'Level' FROM harfiyen_records WHERE path = '" + stale_rec + "'")[0][0], "5");
  // The held write, then the four good ones in one transaction, numbered on from it.
  const auto held = Sql("SELECT version FROM harfiyen_changes WHERE parts->0->>'path' = '" + held_rec + "/Level'");
  ASSERT_EQ(held.size(), 1u);
  const int64_t after = std::stoll(held[0][0]);
  const auto saved = Sql("SELECT min(version), max(version), count(*), count(DISTINCT xmin::text) FROM harfiyen_changes"
                         " WHERE parts->0->>'path' LIKE '%/Level' AND parts->0->>'value' = '7'");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0][0], std::to_string(after + 1)) << "the good writes were not saved with their group";
  EXPECT_EQ(saved[0][1], std::to_string(after + kGood));
  EXPECT_EQ(saved[0][2], std::to_string(kGood));
  EXPECT_EQ(saved[0][3], "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM harfiyen_changes WHERE parts->0->>'path' = '" + stale_rec + "/Level'")[0][0], "0");
  for (int i = 0; i < kGood; ++i) {
    auto heard = Until(*b, i + 1, [](const Json& e) { return e.dump().find('7') != std::string::npos; });
    ASSERT_FALSE(heard.empty()) << "node 2 did not hear " << records[static_cast<size_t>(i)];
  }
  // The node still serves what it holds, and the next write of the stale
  // writer elsewhere goes through.
  EXPECT_EQ(stale->Call({{"op", "db.set"}, {"path", stale_rec + "/Name"}, {"value", "T"}})["ok"], true);
}

// A client writing the duel feed flat out from two connections on one node
// while honest players on both nodes book their results and add their line:
// a feed's slot is saved whatever the store held (the last write wins), so
// no honest write is refused or held back by the flood, and every result
// is in the store.
TEST_F(TwoNodes, AFloodOfFeedWritesBesideHonestResultsRefusesNoHonestWrite) {
  std::vector<std::unique_ptr<WsClient>> flooders;
  for (int i = 0; i < 3; ++i) {
    flooders.push_back(Connect(0));
    SignUp(*flooders.back(), "flood" + std::to_string(i) + "@example.com");
  }
  constexpr int kHonest = 6, kRounds = 8;
  std::vector<std::unique_ptr<WsClient>> honest;
  std::vector<std::string> records;
  for (int i = 0; i < kHonest; ++i) {
    honest.push_back(Connect(i % 2));
    records.push_back("Main/Scores/" + SignUp(*honest.back(), "p" + std::to_string(i) + "@example.com"));
  }
  std::atomic<bool> flooding{true};
  std::vector<std::thread> floods;
  std::atomic<int> flood_saved{0};
  for (auto& f : flooders) {
    floods.emplace_back([&, c = f.get()] {
      int n = 0;
      while (flooding) {
        // As fast as the connection's rate lets through.
        Json lines = Json::object();
        for (int k = 0; k < 5; ++k) lines[std::to_string(k)] = "flood " + std::to_string(n) + "/" + std::to_string(k);
        const Json r = c->Call({{"op", "db.update"}, {"path", "Main/Events/Duels"}, {"updates", lines}}, 2000ms);
        ++n;
        if (r.value("ok", false)) ++flood_saved;
        // Past its rate: it reads on until it may go again (never 1,000 refusals in a row).
        if (r.value("code", std::string()) == "rate_limited") c->ReplyTo(-1, 20ms);
      }
    });
  }
  std::vector<std::string> refusals;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kHonest; ++i) {
      WsClient& c = *honest[static_cast<size_t>(i)];
      const Json booked = c.Call({{"op", "db.set"}, {"path", records[static_cast<size_t>(i)]},
                                  {"value", {{"Name", "P"}, {"DuelPuan", round * 10 + i}}}});
      if (booked["ok"] != true) refusals.push_back(booked.dump());
      const Json feed = c.Call({{"op", "db.get"}, {"path", "Main/Events/Duels"}});
      Json lines = Json::object();
      for (int k = 4; k > 0; --k) {
        const std::string from = std::to_string(k - 1);
        lines[std::to_string(k)] = feed["value"].is_object() && feed["value"].contains(from) ? feed["value"][from] : Json("");
      }
      lines["0"] = "P" + std::to_string(i) + " won round " + std::to_string(round);
      const Json added = c.Call({{"op", "db.update"}, {"path", "Main/Events/Duels"}, {"updates", lines}});
      if (added["ok"] != true) refusals.push_back(added.dump());
    }
  }
  flooding = false;
  for (auto& t : floods) t.join();
  EXPECT_GT(flood_saved.load(), 2 * kHonest * kRounds) << "the flood did not run beside the honest writes";
  EXPECT_TRUE(refusals.empty()) << refusals.size() << " honest writes refused, the first: " << refusals.front();
  for (int i = 0; i < kHonest; ++i)
    EXPECT_EQ(Sql("SELECT value->>'DuelPuan' FROM harfiyen_records WHERE path = '" + records[static_cast<size_t>(i)] + "'")[0][0],
              std::to_string((kRounds - 1) * 10 + i));
  // The feed is in its shape: five slots of text, whoever wrote last.
  const auto slots = Sql("SELECT count(*) FROM jsonb_object_keys((SELECT value FROM harfiyen_records WHERE path = 'Main/Events/Duels'))");
  EXPECT_EQ(slots[0][0], "5");
}

// Change numbers come from a sequence: a write waits for nobody else's
// transaction but those of its own records. Only a server timestamp is taken
// under the one counter row (so that timestamps increase in commit order).
TEST_F(TwoNodes, AWriteWaitsForNoCounterRowOnlyAServerTimestampDoes) {
  auto a = Connect(0);
  const std::string rec = "Main/Scores/" + SignUp(*a, "a@example.com");
  auto clock = Connect(1);
  PGconn* lock = PQconnectdb(Url().c_str());
  ASSERT_EQ(PQstatus(lock), CONNECTION_OK);
  PQclear(PQexec(lock, "BEGIN"));
  PGresult* held = PQexec(lock, "SELECT stamp FROM harfiyen_counter WHERE id = 1 FOR UPDATE");
  ASSERT_EQ(PQresultStatus(held), PGRES_TUPLES_OK) << PQerrorMessage(lock);
  PQclear(held);
  const int64_t stamped = clock->NextId();
  clock->Send({{"id", stamped}, {"op", "db.set"}, {"path", "TimeSetter/Time"}, {"value", {{".sv", "timestamp"}}}});
  const Json r = a->Call({{"op", "db.set"}, {"path", rec}, {"value", {{"Name", "A"}, {"Level", 3}}}}, 3000ms);
  EXPECT_EQ(r["ok"], true) << "the write waited for the counter row: " << r.dump();
  EXPECT_TRUE(clock->ReplyTo(stamped, 300ms).contains("timeout")) << "a timestamp taken outside the counter's lock";
  PQclear(PQexec(lock, "COMMIT"));
  PQfinish(lock);
  EXPECT_EQ(clock->ReplyTo(stamped)["ok"], true);
  EXPECT_EQ(Sql("SELECT value->>'Level' FROM harfiyen_records WHERE path = '" + rec + "'")[0][0], "3");
}

TEST_F(TwoNodes, ANodeThatLostItsChangeChannelCatchesUpFromTheStore) {
  auto a = Connect(0);
  auto b = Connect(1);
  const std::string ua = SignUp(*a, "a@example.com");
  SignUp(*b, "b@example.com");
  const std::string rec = "Main/Scores/" + ua;
  ASSERT_EQ(b->Call({{"op", "db.sub"}, {"sub", 1}, {"path", rec}})["ok"], true);
  // Both nodes' change channels are cut; the write is committed while they
  // are away, and its notification goes to nobody.
  Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = 'LISTEN harfiyen_changes'");
  ASSERT_EQ(a->Call({{"op", "db.update"}, {"path", rec}, {"updates", {{"Name", "A"}, {"DuelPuan", 12}}}})["ok"], true);
  auto got = Until(*b, 1, [](const Json& e) { return e.dump().find("12") != std::string::npos; });
  ASSERT_FALSE(got.empty());
  Json heard = got.back();
  EXPECT_NE(heard.dump().find("\"DuelPuan\""), std::string::npos) << heard.dump();
  // And node 2 serves it to a client that asks afterwards.
  auto c = Connect(1);
  SignUp(*c, "c@example.com");
  EXPECT_EQ(c->Call({{"op", "db.get"}, {"path", rec}})["value"], (Json{{"DuelPuan", 12}, {"Name", "A"}}));
}

// Below the network: two stores with their followers on one thread, writing
// the same paths in turn without waiting for each other.
TEST(TwoFollowers, NodesWritingTheSamePathsEndWithWhatTheStoreHolds) {
  if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database";
  Sql("DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes, harfiyen_sessions, harfiyen_accounts");
    Sql("DROP SEQUENCE IF EXISTS harfiyen_change_seq");
  boost::asio::io_context io;
  struct Node {
    std::unique_ptr<TreeStore> store;
    std::unique_ptr<StoreFollower> follower;
  };
  std::vector<Node> nodes(2);
  for (auto& n : nodes) {
    std::string error;
    auto storage = PostgresStorage::Open(Url(), &error);
    ASSERT_NE(storage, nullptr) << error;
    PostgresStorage& shared = *storage;
    n.store = std::make_unique<TreeStore>(std::move(storage), [] { return int64_t{1000}; });
    ASSERT_TRUE(n.store->Load(&error)) << error;
    n.follower = std::make_unique<StoreFollower>(io, shared, *n.store, Url());
    n.follower->Start();
  }
  auto write = [](TreeStore& s, const std::string& path, db::Value v) {
    std::vector<db::WritePart> parts;
    ASSERT_EQ(db::PrepareSet(path, std::move(v), &parts), "");
    ASSERT_EQ(s.Write(std::move(parts)), "");
  };
  // Node 0 writes the record whole and node 1 a field of it, in turn,
  // neither having heard the other yet.
  for (int i = 0; i < 20; ++i) {
    write(*nodes[0].store, "Main/Rooms/r1", {{"turn", i}, {"by", 0}});
    write(*nodes[1].store, "Main/Rooms/r1/by", 1);
    write(*nodes[1].store, "Main/Rooms/r2/n", i);
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline &&
         (nodes[0].follower->Applied() < 60 || nodes[1].follower->Applied() < 60)) {
    io.run_for(50ms);
  }
  db::detail::Tree stored;
  std::string error;
  auto reader = PostgresStorage::Open(Url(), &error);
  ASSERT_TRUE(reader && reader->Load(stored, &error)) << error;
  EXPECT_EQ(stored.Root()["Main"]["Rooms"], (db::Value{{"r1", {{"turn", 19}, {"by", 1}}}, {"r2", {{"n", 19}}}}));
  for (auto& n : nodes) {
    EXPECT_EQ(n.follower->Applied(), 60);
    EXPECT_TRUE(db::StrictEqual(n.store->Tree().Root(), stored.Root())) << n.store->Tree().Root().dump();
    n.follower->Stop();
  }
}

// A change that took its number before another's but commits after it is
// still heard, from the notification, without reading the whole tree again;
// a number that never commits holds nothing up.
TEST(TwoFollowers, AChangeCommittedAfterAHigherNumberIsStillHeard) {
  if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database";
  Sql("DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes, harfiyen_sessions, harfiyen_accounts");
  Sql("DROP SEQUENCE IF EXISTS harfiyen_change_seq");
  boost::asio::io_context io;
  std::string error;
  auto writer_storage = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(writer_storage, nullptr) << error;
  TreeStore writer(std::move(writer_storage), [] { return int64_t{1000}; });
  ASSERT_TRUE(writer.Load(&error)) << error;
  auto storage = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(storage, nullptr) << error;
  PostgresStorage& shared = *storage;
  TreeStore reader(std::move(storage), [] { return int64_t{1000}; });
  ASSERT_TRUE(reader.Load(&error)) << error;
  StoreFollower follower(io, shared, reader, Url());
  follower.SetPollInterval(std::chrono::minutes(10));
  follower.Start();
  auto write = [](TreeStore& s, const std::string& path, db::Value v) {
    std::vector<db::WritePart> parts;
    ASSERT_EQ(db::PrepareSet(path, std::move(v), &parts), "");
    ASSERT_EQ(s.Write(std::move(parts)), "");
  };
  auto has = [&](const char* room) {
    const db::Value& root = reader.Tree().Root();
    return root.contains("Main") && root["Main"].contains("Rooms") && root["Main"]["Rooms"].contains(room);
  };
  auto until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline && !done()) io.run_for(20ms);
    return done();
  };
  // A transaction takes a number and has not committed; one that will
  // never commit takes the next.
  PGconn* late = PQconnectdb(Url().c_str());
  PGconn* never = PQconnectdb(Url().c_str());
  PQclear(PQexec(late, "BEGIN"));
  PGresult* n = PQexec(late, "SELECT nextval('harfiyen_change_seq')");
  ASSERT_EQ(PQresultStatus(n), PGRES_TUPLES_OK) << PQerrorMessage(late);
  const std::string number = PQgetvalue(n, 0, 0);
  PQclear(n);
  PQclear(PQexec(never, "BEGIN"));
  PQclear(PQexec(never, "SELECT nextval('harfiyen_change_seq')"));
  // A higher number commits first, and is heard.
  write(writer, "Main/Rooms/first/n", 1);
  ASSERT_TRUE(until([&] { return has("first"); }));
  // Then the lower one commits (as another node's write), and is heard too.
  PQclear(PQexec(late, ("INSERT INTO harfiyen_changes(version, node, parts) VALUES (" + number +
                        ", 'elsewhere', '[{\"path\": \"Main/Rooms/late/n\", \"value\": 2}]');"
                        " INSERT INTO harfiyen_records(path, parent, key, value, version) VALUES"
                        " ('Main/Rooms/late', 'Main/Rooms', 'late', '{\"n\": 2}', " + number + ");"
                        " SELECT pg_notify('harfiyen_changes', '" + number + "'); COMMIT").c_str()));
  PQfinish(late);
  ASSERT_TRUE(until([&] { return has("late"); }))
      << reader.Tree().Root().dump();
  PQclear(PQexec(never, "ROLLBACK"));
  PQfinish(never);
  write(writer, "Main/Rooms/last/n", 3);
  ASSERT_TRUE(until([&] { return has("last"); }));
  EXPECT_EQ(reader.Tree().Root()["Main"]["Rooms"],
            (db::Value{{"first", {{"n", 1}}}, {"late", {{"n", 2}}}, {"last", {{"n", 3}}}}));
  EXPECT_EQ(follower.Reloads(), 0u) << "the whole tree was read again";
  follower.Stop();
}

}  // namespace
}  // namespace hf::server
