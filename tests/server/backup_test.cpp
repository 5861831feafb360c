// Backups while the node serves: a backup under continuous writes holds
// every write acknowledged before it began, as one state of the tree; it
// restores only into an empty folder, and a server starts on the restore.
#include "deck_writer.hpp"
#include "http_client.hpp"
#include "server/admin_http.hpp"
#include "server/backup.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace hf::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

class BackupTest : public ServerTest {
 protected:
  server::ServerOptions Options() override {
    server::ServerOptions o = ServerTest::Options();
    o.admin = "127.0.0.1:0";
    o.limits.account_write_bytes = 0;  // the writer is the load, not under test
    o.limits.rate = 100000;
    o.limits.burst = 100000;
    return o;
  }
  std::string Token() {
    std::string error;
    return server::AdminServer::FirstToken(folder_.path() / "admin-token", &error);
  }
  HttpAnswer Backup(const fs::path& dest, const std::string& extra_headers = "") {
    return HttpCall(server_->AdminPort(), "POST", "/api/backup",
                    "Authorization: Bearer " + Token() + "\r\nContent-Type: application/json\r\n" + extra_headers,
                    Json{{"folder", dest.string()}}.dump());
  }
  // A server of its own on `data_dir`.
  std::unique_ptr<server::Server> StartOn(const fs::path& data_dir) {
    server::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.data_dir = data_dir;
    o.cheap_hashes = true;
    o.clock = [this] { return now_ms_.load(); };
    auto s = std::make_unique<server::Server>(o);
    std::string error;
    EXPECT_TRUE(s->Start(&error)) << error;
    return s;
  }

  TempFolder elsewhere_;
};

TEST_F(BackupTest, ABackupUnderWritesHoldsEveryAcknowledgedWriteAsOneState) {
  auto setup = Connect();
  const std::string uid = SignUp(*setup, "writer@example.com");
  setup.reset();
  const std::string deck = "Main/Decks/" + uid + "/bench";
  DeckWriter writer(server_->Port(),
                    {{"op", "account.signIn"}, {"email", "writer@example.com"}, {"password", "secret1"}}, deck);
  // Accounts made while it writes are in the backup too.
  auto other = Connect();
  for (int k = 0; k < 3; ++k) SignUp(*other, "player" + std::to_string(k) + "@example.com");
  writer.WaitFor(50);
  const int before = writer.Acked();
  const fs::path dest = elsewhere_.path() / "backup";
  HttpAnswer answer = Backup(dest);
  const int during = writer.Acked();
  writer.WaitFor(during + 20);
  ASSERT_EQ(writer.Stop(), "");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json report = Json::parse(answer.body);
  EXPECT_EQ(report["files"], Json::array({"accounts.sqlite3", "tree.sqlite3"})) << report.dump();
  EXPECT_GT(report["bytes"].get<uint64_t>(), 0u);
  EXPECT_GT(writer.Acked(), during) << "writes went on after the backup";

  const fs::path restored = elsewhere_.path() / "restored";
  std::string summary, error;
  ASSERT_TRUE(server::RestoreBackup(dest, restored, &summary, &error)) << error;
  EXPECT_NE(summary.find("4 accounts"), std::string::npos) << summary;
  auto again = StartOn(restored);
  ASSERT_NO_FATAL_FAILURE(ExpectRestoredDeck(again->Port(), "writer@example.com", deck, before));
  for (int k = 0; k < 3; ++k) {
    WsClient p;
    ASSERT_TRUE(p.Connect(again->Port()));
    EXPECT_EQ(SignIn(p, "player" + std::to_string(k) + "@example.com")["ok"], true);
  }
  again->Stop();
}

