// Two games writing while harfiyen-server is killed (SIGKILL) and started
// again on the same port and data folder, twenty times: every write the
// server acknowledged is there afterwards, and both games reconnect and
// carry on. Runs when the build has the server (or HARFIYEN_SERVER_EXE
// names one).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "../support/temp_folder.hpp"
#include "platform/auth/network_accounts.hpp"
#include "platform/database/network_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/net/server_link.hpp"

namespace hf {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

std::string ServerProgram() {
  if (const char* env = std::getenv("HARFIYEN_SERVER_EXE"); env && *env) return env;
#ifdef HF_SERVER_EXE
  return HF_SERVER_EXE;
#else
  return {};
#endif
}

// The server on `listen` with its data in `data`; Kill() ends it with SIGKILL.
class Server {
 public:
  Server(std::string exe, std::filesystem::path data, std::filesystem::path log)
      : exe_(std::move(exe)), data_(std::move(data)), log_(std::move(log)) {}
  ~Server() { Kill(); }

  // Starts it; "" when it did not say where it listens within 10 s.
  std::string Start(const std::string& listen) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl(exe_.c_str(), exe_.c_str(), "--listen", listen.c_str(), "--data-dir", data_.c_str(), nullptr);
      ::_exit(127);
    }
    const std::regex where("listening on ws://(127\\.0\\.0\\.1:[0-9]+)");
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      std::smatch m;
      if (std::regex_search(s, m, where)) return m[1].str();
      std::this_thread::sleep_for(25ms);
    }
    return {};
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::string exe_;
  std::filesystem::path data_, log_;
  pid_t pid_ = -1;
};

net::LinkOptions Quick() {
  net::LinkOptions o;
  o.backoff_first = 20ms;
  o.backoff_max = 200ms;
  return o;
}

// One game: a link, the database and the accounts on it, a writer thread
// that writes numbered values into the player's own record and keeps what
// the server acknowledged.
struct Player {
  Player(const std::string& url, const std::filesystem::path& dir) {
    net::ParseServerUrl("ws://" + url, &address);
    link = std::make_unique<net::ServerLink>(address, Quick());
    db::NetworkDatabaseOptions o;
    o.call_timeout = 60s;
    database = std::make_unique<db::NetworkDatabase>(frames, *link, o);
    accounts = std::make_unique<auth::NetworkAccounts>(*link, dir);
    link->Start();
  }
  ~Player() {
    Stop();
    database->Shutdown(5s);
    accounts->Shutdown(5s);
  }
  bool SignUp(const std::string& email) {
    std::promise<auth::AuthResult> p;
    accounts->CreateAccount(email, "secret1", [&](const auth::AuthResult& r) { p.set_value(r); });
    auto r = p.get_future().get();
    if (!r.ok()) ADD_FAILURE() << r.error;
    return r.ok();
  }
  std::string Base() const { return "Main/Scores/" + accounts->CurrentUserId() + "/log"; }

  void StartWriting() {
    writer = std::thread([this] {
      const std::string base = Base();
      for (int i = 0; !stop; ++i) {
        // A few writes in flight at a time, each waited for.
        std::promise<bool> p;
        database->Ref(base + "/" + std::to_string(i)).Set(i, [&](const db::WriteResult& r) { p.set_value(r.ok()); });
        if (p.get_future().get()) {
          std::lock_guard lock(mutex);
          acked.insert(i);
        }
        ++attempts;
      }
    });
  }
  void Stop() {
    stop = true;
    if (writer.joinable()) writer.join();
  }
  size_t Acked() {
    std::lock_guard lock(mutex);
    return acked.size();
  }

  net::ServerUrl address;
  engine::FrameQueue frames;
  std::unique_ptr<net::ServerLink> link;
  std::unique_ptr<db::NetworkDatabase> database;
  std::unique_ptr<auth::NetworkAccounts> accounts;
  std::thread writer;
  std::atomic<bool> stop{false};
  std::atomic<int> attempts{0};
  std::mutex mutex;
  std::set<int> acked;
};

TEST(ServerKillTest, AcknowledgedWritesSurviveTwentyKillsAndBothGamesCarryOn) {
  const std::string exe = ServerProgram();
  if (exe.empty()) GTEST_SKIP() << "no harfiyen-server (this build has none; HARFIYEN_SERVER_EXE names one)";
  testing::TempFolder folder;
  Server server(exe, folder.path() / "server", folder.path() / "server.log");
  const std::string url = server.Start("127.0.0.1:0");
  ASSERT_FALSE(url.empty()) << "the server did not start";

  Player a(url, folder.path() / "a"), b(url, folder.path() / "b");
  ASSERT_TRUE(a.SignUp("a" + std::to_string(::getpid()) + "@example.org"));
  ASSERT_TRUE(b.SignUp("b" + std::to_string(::getpid()) + "@example.org"));
  a.StartWriting();
  b.StartWriting();

  constexpr int kKills = 20;
  for (int k = 0; k < kKills; ++k) {
    // Each round: both games get some writes acknowledged, then the kill.
    const size_t ta = a.Acked() + 5, tb = b.Acked() + 5;
    for (int i = 0; i < 2000 && (a.Acked() < ta || b.Acked() < tb); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(a.Acked(), ta) << "A stalled in round " << k;
    ASSERT_GE(b.Acked(), tb) << "B stalled in round " << k;
    server.Kill();
    ASSERT_EQ(server.Start(url), url) << "restart " << k;
  }
  // Both carry on after the last restart.
  const size_t ta = a.Acked() + 5, tb = b.Acked() + 5;
  for (int i = 0; i < 2000 && (a.Acked() < ta || b.Acked() < tb); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(a.Acked(), ta);
  EXPECT_GE(b.Acked(), tb);
  a.Stop();
  b.Stop();
  EXPECT_GE(a.link->Connections(), static_cast<uint64_t>(kKills + 1));
  EXPECT_GE(b.link->Connections(), static_cast<uint64_t>(kKills + 1));

  // Every acknowledged write is there (read by the game that made it).
  for (Player* p : {&a, &b}) {
    std::promise<db::ReadResult> got;
    p->database->Ref(p->Base()).Get([&](const db::ReadResult& r) { got.set_value(r); });
    const db::ReadResult r = got.get_future().get();
    ASSERT_TRUE(r.ok()) << r.error;
    std::lock_guard lock(p->mutex);
    for (int i : p->acked) {
      const db::Snapshot s = r.snapshot.Child(std::to_string(i));
      ASSERT_TRUE(s.Exists()) << "acknowledged write " << i << " is lost";
      EXPECT_EQ(s.GetValue(), i);
    }
  }
}

}  // namespace
}  // namespace hf
