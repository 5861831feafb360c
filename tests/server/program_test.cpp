// The harfiyen-server program: it starts on the given address, SIGTERM stops
// it with status 0, and what it acknowledged is there at the next start.
#include "http_client.hpp"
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
#include <regex>
#include <set>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hf::testing {
namespace {

using Json = nlohmann::json;

// The program, started with `args`; its port is read from its log.
class Program {
 public:
  // `files`: the descriptor limit it runs under (0: the test's own).
  explicit Program(std::vector<std::string> args, rlim_t files = 0) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      setenv("HARFIYEN_SERVER_CHEAP_HASHES", "1", 1);
      if (files) {
        const rlimit limit{files, files};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      std::vector<char*> argv;
      static std::string program = HF_SERVER_PROGRAM;
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    log_ = fdopen(fds[0], "r");
    // The first lines tell where it listens.
    char line[1024];
    const std::regex listening("listening on wss?://[^:]+:([0-9]+)");
    const std::regex admin("admin address http://[^ ]+:([0-9]+) ");
    while (log_ && fgets(line, sizeof line, log_)) {
      head_ += line;
      std::cmatch m;
      if (std::regex_search(line, m, admin)) admin_port_ = static_cast<uint16_t>(std::stoi(m[1]));
      if (std::regex_search(line, m, listening)) {
        port_ = static_cast<uint16_t>(std::stoi(m[1]));
        break;
      }
    }
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (log_) fclose(log_);
  }
  uint16_t Port() const { return port_; }
  uint16_t AdminPort() const { return admin_port_; }
  // What it logged up to where it listens (all of it when it never did).
  const std::string& Head() const { return head_; }
  void Signal(int signal = SIGTERM) { kill(pid_, signal); }
  // Sends SIGTERM and returns the exit status (-1: it did not exit normally).
  int Terminate() {
    Signal();
    return Wait();
  }
  // What it logged after its start, once it has exited.
  std::string RestOfLog() {
    std::string text;
    char line[1024];
    while (log_ && fgets(line, sizeof line, log_)) text += line;
    return text;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  uint16_t port_ = 0, admin_port_ = 0;
  std::string head_;
  bool waited_ = false;
};

TEST(ServerProgram, StopsCleanlyOnSigtermAndKeepsWhatItAcknowledged) {
  TempFolder data;
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", data.path().string(),
                                         "--publish-version", "2.1", "--log-level", "info"};
  std::string token, uid;
  {
    Program server(args);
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
  Program again(args);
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
    Program plain({"--listen", "127.0.0.1:0", "--data-dir", data.path().string()});
    ASSERT_NE(plain.Port(), 0);
    EXPECT_EQ(plain.AdminPort(), 0);
    EXPECT_NE(HttpCall(plain.Port(), "GET", "/livez").status, 200) << "the game port serves no admin page";
    EXPECT_FALSE(std::filesystem::exists(data.path() / "admin-token"));
    EXPECT_EQ(plain.Terminate(), 0);
  }
  Program server({"--listen", "127.0.0.1:0", "--data-dir", data.path().string(), "--admin", "127.0.0.1:0"});
  ASSERT_NE(server.AdminPort(), 0) << server.Head();
  EXPECT_EQ(HttpCall(server.AdminPort(), "GET", "/livez").status, 200);
  EXPECT_EQ(HttpCall(server.AdminPort(), "GET", "/readyz").status, 200);
  struct stat st {};
  ASSERT_EQ(::stat((data.path() / "admin-token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(server.Terminate(), 0);

  Program same({"--listen", "127.0.0.1:18771", "--data-dir", data.path().string(), "--admin", "18771"});
  EXPECT_EQ(same.Wait(), 1);
  EXPECT_NE((same.Head() + same.RestOfLog()).find("the game's own address"), std::string::npos) << same.Head();
}

// harfiyen-server backup asks the running server through its admin address
// (its files are under its exclusive lock); restore goes only into an empty
// folder, and a server starts on what it restored.
TEST(ServerProgram, BacksUpWhileServingAndRestoresIntoAnEmptyFolderOnly) {
  TempFolder data, spare;
  const std::string dir = data.path().string();
  Program server({"--listen", "127.0.0.1:0", "--data-dir", dir, "--admin", "127.0.0.1:0"});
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
    Program p(r.args);
    EXPECT_EQ(p.Wait(), r.status);
    EXPECT_NE((p.Head() + p.RestOfLog()).find(r.says), std::string::npos) << p.Head();
  }
  Program made({"backup", backup.string(), "--admin", admin, "--data-dir", dir});
  EXPECT_EQ(made.Wait(), 0) << made.Head();
  EXPECT_TRUE(std::filesystem::exists(backup / "tree.sqlite3"));
  EXPECT_TRUE(std::filesystem::exists(backup / "accounts.sqlite3"));
  EXPECT_FALSE(std::filesystem::exists(backup / "admin-token")) << "the tokens stay where they are";
  EXPECT_EQ(server.Terminate(), 0);

  Program into_used({"restore", backup.string(), "--data-dir", dir});
  EXPECT_EQ(into_used.Wait(), 1);
  EXPECT_NE((into_used.Head() + into_used.RestOfLog()).find("not empty"), std::string::npos) << into_used.Head();
  const auto fresh = spare.path() / "fresh";
  Program restored({"restore", backup.string(), "--data-dir", fresh.string()});
  EXPECT_EQ(restored.Wait(), 0) << restored.Head();
  Program again({"--listen", "127.0.0.1:0", "--data-dir", fresh.string()});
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
  Program server({"--listen", "127.0.0.1:0", "--max-connections", "0", "--max-connections-per-address", "0"}, 48);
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
    Program server(args);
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
    Program server(args);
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
  Program server(args);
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
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    execl(HF_SERVER_PROGRAM, HF_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--data-dir", blocker.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace hf::testing
