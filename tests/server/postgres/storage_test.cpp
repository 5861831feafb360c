// The PostgreSQL storage against a private cluster (run_with_cluster.sh sets
// HARFIYEN_TEST_POSTGRES): what a server writes is what a node started next
// finds, writes touch only their own paths, the boards read through their
// indexes, and a damaged record is left out without losing the rest.
#include "server/postgres_storage.hpp"
#include "server/tree_store.hpp"

#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "cluster.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>

namespace hf::server {
namespace {

using db::Value;
using db::detail::Path;

using cluster::Url;

// Plain SQL on the test's database, for looking behind the storage.
class Sql {
 public:
  Sql() : conn_(PQconnectdb(Url().c_str())) {}
  ~Sql() { PQfinish(conn_); }
  bool Ok() const { return PQstatus(conn_) == CONNECTION_OK; }
  // The first column of every row, or {"error: …"}.
  std::vector<std::string> Column(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    std::vector<std::string> out;
    const auto status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      out.push_back(std::string("error: ") + PQerrorMessage(conn_));
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }

 private:
  PGconn* conn_;
};

class PostgresStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database (run through run_with_cluster.sh)";
    ASSERT_TRUE(sql_.Ok());
    sql_.Column("DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes");
    sql_.Column("DROP SEQUENCE IF EXISTS harfiyen_change_seq");
    store_ = Open();
    ASSERT_NE(store_, nullptr);
  }

  static std::unique_ptr<TreeStore> Open() {
    std::string error;
    auto storage = PostgresStorage::Open(Url(), &error);
    EXPECT_NE(storage, nullptr) << error;
    if (!storage) return nullptr;
    auto store = std::make_unique<TreeStore>(std::move(storage), [] { return int64_t{1000}; });
    EXPECT_TRUE(store->Load(&error)) << error;
    return store;
  }

  static std::string Write(TreeStore& store, const std::string& op, const std::string& path, const Value& v) {
    std::vector<db::WritePart> parts;
    std::string bad = op == "set" ? db::PrepareSet(path, v, &parts) : db::PrepareUpdate(path, v, &parts);
    if (!bad.empty()) return bad;
    return store.Write(std::move(parts));
  }

  Sql sql_;
  std::unique_ptr<TreeStore> store_;
};

TEST_F(PostgresStorageTest, WhatIsWrittenIsWhatTheNextNodeLoads) {
  struct Step {
    const char* op;
    const char* path;
    Value value;
  };
  const std::vector<Step> steps = {
      {"set", "Main/Scores/u1", {{"Name", "Ayşe"}, {"Level", 4}, {"Maraton", 2.5}}},
      {"update", "Main/Scores/u1", {{"Level", 5}, {"DuelPuan", 30}, {"Hak/kalan", 3}}},
      {"set", "Main/Scores/u2/Level", 9},
      {"set", "Main/Dailies/2026-12-24/u1", {{"Name", "Ayşe"}, {"Today", 7}}},
      {"set", "Main/Settings/Versiyon", "1.2"},
      // A plain value above the record depth, then turned into an object.
      {"set", "Main/Flag", true},
      {"set", "Main/Flag/inner/deep", 1},
      // A whole collection replaced, then a record removed.
      {"set", "Main/Rooms", {{"r1", {{"a", 1}}}, {"r2", {{"b", {{"c", "x"}}}}}}},
      {"set", "Main/Rooms/r1", nullptr},
      // Integers and floats stay apart; a nested delete empties its parents.
      {"set", "Main/Scores/u3", {{"n", 5}, {"f", 5.0}, {"x", {{"y", 1}}}}},
      {"set", "Main/Scores/u3/x/y", nullptr},
  };
  for (const auto& s : steps) ASSERT_EQ(Write(*store_, s.op, s.path, s.value), "") << s.path;

  auto again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(db::StrictEqual(again->Tree().Root(), store_->Tree().Root()))
      << again->Tree().Root().dump() << "\n" << store_->Tree().Root().dump();
  const Value& root = again->Tree().Root();
  EXPECT_EQ(root["Main"]["Scores"]["u1"]["Hak"]["kalan"], 3);
  EXPECT_TRUE(root["Main"]["Scores"]["u3"]["f"].is_number_float());
  EXPECT_TRUE(root["Main"]["Scores"]["u3"]["n"].is_number_integer());
  EXPECT_FALSE(root["Main"]["Scores"]["u3"].contains("x"));
  EXPECT_FALSE(root["Main"]["Rooms"].contains("r1"));

  // One row per record, keyed by its collection; none for emptied records.
  EXPECT_EQ(sql_.Column("SELECT key FROM harfiyen_records WHERE parent = $1 ORDER BY key", {"Main/Scores"}),
            (std::vector<std::string>{"u1", "u2", "u3"}));
  EXPECT_EQ(sql_.Column("SELECT path FROM harfiyen_records WHERE parent = $1", {"Main/Dailies/2026-12-24"}),
            (std::vector<std::string>{"Main/Dailies/2026-12-24/u1"}));
  EXPECT_EQ(sql_.Column("SELECT path FROM harfiyen_records WHERE path LIKE 'Main/Flag%'"),
            (std::vector<std::string>{"Main/Flag/inner"}));
}

