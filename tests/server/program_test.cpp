// The harfiyen-server program: it starts on the given address, SIGTERM stops
// it with status 0, and what it acknowledged is there at the next start.
#include "http_client.hpp"
#include "server_program.hpp"
#include "temp_folder.hpp"
#include "test_paths.hpp"
#include "ws_client.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace hf::testing {
namespace {

using Json = nlohmann::json;

TEST(ServerProgram, StopsCleanlyOnSigtermAndKeepsWhatItAcknowledged) {
  TempFolder data;
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", data.path().string(),
                                         "--publish-version", "2.1", "--log-level", "info"};
  std::string token, uid;
  {
    ServerProgram server(args);
    ASSERT_NE(server.Port(), 0);
    WsClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    Json created = c.Call({{"op", "account.create"}, {"email", "p@example.com"}, {"password", "secret1"}});
    ASSERT_EQ(created["ok"], true) << created.dump();
    token = created["token"];
    uid = created["user"]["uid"];
    ASSERT_EQ(c.Call({{"op", "db.set"}, {"path", "Main/Scores/" + uid + "/Hak"}, {"value", 4}})["ok"], true);
    // A request sent as the signal comes: answered with its result when the
    // server read it before stopping, refused as "unavailable" when it read
    // it while stopping, or left unanswered when it came after the server's
    // close (the client sends it again after reconnecting).
    c.Send({{"id", 99}, {"op", "db.get"}, {"path", "Main/Settings/Versiyon"}});
    server.Signal(SIGTERM);
    Json last = c.ReplyTo(99);
    if (last["ok"] == true) {
      EXPECT_EQ(last["value"], "2.1") << last.dump();
    } else if (!last.contains("timeout")) {
      EXPECT_EQ(last["code"], "unavailable") << last.dump();
    }
    EXPECT_EQ(c.WaitClosed(), 1001);
    EXPECT_EQ(server.Wait(), 0);
  }
  ServerProgram again(args);
  ASSERT_NE(again.Port(), 0);
  WsClient c;
  ASSERT_TRUE(c.Connect(again.Port()));
  ASSERT_EQ(c.Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
  EXPECT_EQ(c.Call({{"op", "db.get"}, {"path", "Main/Scores/" + uid + "/Hak"}})["value"], 4);
  again.Signal(SIGTERM);
  EXPECT_EQ(c.WaitClosed(), 1001);
  EXPECT_EQ(again.Wait(), 0);
}

// The operator's address: off by default, on its own port when asked, its
// token file made private in the data folder; never the game's address.
TEST(ServerProgram, ServesHealthOnTheAdminAddressWhenAskedAndNeverOnTheGamePort) {
  TempFolder data;
  {
    ServerProgram plain({"--listen", "127.0.0.1:0", "--data-dir", data.path().string()});
    ASSERT_NE(plain.Port(), 0);
    EXPECT_EQ(plain.AdminPort(), 0);
    EXPECT_NE(HttpCall(plain.Port(), "GET", "/livez").status, 200) << "the game port serves no admin page";
    EXPECT_FALSE(std::filesystem::exists(data.path() / "admin-token"));
    EXPECT_EQ(plain.Terminate(), 0);
  }
  ServerProgram server({"--listen", "127.0.0.1:0", "--data-dir", data.path().string(), "--admin", "127.0.0.1:0"});
  ASSERT_NE(server.AdminPort(), 0) << server.Head();
  EXPECT_EQ(HttpCall(server.AdminPort(), "GET", "/livez").status, 200);
  EXPECT_EQ(HttpCall(server.AdminPort(), "GET", "/readyz").status, 200);
  struct stat st {};
  ASSERT_EQ(::stat((data.path() / "admin-token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(server.Terminate(), 0);

  ServerProgram same({"--listen", "127.0.0.1:18771", "--data-dir", data.path().string(), "--admin", "18771"});
  EXPECT_EQ(same.Wait(), 1);
  EXPECT_NE((same.Head() + same.RestOfLog()).find("the game's own address"), std::string::npos) << same.Head();
}

// harfiyen-server backup asks the running server through its admin address
// (its files are under its exclusive lock); restore goes only into an empty
// folder, and a server starts on what it restored.
TEST(ServerProgram, BacksUpWhileServingAndRestoresIntoAnEmptyFolderOnly) {
  TempFolder data, spare;
  const std::string dir = data.path().string();
  ServerProgram server({"--listen", "127.0.0.1:0", "--data-dir", dir, "--admin", "127.0.0.1:0"});
  ASSERT_NE(server.AdminPort(), 0) << server.Head();
  const std::string admin = std::to_string(server.AdminPort());
  WsClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  Json created = c.Call({{"op", "account.create"}, {"email", "p@example.com"}, {"password", "secret1"}});
  ASSERT_EQ(created["ok"], true) << created.dump();
  const std::string uid = created["user"]["uid"];
  ASSERT_EQ(c.Call({{"op", "db.set"}, {"path", "Main/Scores/" + uid + "/Hak"}, {"value", 4}})["ok"], true);
  const auto backup = spare.path() / "backup";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case refused[] = {
      {"a running server's files, behind its back", {"backup", (spare.path() / "x").string(), "--data-dir", dir}, 1,
       "--admin"},
      {"no token file", {"backup", (spare.path() / "y").string(), "--admin", admin, "--admin-token-file",
                         (spare.path() / "none").string()}, 1, "no operator tokens' file"},
      {"an address nobody answers", {"backup", (spare.path() / "z").string(), "--admin", "1", "--data-dir", dir}, 3,
       "no answer"},
      {"neither an address nor a folder", {"backup", (spare.path() / "w").string()}, 2, "--admin"},
  };
  for (const Case& r : refused) {
    SCOPED_TRACE(r.what);
    ServerProgram p(r.args);
    EXPECT_EQ(p.Wait(), r.status);
    EXPECT_NE((p.Head() + p.RestOfLog()).find(r.says), std::string::npos) << p.Head();
  }
  ServerProgram made({"backup", backup.string(), "--admin", admin, "--data-dir", dir});
  EXPECT_EQ(made.Wait(), 0) << made.Head();
  EXPECT_TRUE(std::filesystem::exists(backup / "tree.sqlite3"));
  EXPECT_TRUE(std::filesystem::exists(backup / "accounts.sqlite3"));
  EXPECT_FALSE(std::filesystem::exists(backup / "admin-token")) << "the tokens stay where they are";
  EXPECT_EQ(server.Terminate(), 0);

  ServerProgram into_used({"restore", backup.string(), "--data-dir", dir});
  EXPECT_EQ(into_used.Wait(), 1);
  EXPECT_NE((into_used.Head() + into_used.RestOfLog()).find("not empty"), std::string::npos) << into_used.Head();
  const auto fresh = spare.path() / "fresh";
  ServerProgram restored({"restore", backup.string(), "--data-dir", fresh.string()});
  EXPECT_EQ(restored.Wait(), 0) << restored.Head();
  ServerProgram again({"--listen", "127.0.0.1:0", "--data-dir", fresh.string()});
  ASSERT_NE(again.Port(), 0) << again.Head();
  WsClient d;
  ASSERT_TRUE(d.Connect(again.Port()));
  ASSERT_EQ(d.Call({{"op", "account.resume"}, {"token", created["token"]}})["ok"], true);
  EXPECT_EQ(d.Call({{"op", "db.get"}, {"path", "Main/Scores/" + uid + "/Hak"}})["value"], 4);
  EXPECT_EQ(again.Terminate(), 0);
}

// Out of descriptors, accepting waits (longer after each failure) instead
// of spinning and logging each failure; once connections go, it accepts again.
TEST(ServerProgram, AcceptingOutOfDescriptorsBacksOffAndRecovers) {
  ServerProgram server({"--listen", "127.0.0.1:0", "--max-connections", "0", "--max-connections-per-address", "0"}, 48);
  ASSERT_NE(server.Port(), 0);
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> flood;
  for (int i = 0; i < 80; ++i) {
    auto s = std::make_unique<boost::asio::ip::tcp::socket>(io);
    boost::system::error_code ec;
    s->connect({boost::asio::ip::make_address("127.0.0.1"), server.Port()}, ec);
    if (!ec) flood.push_back(std::move(s));
  }
  EXPECT_GT(flood.size(), 48u);  // more than it can take
  // A while out of descriptors.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  flood.clear();
  WsClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.Call({{"op", "ping"}})["ok"], true);
  server.Signal(SIGTERM);
  EXPECT_EQ(c.WaitClosed(), 1001);
  EXPECT_EQ(server.Wait(), 0);
  const std::string log = server.RestOfLog();
  size_t failures = 0;
  for (size_t at = log.find("accepting a connection failed"); at != std::string::npos;
       at = log.find("accepting a connection failed", at + 1))
    ++failures;
  EXPECT_GE(failures, 1u) << log;
  EXPECT_LE(failures, 2u) << "one line for a run of failures, not one each:\n" << log;
}

// Writes saved in groups on the storage thread: twelve connections keep
// twenty writes each in flight when the server is killed (SIGKILL), three
// times; every write it acknowledged is there at the next start.
TEST(ServerProgram, EveryAcknowledgedWriteSurvivesAKillUnderLoad) {
  TempFolder data;
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", data.path().string(),
                                         "--log-level", "info"};
  constexpr int kWriters = 12, kInFlight = 20;
  struct Writer {
    std::string token, uid;
    std::set<int> acked;
    int next = 0;
  };
  std::vector<Writer> writers(kWriters);
  {
    ServerProgram server(args);
    ASSERT_NE(server.Port(), 0);
    for (int k = 0; k < kWriters; ++k) {
      WsClient c;  // one each: a sign-in ends the connection's previous session
      ASSERT_TRUE(c.Connect(server.Port()));
      Json created = c.Call({{"op", "account.create"}, {"email", "w" + std::to_string(k) + "@example.com"}, {"password", "secret1"}});
      ASSERT_EQ(created["ok"], true) << created.dump();
      writers[k].token = created["token"];
      writers[k].uid = created["user"]["uid"];
    }
  }
  for (int round = 0; round < 3; ++round) {
    ServerProgram server(args);
    ASSERT_NE(server.Port(), 0);
    std::atomic<int> acked_now{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> threads;
    for (auto& w : writers) {
      threads.emplace_back([&, port = server.Port(), w = &w] {
        WsClient c;
        if (!c.Connect(port) || c.Call({{"op", "account.resume"}, {"token", w->token}})["ok"] != true) return;
        std::map<int64_t, int> sent;  // request id -> the write's number
        while (!killed) {
          while (sent.size() < kInFlight) {
            const int i = w->next++;
            const int64_t id = c.NextId();
            c.Send({{"id", id}, {"op", "db.set"}, {"path", "Main/Decks/" + w->uid + "/log/" + std::to_string(i)}, {"value", i}});
            sent[id] = i;
          }
          // The replies come in order: the oldest one in flight.
          const Json reply = c.ReplyTo(sent.begin()->first, std::chrono::milliseconds(3000));
          if (!reply.contains("id")) return;  // the server is gone
          if (reply["ok"] == true) {
            w->acked.insert(sent.begin()->second);
            ++acked_now;
          }
          sent.erase(sent.begin());
        }
      });
    }
    for (int i = 0; i < 2000 && acked_now < 300; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(acked_now.load(), 300) << "round " << round;
    server.Signal(SIGKILL);
    server.Wait();
    killed = true;
    for (auto& t : threads) t.join();
  }
  ServerProgram server(args);
  ASSERT_NE(server.Port(), 0);
  size_t checked = 0;
  for (auto& w : writers) {
    WsClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    const Json resumed = c.Call({{"op", "account.resume"}, {"token", w.token}});
    ASSERT_EQ(resumed["ok"], true) << resumed.dump();
    const Json log = c.Call({{"op", "db.get"}, {"path", "Main/Decks/" + w.uid + "/log"}})["value"];
    for (int i : w.acked) {
      const std::string key = std::to_string(i);
      ASSERT_TRUE(log.is_object() && log.contains(key)) << "acknowledged write " << i << " of " << w.uid << " is lost";
      EXPECT_EQ(log[key], i);
      ++checked;
    }
  }
  EXPECT_GE(checked, 900u);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProgram, RefusesToStartWithoutItsStores) {
  TempFolder data;
  const auto blocker = data.path() / "file";
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // The data folder is a plain file: no store can be opened there.
  ServerProgram server({"--listen", "127.0.0.1:0", "--data-dir", blocker.string()});
  EXPECT_EQ(server.Port(), 0) << server.Head();
  EXPECT_EQ(server.Wait(), 1) << server.Head();
}

}  // namespace
}  // namespace hf::testing