TEST_F(BackupTest, BackupRequestsThatMustNotRunAreRefused) {
  const fs::path full = elsewhere_.path() / "full";
  fs::create_directories(full);
  std::ofstream(full / "keep.txt") << "mine";
  struct Case {
    const char* what;
    std::string method, headers, body;
    int status;
  };
  const std::string token = "Authorization: Bearer " + Token() + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const Case cases[] = {
      {"no token", "POST", json, Json{{"folder", (elsewhere_.path() / "a").string()}}.dump(), 401},
      {"a GET", "GET", token, "", 405},
      {"another site's page", "POST", token + json + "Origin: http://evil.example\r\n",
       Json{{"folder", (elsewhere_.path() / "b").string()}}.dump(), 403},
      {"a relative folder", "POST", token + json, Json{{"folder", "backup"}}.dump(), 400},
      {"no folder", "POST", token + json, "{}", 400},
      {"a folder that holds files", "POST", token + json, Json{{"folder", full.string()}}.dump(), 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HttpCall(server_->AdminPort(), c.method, "/api/backup", c.headers, c.body).status, c.status);
  }
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "a"));
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "b"));
  EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 1);
}

TEST_F(BackupTest, ARunningServersFolderIsNotReadBehindItsBackAndAStoppedOneIs) {
  auto c = Connect();
  const std::string uid = SignUp(*c, "p@example.com");
  ASSERT_EQ(Set(*c, "Main/Scores/" + uid + "/Hak", 4)["ok"], true);
  server::BackupReport report;
  std::string error;
  EXPECT_FALSE(server::BackupDataFolder(folder_.path(), elsewhere_.path() / "offline", &report, &error));
  EXPECT_NE(error.find("--admin"), std::string::npos) << error;
  c.reset();
  StopServer();
  ASSERT_TRUE(server::BackupDataFolder(folder_.path(), elsewhere_.path() / "offline", &report, &error)) << error;
  std::string summary;
  ASSERT_TRUE(server::RestoreBackup(elsewhere_.path() / "offline", elsewhere_.path() / "back", &summary, &error)) << error;
  auto again = StartOn(elsewhere_.path() / "back");
  WsClient p;
  ASSERT_TRUE(p.Connect(again->Port()));
  ASSERT_EQ(p.Call({{"op", "account.signIn"}, {"email", "p@example.com"}, {"password", "secret1"}})["ok"], true);
  EXPECT_EQ(p.Call({{"op", "db.get"}, {"path", "Main/Scores/" + uid + "/Hak"}})["value"], 4);
  again->Stop();
}

TEST(BackupRestore, RefusesAFolderThatIsNotEmptyOrABackupThatIsNotOneAndLeavesNothingBehind) {
  TempFolder t;
  const fs::path good = t.path() / "good";
  {
    // A real backup to restore from.
    server::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.data_dir = t.path() / "data";
    o.cheap_hashes = true;
    std::string error;
    {
      server::Server s(o);
      ASSERT_TRUE(s.Start(&error)) << error;
    }
    server::BackupReport report;
    ASSERT_TRUE(server::BackupDataFolder(o.data_dir, good, &report, &error)) << error;
  }
  const fs::path broken = t.path() / "broken";
  fs::create_directories(broken);
  std::ofstream(broken / "tree.sqlite3") << std::string(8192, 'z');
  const fs::path nothing = t.path() / "nothing";
  fs::create_directories(nothing);
  const fs::path taken = t.path() / "taken";
  fs::create_directories(taken);
  std::ofstream(taken / "tree.sqlite3") << "someone's";

  struct Case {
    const char* what;
    fs::path from, into;
    std::string says;
  };
  const Case cases[] = {
      {"into a folder that holds files", good, taken, "not empty"},
      {"from a folder that is no backup", nothing, t.path() / "new1", "is not a backup"},
      {"from a damaged backup", broken, t.path() / "new2", "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string summary, error;
    EXPECT_FALSE(server::RestoreBackup(c.from, c.into, &summary, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::ifstream kept(taken / "tree.sqlite3");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "someone's");
  EXPECT_FALSE(fs::exists(t.path() / "new1"));
  EXPECT_FALSE(fs::exists(t.path() / "new2"));
  std::string summary, error;
  EXPECT_TRUE(server::RestoreBackup(good, t.path() / "new3", &summary, &error)) << error;
}

}  // namespace
}  // namespace hf::testing