TEST_F(PostgresStorageTest, AWriteTouchesOnlyItsOwnPathsOfARecord) {
  // Two nodes on one store: each writes its own field of the same record;
  // neither puts back the other's from the copy it holds.
  auto other = Open();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(Write(*store_, "set", "Main/Scores/u1/Level", 3), "");
  ASSERT_EQ(Write(*other, "set", "Main/Scores/u1/DuelPuan", 40), "");
  ASSERT_EQ(Write(*store_, "update", "Main/Scores/u1", {{"Maraton", 6}, {"DuelSeri", 2}}), "");
  EXPECT_EQ(sql_.Column("SELECT value::text FROM harfiyen_records WHERE path = $1", {"Main/Scores/u1"}),
            (std::vector<std::string>{R"({"Level": 3, "Maraton": 6, "DuelPuan": 40, "DuelSeri": 2})"}));
  // Every write is one logged change, in commit order.
  EXPECT_EQ(sql_.Column("SELECT jsonb_array_length(parts)::text FROM harfiyen_changes ORDER BY version"),
            (std::vector<std::string>{"1", "1", "2"}));
}

TEST_F(PostgresStorageTest, TheBoardsReadTenIndexEntries) {
  std::string values;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(Write(*store_, "set", "Main/Scores/u" + std::to_string(i), {{"Level", i % 97}, {"DuelPuan", i}}), "");
  }
  sql_.Column("ANALYZE harfiyen_records");
  for (const char* key : {"Level", "DuelPuan"}) {
    const std::string query = std::string("EXPLAIN SELECT key FROM harfiyen_records WHERE parent = 'Main/Scores' ORDER BY value->'") +
                              key + "' DESC LIMIT 10";
    std::string plan;
    for (const auto& line : sql_.Column(query)) plan += line + "\n";
    EXPECT_NE(plan.find("Index Scan Backward using harfiyen_records_"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  }
  EXPECT_EQ(sql_.Column("SELECT key FROM harfiyen_records WHERE parent = 'Main/Scores' ORDER BY value->'DuelPuan' DESC LIMIT 2"),
            (std::vector<std::string>{"u2999", "u2998"}));
}

TEST_F(PostgresStorageTest, ADamagedRecordIsLeftOutAndTheRestLoads) {
  ASSERT_EQ(Write(*store_, "set", "Main/Scores/good", {{"Level", 1}}), "");
  const std::vector<std::vector<std::string>> bad = {
      {"Main/Scores/list", "[1, 2]"},
      {"Main/Scores/bad key.", "{\"Level\": 2}"},
      {"Main/Scores/nested", "{\"a\": [1]}"},
  };
  for (const auto& row : bad) {
    const auto r = sql_.Column("INSERT INTO harfiyen_records(path, parent, key, value, version) VALUES ($1, 'Main/Scores', 'k', $2::jsonb, 0)",
                               {row[0], row[1]});
    ASSERT_TRUE(r.empty()) << r.front();
  }
  auto again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Tree().Root()["Main"]["Scores"], (Value{{"good", {{"Level", 1}}}}));
  // Still there, for whoever repairs them.
  EXPECT_EQ(sql_.Column("SELECT count(*)::text FROM harfiyen_records"), (std::vector<std::string>{"4"}));
}

