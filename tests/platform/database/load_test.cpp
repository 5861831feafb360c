// Loading the file: the whole tree at once from its rows, damaged rows left
// out, and the indexes of the ordered queries that ran before it was closed.
#include "db_test_support.hpp"
#include "platform/database/node_file.hpp"
#include "platform/database/tree.hpp"

#include <sqlite3.h>

namespace hf::db::testing {
namespace {

using LoadTest = DatabaseTest;

// Runs `sql` on the file of the (closed) store in `dir`.
void Exec(const std::filesystem::path& dir, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "database.sqlite3").c_str(), &raw), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

void PutRows(const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& rows) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "database.sqlite3").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO nodes(path, value) VALUES(?1, ?2)", -1, &insert, nullptr), SQLITE_OK);
  for (const auto& [path, value] : rows) {
    sqlite3_bind_text(insert, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << path;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(raw);
}

std::string Keys(const std::string& key, int count) {
  std::string path = "deep";
  for (int i = 1; i < count; ++i) path += "/" + key;
  return path;
}

// What loading the file of the store in `dir` builds.
struct Loaded {
  detail::Tree tree;
  std::vector<std::string> skipped;
};
std::unique_ptr<Loaded> LoadFile(const std::filesystem::path& dir) {
  std::string error;
  auto file = detail::NodeFile::Open(dir / "database.sqlite3", &error);
  EXPECT_TRUE(file) << error;
  if (!file) return nullptr;
  auto out = std::make_unique<Loaded>();
  EXPECT_TRUE(file->Load(out->tree, &out->skipped, &error)) << error;
  return out;
}

TEST_F(LoadTest, RowsLoadAsTheTreeTheyDescribeWhateverTheOrderOfTheirPaths) {
  db_.reset();
  // Paths whose text order is not the order of their keys ("b-x" sorts
  // between "b" and "b/c"), integer-like keys, values of every plain kind,
  // and damaged rows among them.
  PutRows(dir_, {
                    {"a/b", "1"},  // a plain value with a row below it: the row below wins, as a write there would
                    {"a/b/c", "3"},
                    {"a/b-x", "2"},
                    {"a/b.c", "4"},          // damaged: a key with "."
                    {"a/b0", "007"},         // damaged: not JSON
                    {"a/b1", "\"\xff\""},    // damaged: not UTF-8
                    {"a/b2", "\"a\tb\""},    // damaged: a control character in a JSON text
                    {"a/b3", "[1]"},         // damaged: an array
                    {"a//b", "1"},           // damaged: an empty key
                    {"a/b/", "1"},           // damaged: an empty last key
                    {"n/10", "1"},
                    {"n/9", "2"},
                    {"n/-1", "3"},
                    {"v/int", "5"},
                    {"v/float", "5.0"},
                    {"v/neg", "-42"},
                    {"v/zero", "-0"},
                    {"v/long", "1234567890123456789"},
                    {"v/huge", "18446744073709551615"},
                    {"v/t", "true"},
                    {"v/f", "false"},
                    {"v/name", "\"Ayşe\""},
                    {"v/escaped", "\"a\\\"b\\n\\u00e7\""},
                    {"v/empty", "\"\""},
                    {"v/spaced", " 7 "},
                    {Keys("k", 32), "32"},   // the deepest path there may be
                    {Keys("k", 33), "33"},   // damaged: one key too many, below a valid row
                });
  log::Clear();
  Open();
  ASSERT_TRUE(db_->IsPersistent());
  Value deep = 32;
  for (int i = 1; i < 32; ++i) deep = Value{{"k", deep}};
  const Value expected = {
      {"a", {{"b", {{"c", 3}}}, {"b-x", 2}}},
      {"n", {{"10", 1}, {"9", 2}, {"-1", 3}}},
      {"v",
       {{"int", 5},
        {"float", 5.0},
        {"neg", -42},
        {"zero", 0},
        {"long", int64_t{1234567890123456789}},
        {"huge", uint64_t{18446744073709551615u}},
        {"t", true},
        {"f", false},
        {"name", "Ayşe"},
        {"escaped", "a\"b\n\xc3\xa7"},
        {"empty", ""},
        {"spaced", 7}}},
      {"deep", deep},
  };
  const Value root = Read("");
  EXPECT_TRUE(StrictEqual(root, expected)) << root.dump(1);
  EXPECT_TRUE(root["v"]["float"].is_number_float()) << "5.0 stays a float";
  EXPECT_TRUE(root["v"]["int"].is_number_integer());
  for (const char* path : {"a/b.c", "a/b0", "a/b1", "a/b2", "a/b3", "a//b", "a/b/"})
    EXPECT_TRUE(log::Contains(log::Level::Error, "skipped the damaged row at \"" + std::string(path) + "\"")) << path;
  EXPECT_TRUE(log::Contains(log::Level::Error, "skipped the damaged row at \"" + Keys("k", 33) + "\""));
  EXPECT_EQ(log::Count(log::Level::Error, "skipped the damaged row"), 8);
}

TEST_F(LoadTest, TheIndexOfAnOrderedQueryThatRanIsBuiltWhileLoading) {
  ASSERT_TRUE(SetNow("Main/Scores", {{"u1", {{"Level", 3}}}, {"u2", {{"Level", 9}}}, {"u3", {{"Level", 1}}}}).ok());
  auto query = db_->Ref("Main/Scores").OrderByChild("Level").LimitToLast(2);
  ASSERT_TRUE(Get(query).ok());
  ASSERT_TRUE(Get(db_->Ref("Main/Scores").OrderByChild("Level")).ok()) << "the same index: remembered once";
  db_.reset();

  auto loaded = LoadFile(dir_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->tree.IndexCount(), 1u) << "built with the tree";
  EXPECT_EQ(loaded->tree.Select({"Main", "Scores"}, detail::Path{"Level"}, 2), (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(loaded->tree.IndexCount(), 1u) << "the query found it ready";
  loaded.reset();

  // The store keeps it up to date under writes after the reopen.
  Open();
  ASSERT_TRUE(SetNow("Main/Scores/u4/Level", 5).ok());
  ASSERT_TRUE(SetNow("Main/Scores/u2/Level", 0).ok());
  auto r = Get(db_->Ref("Main/Scores").OrderByChild("Level").LimitToLast(2));
  ASSERT_TRUE(r.ok());
  std::vector<std::string> keys;
  for (const auto& child : r.snapshot.Children()) keys.push_back(child.Key());
  EXPECT_EQ(keys, (std::vector<std::string>{"u1", "u4"}));
}

TEST_F(LoadTest, AFileWithoutRememberedQueriesOrWithDamagedOnesLoadsAllItsValues) {
  ASSERT_TRUE(SetNow("Main/Scores/u1/Level", 3).ok());
  ASSERT_TRUE(Get(db_->Ref("Main/Scores").OrderByChild("Level").LimitToLast(1)).ok());
  db_.reset();
  struct Case {
    const char* name;
    std::string sql;
    size_t indexes;  // built while loading
  };
  const Case cases[] = {
      {"a file made before queries were remembered", "DROP TABLE query_indexes", 0},
      {"remembered queries that are not paths",
       "DELETE FROM query_indexes; INSERT INTO query_indexes VALUES('Main//Scores', 'Level'), ('Main/Scores', 'a/'),"
       " ('Main/Scores', 'Level')",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(dir_, c.sql);
    auto loaded = LoadFile(dir_);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->skipped.empty());
    EXPECT_EQ(loaded->tree.IndexCount(), c.indexes);
    loaded.reset();
    Open();
    ASSERT_TRUE(db_->IsPersistent());
    EXPECT_EQ(Read("Main/Scores/u1/Level"), 3);
    db_.reset();
  }
}

// Opening a file already made writes nothing, yet the store still holds the
// file alone: a second store on it runs in memory, and the first keeps it.
TEST_F(LoadTest, AReopenedFileIsStillHeldByItsStoreAlone) {
  ASSERT_TRUE(SetNow("a", 1).ok());
  Open();  // the existing file, opened again
  ASSERT_TRUE(db_->IsPersistent());
  EmbeddedDatabase second(frames_, dir_);
  EXPECT_FALSE(second.IsPersistent());
  EXPECT_NE(second.MemoryOnlyReason().find("locked"), std::string::npos) << second.MemoryOnlyReason();
  ASSERT_TRUE(SetNow("a", 2).ok());
  Open();
  EXPECT_EQ(Read("a"), 2);
}

}  // namespace
}  // namespace hf::db::testing
