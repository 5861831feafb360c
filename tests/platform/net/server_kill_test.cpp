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

#include "../../support/temp_folder.hpp"
#include "server_process.hpp"
#include "platform/auth/network_accounts.hpp"
#include "platform/database/network_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/net/server_link.hpp"

namespace hf {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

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
  std::string Base() const { return "Main/Decks/" + accounts->CurrentUserId() + "/log"; }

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
  const std::string exe = test::ServerProgram();
  if (exe.empty()) GTEST_SKIP() << "no harfiyen-server (this build has none; HARFIYEN_SERVER_EXE names one)";
  testing::TempFolder folder;
  const std::string data = (folder.path() / "server").string();
  test::ServerProcess server(exe, folder.path() / "server.log");
  auto start = [&](const std::string& listen) {
    const std::string where = server.Start({"--listen", listen, "--data-dir", data});
    return where.rfind("ws://", 0) == 0 ? where.substr(5) : std::string();
  };
  const std::string url = start("127.0.0.1:0");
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
    server.Stop(SIGKILL);
    ASSERT_EQ(start(url), url) << "restart " << k;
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