TEST_F(PostgresStorageTest, AFailedWriteChangesNothingAnywhere) {
  ASSERT_EQ(Write(*store_, "set", "Main/Scores/u1/Level", 1), "");
  // The store goes away under the node: the write is refused, the tree and
  // the store keep the last acknowledged value.
  sql_.Column("ALTER TABLE harfiyen_changes RENAME TO harfiyen_changes_away");
  EXPECT_NE(Write(*store_, "update", "Main/Scores/u1", {{"Level", 2}, {"Maraton", 4}}), "");
  sql_.Column("ALTER TABLE harfiyen_changes_away RENAME TO harfiyen_changes");
  EXPECT_EQ(store_->Tree().Root()["Main"]["Scores"]["u1"], (Value{{"Level", 1}}));
  EXPECT_EQ(sql_.Column("SELECT value::text FROM harfiyen_records WHERE path = 'Main/Scores/u1'"),
            (std::vector<std::string>{R"({"Level": 1})"}));
  EXPECT_EQ(Write(*store_, "set", "Main/Scores/u1/Level", 3), "");
}

// A group of writes is one transaction (one statement): consecutive change
// numbers, one per write, each logged with what it wrote; server timestamps
// only for the writes that asked, increasing.
TEST_F(PostgresStorageTest, AGroupOfWritesIsOneTransactionWithANumberPerWrite) {
  std::string error;
  auto storage = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(storage, nullptr) << error;
  db::detail::Tree tree;
  ASSERT_TRUE(storage->Load(tree, &error)) << error;
  const std::vector<Path> paths = {{"Main", "Scores", "u1"}, {"TimeSetter", "Time"}, {"Main", "Scores", "u1", "Level"},
                                   {"Main", "Rooms", "r1"}, {"Main", "Scores", "u2"}};
  const Value u1 = {{"Name", "Ayşe"}, {"Level", 4}};
  const Value time = 1;  // the placeholder, resolved by the node's clock
  const Value level = 5;
  const Value room = {{"State", 0}};
  const std::vector<size_t> none;
  const std::vector<Path> at_root = {Path{}};
  std::vector<std::vector<Storage::Change>> writes = {
      {{&paths[0], &u1, &none}},
      {{&paths[1], &time, &none, &at_root}},
      {{&paths[2], &level, &none}, {&paths[3], &room, &none}},
      {{&paths[4], nullptr, &none}},
      {{&paths[1], &time, &none, &at_root}},
  };
  ASSERT_TRUE(storage->SaveGroup(writes, &error)) << error;
  EXPECT_EQ(sql_.Column("SELECT version::text FROM harfiyen_changes ORDER BY version"),
            (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(sql_.Column("SELECT count(DISTINCT xmin::text)::text FROM harfiyen_changes"), (std::vector<std::string>{"1"}))
      << "not one transaction";
  EXPECT_EQ(sql_.Column("SELECT jsonb_array_length(parts)::text FROM harfiyen_changes ORDER BY version"),
            (std::vector<std::string>{"1", "1", "2", "1", "1"}));
  EXPECT_EQ(sql_.Column("SELECT value::text FROM harfiyen_records WHERE path = 'Main/Scores/u1'"),
            (std::vector<std::string>{R"({"Name": "Ayşe", "Level": 5})"}));
  const auto& stamps = storage->GroupStamps();
  ASSERT_EQ(stamps.size(), 5u);
  EXPECT_FALSE(stamps[0]);
  ASSERT_TRUE(stamps[1]);
  ASSERT_TRUE(stamps[4]);
  EXPECT_GT(*stamps[4], *stamps[1]);
  EXPECT_GT(*stamps[1], 1000000000000) << "not the store's clock";
  EXPECT_EQ(sql_.Column("SELECT value::text FROM harfiyen_records WHERE path = 'TimeSetter/Time'"),
            (std::vector<std::string>{std::to_string(*stamps[4])}));
  EXPECT_EQ(sql_.Column("SELECT parts->0->>'value' FROM harfiyen_changes WHERE version = 2"),
            (std::vector<std::string>{std::to_string(*stamps[1])}));
  // Each is this node's own change, as logged.
  ASSERT_NE(storage->OwnChange(3), nullptr);
  EXPECT_EQ(*storage->OwnChange(3), (Value{{{"path", "Main/Scores/u1/Level"}, {"value", 5}},
                                           {{"path", "Main/Rooms/r1"}, {"value", {{"State", 0}}}}}));
}

// A write of a group that was checked on a value the store no longer holds
// is refused alone: nothing of it is saved, the storage says which and why,
// and the writes before and after it in the group are saved and logged
// (also one after it on the same record, checked on what the store holds).
TEST_F(PostgresStorageTest, AStaleWriteIsRefusedAloneAndTheRestOfItsGroupIsSaved) {
  ASSERT_EQ(Write(*store_, "set", "Main/Scores/u1/Level", 3), "");
  std::string error;
  auto behind = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(behind, nullptr) << error;
  const Path u2 = {"Main", "Scores", "u2", "Level"}, u1 = {"Main", "Scores", "u1", "Level"},
             u1name = {"Main", "Scores", "u1", "Name"}, u3 = {"Main", "Scores", "u3"};
  const Value one = 1, four = 4, thought = 2, three = 3, name = "Ayşe", u3value = {{"Level", 9}};
  const std::vector<size_t> none;
  Storage::Change fresh{&u2, &one, &none};
  Storage::Change stale{&u1, &four, &none};  // this node thought Level was 2
  stale.compare = true;
  stale.before = &thought;
  Storage::Change beside{&u1name, &name, &none};  // the same record, a path the store agrees on
  beside.compare = true;
  Storage::Change after{&u3, &u3value, &none};
  ASSERT_TRUE(behind->SaveGroup({{fresh}, {stale}, {beside}, {after}}, &error)) << error;
  const std::vector<std::string> refused = behind->GroupRefused();
  ASSERT_EQ(refused.size(), 4u);
  EXPECT_EQ(refused[0], "");
  EXPECT_NE(refused[1].find("Main/Scores/u1/Level"), std::string::npos) << refused[1];
  EXPECT_EQ(refused[2], "");
  EXPECT_EQ(refused[3], "");
  EXPECT_EQ(sql_.Column("SELECT value::text FROM harfiyen_records WHERE path LIKE 'Main/Scores/%' ORDER BY path"),
            (std::vector<std::string>{R"({"Name": "Ayşe", "Level": 3})", R"({"Level": 1})", R"({"Level": 9})"}));
  // Three changes logged in one transaction, one number each; the refused
  // write took none, and is no change of this node's.
  EXPECT_EQ(sql_.Column("SELECT count(DISTINCT xmin::text)::text || ' ' || count(*)::text FROM harfiyen_changes"
                        " WHERE version > 1"),
            (std::vector<std::string>{"1 3"}));
  EXPECT_EQ(sql_.Column("SELECT parts->0->>'path' FROM harfiyen_changes WHERE version > 1 ORDER BY version"),
            (std::vector<std::string>{"Main/Scores/u2/Level", "Main/Scores/u1/Name", "Main/Scores/u3"}));
  EXPECT_EQ(behind->OwnChanges().size(), 3u);
  // A single write (Save) that is stale fails with the reason and Stale().
  EXPECT_FALSE(behind->Save({stale}, &error));
  EXPECT_TRUE(behind->Stale());
  EXPECT_NE(error.find("Main/Scores/u1/Level"), std::string::npos) << error;
  // With what the store holds, it goes through.
  stale.before = &three;
  EXPECT_TRUE(behind->SaveGroup({{stale}}, &error)) << error;
  EXPECT_TRUE(behind->GroupRefused().empty());
  EXPECT_EQ(sql_.Column("SELECT value->>'Level' FROM harfiyen_records WHERE path = 'Main/Scores/u1'"),
            (std::vector<std::string>{"4"}));
}

// A check that a write makes after it has changed something cannot refuse
// that write alone: the whole group fails, nothing of it saved.
TEST_F(PostgresStorageTest, ACheckAfterAWritesOwnChangeFailsTheWholeGroup) {
  ASSERT_EQ(Write(*store_, "set", "Main/Scores/u1/Level", 3), "");
  const std::string before = sql_.Column("SELECT count(*)::text FROM harfiyen_changes")[0];
  const std::string batch =
      R"([{"stamped": false, "ops": [{"op": "put", "path": "Main/Scores/u2", "parent": "Main/Scores", "key": "u2",)"
      R"( "below": [], "value": {"Level": 1}}], "log": [{"path": "Main/Scores/u2", "value": {"Level": 1}}]},)"
      R"( {"stamped": false, "ops": [{"op": "put", "path": "Main/Scores/u4", "parent": "Main/Scores", "key": "u4",)"
      R"( "below": [], "value": {"Level": 2}}, {"op": "check", "path": "Main/Scores/u1", "below": ["Level"],)"
      R"( "before": 2, "what": "Main/Scores/u1/Level"}], "log": []}])";
  const auto answer = sql_.Column("SELECT harfiyen_save_each($1::jsonb, 'n')::text", {batch});
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_NE(answer[0].find("1 Main/Scores/u1/Level"), std::string::npos) << answer[0];
  EXPECT_EQ(sql_.Column("SELECT count(*)::text FROM harfiyen_records WHERE path IN ('Main/Scores/u2', 'Main/Scores/u4')"),
            (std::vector<std::string>{"0"}));
  EXPECT_EQ(sql_.Column("SELECT count(*)::text FROM harfiyen_changes"), (std::vector<std::string>{before}));
}

// The other nodes are told of a group after it commits, by a transaction of
// its own: the saving transaction notifies nobody (one that notifies holds
// the store's notification lock until its commit is flushed, so the groups
// of two nodes would wait for each other's flush).
TEST_F(PostgresStorageTest, AGroupIsAnnouncedOnceAfterItCommitsNotByItsOwnTransaction) {
  PGconn* listener = PQconnectdb(Url().c_str());
  ASSERT_EQ(PQstatus(listener), CONNECTION_OK);
  PQclear(PQexec(listener, "LISTEN harfiyen_changes"));
  auto heard = [&] {
    std::vector<std::string> got;
    PQclear(PQexec(listener, "SELECT 1"));  // whatever was sent before this has arrived
    PQconsumeInput(listener);
    while (PGnotify* n = PQnotifies(listener)) {
      got.emplace_back(n->extra);
      PQfreemem(n);
    }
    return got;
  };
  const std::string batch =
      R"([{"stamped": false, "ops": [{"op": "put", "path": "Main/Scores/u9", "parent": "Main/Scores", "key": "u9",)"
      R"( "below": [], "value": {"Level": 1}}], "log": [{"path": "Main/Scores/u9", "value": {"Level": 1}}]}])";
  const auto answer = sql_.Column("SELECT harfiyen_save_each($1::jsonb, 'n')::text", {batch});
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_NE(answer[0].find("\"last\": 1"), std::string::npos) << answer[0];
  EXPECT_EQ(heard(), std::vector<std::string>{}) << "the saving transaction notified";
  std::string error;
  auto storage = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(storage, nullptr) << error;
  const Path a = {"Main", "Scores", "u1", "Level"}, b = {"Main", "Scores", "u2", "Level"};
  const Value one = 1;
  const std::vector<size_t> none;
  ASSERT_TRUE(storage->SaveGroup({{{&a, &one, &none}}, {{&b, &one, &none}}}, &error)) << error;
  EXPECT_EQ(heard(), (std::vector<std::string>{"3"}));
  PQfinish(listener);
}

// The log read back: another node's change with what it wrote, this node's
// own without (its tree has it), in number order.
TEST_F(PostgresStorageTest, TheLogComesBackWithTheOtherNodesPartsOnly) {
  std::string error;
  auto storage = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(storage, nullptr) << error;
  const Path a = {"Main", "Scores", "u1", "Level"};
  const Value one = 1;
  const std::vector<size_t> none;
  ASSERT_TRUE(storage->SaveGroup({{{&a, &one, &none}}}, &error)) << error;
  sql_.Column("INSERT INTO harfiyen_changes(version, node, parts) SELECT nextval('harfiyen_change_seq'), 'elsewhere',"
              " '[{\"path\": \"Main/Rooms/r1/State\", \"value\": 3}]'");
  std::vector<LoggedChange> changes;
  int64_t now_ms = 0, oldest = 0;
  ASSERT_TRUE(storage->ReadChanges(0, {}, &changes, &now_ms, &oldest, &error)) << error;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].version, 1);
  EXPECT_EQ(changes[0].node, storage->NodeName());
  EXPECT_EQ(changes[0].parts, Value::array());
  EXPECT_EQ(changes[1].version, 2);
  EXPECT_EQ(changes[1].node, "elsewhere");
  EXPECT_EQ(changes[1].parts, (Value{{{"path", "Main/Rooms/r1/State"}, {"value", 3}}}));
  EXPECT_EQ(oldest, 1);
  EXPECT_GT(storage->SavingBackend(), 0);
}

