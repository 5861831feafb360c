// A node on a PostgreSQL store (run_with_cluster.sh sets HARFIYEN_TEST_POSTGRES):
// its backup is pg_dump's, taken while a client writes; restored into a new
// database, a node on it holds every write acknowledged before the dump
// began, as one state, and the accounts. The server's own backup refuses
// this store with the way to do it; its metrics page tells the change log's lag.
#include "server/server.hpp"

#include "cluster.hpp"
#include "deck_writer.hpp"
#include "exposition.hpp"
#include "http_client.hpp"
#include "server/admin_http.hpp"
#include "temp_folder.hpp"
#include "ws_client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hf::server {
namespace {

using Json = nlohmann::json;
using testing::DeckWriter;
using testing::HttpCall;
using testing::WsClient;
using cluster::Sql;
using cluster::Url;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class PostgresBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Url().empty()) GTEST_SKIP() << "HARFIYEN_TEST_POSTGRES names no database (run through run_with_cluster.sh)";
    Sql("DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes, harfiyen_sessions, harfiyen_accounts");
    Sql("DROP DATABASE IF EXISTS harfiyen_restored");
  }
  std::unique_ptr<Server> Start(const std::string& url) {
    ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.store = url;
    o.cheap_hashes = true;
    o.admin = "127.0.0.1:0";
    o.admin_token_file = folder_.path() / ("tokens-" + std::to_string(++started_));
    o.limits.rate = 100000;
    o.limits.burst = 100000;
    o.limits.account_write_bytes = 0;
    auto s = std::make_unique<Server>(o);
    std::string error;
    EXPECT_TRUE(s->Start(&error)) << error;
    return s;
  }
  // The cluster's programs on its socket, as the README's commands run them.
  int Tool(const std::string& program, const std::string& args) {
    const std::string command = Env("HARFIYEN_TEST_POSTGRES_BIN") + "/" + program + " -h " +
                                Env("HARFIYEN_TEST_POSTGRES_DIR") + " -p 5432 -U harfiyen " + args;
    return std::system(command.c_str());
  }

  hf::testing::TempFolder folder_;
  int started_ = 0;
};

TEST_F(PostgresBackup, PgDumpUnderWritesRestoresEveryAcknowledgedWriteAsOneState) {
  auto node = Start(Url());
  WsClient setup;
  ASSERT_TRUE(setup.Connect(node->Port()));
  Json created = setup.Call({{"op", "account.create"}, {"email", "writer@example.com"}, {"password", "secret1"}});
  ASSERT_EQ(created["ok"], true) << created.dump();
  const std::string deck = "Main/Decks/" + created["user"]["uid"].get<std::string>() + "/bench";

  DeckWriter writer(node->Port(), {{"op", "account.resume"}, {"token", created["token"]}}, deck);
  writer.WaitFor(30);
  const int before = writer.Acked();
  const std::string dump = (folder_.path() / "harfiyen.dump").string();
  ASSERT_EQ(Tool("pg_dump", "-Fc -d harfiyen -f " + dump), 0);
  writer.WaitFor(writer.Acked() + 10);
  ASSERT_EQ(writer.Stop(), "");

  // The server's own backup is not this store's way, and says which is.
  std::string error;
  const std::string token = AdminServer::FirstToken(folder_.path() / "tokens-1", &error);
  hf::testing::HttpAnswer refused =
      HttpCall(node->AdminPort(), "POST", "/api/backup", "Authorization: Bearer " + token + "\r\n",
               Json{{"folder", (folder_.path() / "b").string()}}.dump());
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body.find("pg_dump"), std::string::npos) << refused.body;
  // A node on a shared store tells how far behind the change log it is.
  const auto page = hf::testing::ParseExposition(HttpCall(node->AdminPort(), "GET", "/metrics").body);
  EXPECT_TRUE(page.errors.empty());
  EXPECT_GE(page.Value("harfiyen_changelog_lag_changes"), 0);
  node->Stop();

  ASSERT_EQ(Tool("createdb", "-O harfiyen harfiyen_restored"), 0);
  ASSERT_EQ(Tool("pg_restore", "-d harfiyen_restored " + dump), 0);
  std::string restored_url = Url();
  restored_url.replace(restored_url.find("/harfiyen?"), 10, "/harfiyen_restored?");
  auto again = Start(restored_url);
  ASSERT_NO_FATAL_FAILURE(hf::testing::ExpectRestoredDeck(again->Port(), "writer@example.com", deck, before));
  again->Stop();
}

}  // namespace
}  // namespace hf::server