// The node's own changes that another node's change meets: numbered from
// it on, on a path that holds or lies below one of its paths.
TEST_F(PostgresStorageTest, OwnChangesMeetingAnotherNodesChangeAreFoundByNumberAndPath) {
  std::string error;
  auto storage = PostgresStorage::Open(Url(), &error);
  ASSERT_NE(storage, nullptr) << error;
  const Path level = {"Main", "Scores", "u1", "Level"}, room = {"Main", "Rooms", "r1"}, other = {"Main", "Scores", "u2"};
  const Value one = 1, open = {{"State", 0}};
  const std::vector<size_t> none;
  // Numbers 1, 2, 3.
  ASSERT_TRUE(storage->SaveGroup({{{&level, &one, &none}}, {{&room, &open, &none}}, {{&other, &open, &none}}}, &error))
      << error;
  struct Case {
    int64_t from;
    std::vector<Path> paths;
    std::vector<int64_t> found;
  };
  const std::vector<Case> cases = {
      {1, {{"Main", "Scores", "u1"}}, {1}},                       // above a path written
      {1, {{"Main", "Rooms", "r1", "State"}}, {2}},               // below one
      {1, {{"Main", "Scores"}}, {1, 3}},
      {2, {{"Main", "Scores"}}, {3}},                             // only from the number on
      {1, {{"Main", "Scores", "u3"}, {"Main", "Rooms", "r2"}}, {}},
      {1, {Path{}}, {1, 2, 3}},                                   // the whole tree
  };
  for (const Case& c : cases) {
    std::vector<int64_t> found;
    for (const auto& [version, parts] : storage->OwnChangesMeeting(c.from, c.paths)) {
      found.push_back(version);
      EXPECT_EQ(parts, *storage->OwnChange(version));
    }
    EXPECT_EQ(found, c.found) << "from " << c.from << ", " << c.paths.size() << " paths";
  }
}

TEST(PostgresUrl, ConnectionsGiveUpInsteadOfHoldingTheServer) {
  if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database";
  PGconn* c = ConnectToStore(Url());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  for (const auto& [setting, expected] : std::vector<std::pair<std::string, std::string>>{
           {"statement_timeout", "10s"}, {"idle_in_transaction_session_timeout", "30s"}}) {
    PGresult* r = PQexec(c, ("SHOW " + setting).c_str());
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), expected) << setting;
    PQclear(r);
  }
  PQfinish(c);
  // A URL's own value wins over the default.
  PGconn* own = ConnectToStore(Url() + "&options=-c%20statement_timeout%3D2500");
  PGresult* r = PQexec(own, "SHOW statement_timeout");
  EXPECT_EQ(std::string(PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?"), "2500ms");
  PQclear(r);
  PQfinish(own);
}

TEST(PostgresUrl, PasswordsNeverReachTheLog) {
  EXPECT_EQ(RedactedUrl("postgresql://game:s3cret@db.example:5432/harfiyen"), "postgresql://game:***@db.example:5432/harfiyen");
  EXPECT_EQ(RedactedUrl("postgresql:///harfiyen?host=/run&password=s3cret&user=g"),
            "postgresql:///harfiyen?host=/run&password=***&user=g");
  EXPECT_EQ(RedactedUrl("postgresql://game@db/harfiyen"), "postgresql://game@db/harfiyen");
  EXPECT_TRUE(IsPostgresUrl("postgres://x"));
  EXPECT_FALSE(IsPostgresUrl("sqlite:///x"));
}

}  // namespace
}  // namespace hf::server
