// The operator's address: its tokens, its sessions, its same-origin checks
// and its bounds, against honest and hostile local clients; and the node's
// health pages on it beside the game port.
#include "http_client.hpp"
#include "platform/engine/log.hpp"
#include "server/admin_http.hpp"
#include "server_fixture.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace hf::testing {
namespace {

using server::AdminAccess;
using server::AdminRequest;
using server::AdminResponse;
using server::AdminServer;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& text, mode_t mode) {
  std::ofstream(file) << text;
  ::chmod(file.c_str(), mode);
}

const std::string kAlice = "alice-0123456789abcdefghijklmnopqrstuvwxyzABCD";
const std::string kBob = "bob-0123456789abcdefghijklmnopqrstuvwxyzABCDEF";

// An admin server alone, its "network thread" a thread of the test's, with
// one page of each access.
class AdminHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_.path() / "tokens", "# operators\nalice " + kAlice + "\n\nbob " + kBob + "\n", 0600);
    network_ = std::thread([this] { RunNetwork(); });
  }
  void TearDown() override {
    if (admin_) admin_->Stop();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    network_.join();
  }

  virtual server::AdminOptions Options() {
    server::AdminOptions o;
    o.listen = "127.0.0.1:0";
    o.token_file = folder_.path() / "tokens";
    o.max_connections = 4;
    o.max_header_bytes = 2048;
    o.max_body_bytes = 1024;
    o.request_ms = 300;
    return o;
  }

  void Start() {
    admin_ = std::make_unique<AdminServer>(Options(), [this](std::function<void()> t) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(t));
      wake_.notify_all();
    });
    ASSERT_TRUE(admin_->Route("GET", "/open", AdminAccess::Open,
                              [](const AdminRequest& r) { return AdminResponse::Text(200, "open:" + r.operator_name); }));
    ASSERT_TRUE(admin_->Route("GET", "/player", AdminAccess::Operator, [](const AdminRequest& r) {
      return AdminResponse::Text(200, "player " + r.Param("name") + " for " + r.operator_name);
    }));
    ASSERT_TRUE(admin_->Route("POST", "/rename", AdminAccess::OperatorChange, [this](const AdminRequest& r) {
      ++changes_;
      return AdminResponse::Text(200, "renamed to " + r.Form()["to"] + " by " + r.operator_name);
    }));
    server::AdminRoute silent;
    silent.method = "GET";
    silent.path = "/silent";
    silent.access = AdminAccess::Open;
    silent.timeout_ms = 100;
    silent.handler = [](const AdminRequest&, const server::AdminReply&) {};  // never replies
    ASSERT_TRUE(admin_->Route(std::move(silent)));
    std::string error;
    ASSERT_TRUE(admin_->Start(&error)) << error;
    port_ = admin_->Port();
    origin_ = admin_->Origin();
  }

  void RunNetwork() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto t = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      t();
      lock.lock();
    }
  }

  HttpAnswer Call(const std::string& method, const std::string& target, const std::string& headers = "",
                  const std::string& body = "") {
    return HttpCall(port_, method, target, headers, body);
  }
  static std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }
  std::string SameOrigin() const { return "Origin: " + origin_ + "\r\n"; }
  static std::string Form() { return "Content-Type: application/x-www-form-urlencoded\r\n"; }

  // The console's cookie after signing in with `token` ("" when refused).
  std::string SignIn(const std::string& token) {
    HttpAnswer a = Call("POST", "/signin", SameOrigin() + Form(), "token=" + token + "&next=%2Fplayer");
    const std::string set = a.Header("set-cookie");
    if (a.status != 303 || set.empty()) return {};
    return set.substr(0, set.find(';'));
  }

  TempFolder folder_;
  std::unique_ptr<AdminServer> admin_;
  uint16_t port_ = 0;
  std::string origin_;
  std::atomic<int> changes_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread network_;
};

TEST_F(AdminHttpTest, AnOperatorWithTheTokenReadsAndChangesAndIsNamed) {
  Start();
  HttpAnswer read = Call("GET", "/player?name=Ay%C5%9Fe+K", Bearer(kBob));
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, "player Ayşe K for bob");
  EXPECT_EQ(read.Header("cache-control"), "no-store");
  EXPECT_EQ(read.Header("x-frame-options"), "DENY");

  // A command sends no Origin: the token it brings is its own proof.
  HttpAnswer change = Call("POST", "/rename", Bearer(kAlice) + Form(), "to=Mert");
  EXPECT_EQ(change.status, 200);
  EXPECT_EQ(change.body, "renamed to Mert by alice");
  EXPECT_EQ(changes_, 1);
  // Open pages need nothing, and know a token when one comes.
  EXPECT_EQ(Call("GET", "/open").body, "open:");
  EXPECT_EQ(Call("GET", "/open", Bearer(kAlice)).body, "open:alice");
}

// Every refusal, and what answers it; none of them changes anything.
TEST_F(AdminHttpTest, HostileRequestsAreRefused) {
  Start();
  std::string wrong = kAlice;
  wrong.back() = wrong.back() == 'D' ? 'E' : 'D';  // the right length, one letter off
  const std::string evil = "Origin: http://evil.example\r\n";
  struct Case {
    const char* what;
    std::string method, target, headers, body;
    int status;
  };
  const Case cases[] = {
      {"no token", "GET", "/player", "", "", 401},
      {"a wrong token of the right length", "GET", "/player", Bearer(wrong), "", 401},
      {"a prefix of the token", "GET", "/player", Bearer(kAlice.substr(0, 40)), "", 401},
      {"a change without a token", "POST", "/rename", Form(), "to=x", 401},
      {"a change with a wrong token", "POST", "/rename", Bearer(wrong) + Form(), "to=x", 401},
      {"another site's page posts with the token", "POST", "/rename", Bearer(kAlice) + evil + Form(), "to=x", 403},
      {"another site's Referer", "POST", "/rename", Bearer(kAlice) + "Referer: http://evil.example/a\r\n" + Form(),
       "to=x", 403},
      {"an opaque origin", "POST", "/rename", Bearer(kAlice) + "Origin: null\r\n" + Form(), "to=x", 403},
      {"the same host on another port", "POST", "/rename",
       Bearer(kAlice) + "Origin: http://127.0.0.1:" + std::to_string(port_ == 1 ? 2 : port_ - 1) + "\r\n" + Form(),
       "to=x", 403},
      {"a change as GET", "GET", "/rename?to=x", Bearer(kAlice), "", 405},
      {"an unknown method", "DELETE", "/rename", Bearer(kAlice), "", 405},
      {"an unknown page", "GET", "/nothing", Bearer(kAlice), "", 404},
      {"a header past the bound", "GET", "/open", "X-Pad: " + std::string(4000, 'a') + "\r\n", "", 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Call(c.method, c.target, c.headers, c.body).status, c.status);
  }
  EXPECT_EQ(changes_, 0);
  EXPECT_TRUE(log::Contains(log::Level::Warning, "without a valid operator token"));
  for (const auto& e : log::Captured()) {
    EXPECT_EQ(e.text.find(kAlice.substr(6)), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find(wrong.substr(6)), std::string::npos) << e.text;
  }
}

TEST_F(AdminHttpTest, ABodyPastTheBoundIsRefusedBeforeItIsSent) {
  Start();
  HttpConnection c;
  ASSERT_TRUE(c.Connect(port_));
  ASSERT_TRUE(c.Raw("POST /rename HTTP/1.1\r\nHost: x\r\n" + Bearer(kAlice) + "Content-Length: 10000000\r\n\r\n"));
  EXPECT_EQ(c.Read().status, 413);
  EXPECT_TRUE(c.ClosedWithin(std::chrono::seconds(5)));
  EXPECT_EQ(changes_, 0);
}

TEST_F(AdminHttpTest, AClientThatNeverFinishesItsRequestIsCutOff) {
  Start();
  HttpConnection slow;
  ASSERT_TRUE(slow.Connect(port_));
  ASSERT_TRUE(slow.Raw("GET /open HTTP/1.1\r\nHost: x\r\n"));  // and never the blank line
  EXPECT_TRUE(slow.ClosedWithin(std::chrono::seconds(10)));
  // One that sends nothing at all goes the same way.
  HttpConnection mute;
  ASSERT_TRUE(mute.Connect(port_));
  EXPECT_TRUE(mute.ClosedWithin(std::chrono::seconds(10)));
}

TEST_F(AdminHttpTest, ConnectionsPastTheCapAreClosedAndTheOthersStillServed) {
  Start();
  std::vector<std::unique_ptr<HttpConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<HttpConnection>());
    ASSERT_TRUE(held.back()->Connect(port_));
    // Each is seen open: it has been answered once, and is kept alive.
    ASSERT_TRUE(held.back()->Raw("GET /open HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(held.back()->Read().status, 200);
  }
  HttpConnection extra;
  ASSERT_TRUE(extra.Connect(port_));
  EXPECT_TRUE(extra.ClosedWithin(std::chrono::seconds(5)));
  EXPECT_TRUE(log::Contains(log::Level::Warning, "refused an admin connection"));
  // A kept-alive connection still works, and once they go, new ones are taken.
  ASSERT_TRUE(held[0]->Raw("GET /open HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(held[0]->Read().status, 200);
  held.clear();
  HttpAnswer after;
  for (int i = 0; i < 100 && after.status != 200; ++i) {
    after = Call("GET", "/open");
    if (after.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(after.status, 200);
}

TEST_F(AdminHttpTest, AHandlerThatDoesNotAnswerGetsTheTimeoutsAnswer) {
  Start();
  EXPECT_EQ(Call("GET", "/silent").status, 503);
  // The connection's next request is served.
  EXPECT_EQ(Call("GET", "/open").status, 200);
}

TEST_F(AdminHttpTest, TheConsoleSignsInWithACookieThatOnlyItsOwnPagesCanUseForChanges) {
  Start();
  EXPECT_EQ(SignIn(kAlice.substr(0, kAlice.size() - 1) + "x"), "");
  HttpAnswer signed_in = Call("POST", "/signin", SameOrigin() + Form(), "token=" + kAlice + "&next=%2Fplayer");
  ASSERT_EQ(signed_in.status, 303);
  EXPECT_EQ(signed_in.Header("location"), "/player");
  const std::string set = signed_in.Header("set-cookie");
  EXPECT_NE(set.find("HttpOnly"), std::string::npos) << set;
  EXPECT_NE(set.find("SameSite=Strict"), std::string::npos) << set;
  EXPECT_EQ(set.find(kAlice), std::string::npos) << "the cookie is not the token";
  const std::string cookie = "Cookie: " + set.substr(0, set.find(';')) + "\r\n";

  EXPECT_EQ(Call("GET", "/player?name=x", cookie).body, "player x for alice");
  EXPECT_EQ(Call("POST", "/rename", cookie + SameOrigin() + Form(), "to=Deniz").status, 200);
  EXPECT_EQ(Call("POST", "/rename", cookie + "Referer: " + origin_ + "/player\r\n" + Form(), "to=Can").status, 200);
  EXPECT_EQ(changes_, 2);
  // The cookie does not stand in for the page: a change needs its origin.
  EXPECT_EQ(Call("POST", "/rename", cookie + Form(), "to=Ece").status, 403);
  EXPECT_EQ(Call("POST", "/rename", cookie + "Origin: http://evil.example\r\n" + Form(), "to=Ece").status, 403);
  EXPECT_EQ(changes_, 2);
  // Another site can neither sign the browser in nor out.
  EXPECT_EQ(Call("POST", "/signin", "Origin: http://evil.example\r\n" + Form(), "token=" + kAlice).status, 403);
  EXPECT_EQ(Call("POST", "/signout", cookie + "Origin: http://evil.example\r\n").status, 403);
  EXPECT_EQ(Call("GET", "/player", cookie).status, 200);
  // Signed out, the cookie is worth nothing.
  EXPECT_EQ(Call("POST", "/signout", cookie + SameOrigin()).status, 303);
  EXPECT_EQ(Call("GET", "/player", cookie).status, 401);
  // A made-up cookie neither.
  EXPECT_EQ(Call("GET", "/player", "Cookie: hf_admin=" + kBob + "\r\n").status, 401);
}

TEST_F(AdminHttpTest, ABrowserWithoutASessionIsSentToTheSignInPage) {
  admin_.reset();
  Start();
  // Routes and the page are set before Start; this server has no page, so 401.
  EXPECT_EQ(Call("GET", "/player", "Accept: text/html\r\n").status, 401);
  admin_->Stop();
  admin_ = std::make_unique<AdminServer>(Options(), [](std::function<void()> t) { t(); });
  admin_->SetSignInPage("/signin.html");
  ASSERT_TRUE(admin_->Route("GET", "/player", AdminAccess::Operator,
                            [](const AdminRequest&) { return AdminResponse::Text(200, "p"); }));
  std::string error;
  ASSERT_TRUE(admin_->Start(&error)) << error;
  port_ = admin_->Port();
  HttpAnswer a = Call("GET", "/player", "Accept: text/html,*/*\r\n");
  EXPECT_EQ(a.status, 303);
  EXPECT_EQ(a.Header("location"), "/signin.html");
  EXPECT_EQ(Call("GET", "/player", "Accept: application/json\r\n").status, 401);
}

TEST_F(AdminHttpTest, RoutesThatWouldLetAChangeThroughAreNotAdded) {
  AdminServer admin(Options(), [](std::function<void()> t) { t(); });
  auto ok = [](const AdminRequest&) { return AdminResponse::Text(200, ""); };
  EXPECT_FALSE(admin.Route("GET", "/suspend", AdminAccess::OperatorChange, ok));
  EXPECT_FALSE(admin.Route("PUT", "/suspend", AdminAccess::OperatorChange, ok));
  EXPECT_FALSE(admin.Route("POST", "/signin", AdminAccess::Open, ok));
  EXPECT_FALSE(admin.Route("POST", "no-slash", AdminAccess::Operator, ok));
  EXPECT_TRUE(admin.Route("POST", "/suspend", AdminAccess::OperatorChange, ok));
  EXPECT_FALSE(admin.Route("POST", "/suspend", AdminAccess::Operator, ok)) << "twice";
}

// ------------------------------------------------------------ the token file

TEST(AdminTokenFile, IsMadeAtTheFirstStartReadableByItsOwnerOnly) {
  TempFolder folder;
  const auto file = folder.path() / "admin-token";
  std::vector<AdminServer::Operator> operators;
  bool made = false;
  std::string error;
  const mode_t old_mask = ::umask(0);  // the file's mode does not depend on it
  ASSERT_TRUE(AdminServer::LoadTokens(file, &operators, &made, &error)) << error;
  ::umask(old_mask);
  EXPECT_TRUE(made);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(operators.size(), 1u);
  EXPECT_EQ(operators[0].name, "operator");
  const std::string token = AdminServer::FirstToken(file, &error);
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(operators[0].token_hash, server::HashToken(token));
  EXPECT_NE(ReadAll(file).find("operator " + token), std::string::npos);
  // The second start reads it and makes nothing.
  ASSERT_TRUE(AdminServer::LoadTokens(file, &operators, &made, &error)) << error;
  EXPECT_FALSE(made);
  EXPECT_EQ(AdminServer::FirstToken(file, &error), token);
}

TEST(AdminTokenFile, AFileOthersCanReadOrABadLineIsRefusedWithoutShowingIt) {
  TempFolder folder;
  const auto file = folder.path() / "tokens";
  struct Case {
    const char* what;
    std::string text;
    mode_t mode;
    std::string says;
  };
  const Case cases[] = {
      {"readable by the group", "a " + kAlice + "\n", 0640, "chmod 600"},
      {"readable by everyone", "a " + kAlice + "\n", 0644, "chmod 600"},
      {"a short token", "a " + kAlice.substr(0, 20) + "\n", 0600, "line 1"},
      {"a name alone", "# x\n" + kAlice + "\n", 0600, "line 2"},
      {"a token with a space", "a " + kAlice + " " + kBob + "\n", 0600, "line 1"},
      {"nothing but comments", "# nobody\n\n", 0600, "no \"NAME TOKEN\" line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.text, c.mode);
    std::vector<AdminServer::Operator> operators;
    bool made = true;
    std::string error;
    EXPECT_FALSE(AdminServer::LoadTokens(file, &operators, &made, &error));
    EXPECT_FALSE(made);
    EXPECT_TRUE(operators.empty());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find(kAlice.substr(0, 20)), std::string::npos) << error;
  }
}

TEST(AdminAddress, IsLoopbackUnlessAnAddressIsGivenAndNeverTheGamesSocket) {
  std::string address, error;
  uint16_t port = 0;
  ASSERT_TRUE(AdminServer::ParseAddress("9100", &address, &port, &error));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, 9100);
  ASSERT_TRUE(AdminServer::ParseAddress("[::1]:9101", &address, &port, &error));
  EXPECT_EQ(address, "::1");
  EXPECT_FALSE(AdminServer::ParseAddress("localhost:9100", &address, &port, &error));
  EXPECT_FALSE(AdminServer::ParseAddress("127.0.0.1:99999", &address, &port, &error));
  EXPECT_TRUE(AdminServer::SameSocket("8765", "127.0.0.1:8765"));
  EXPECT_TRUE(AdminServer::SameSocket("127.0.0.1:8765", "0.0.0.0:8765"));
  EXPECT_FALSE(AdminServer::SameSocket("127.0.0.1:8766", "127.0.0.1:8765"));
  EXPECT_FALSE(AdminServer::SameSocket("127.0.0.1:0", "127.0.0.1:0"));
  EXPECT_FALSE(AdminServer::SameSocket("127.0.0.2:8765", "127.0.0.1:8765"));
}

// ------------------------------------------------------------ on a node

class AdminNodeTest : public ServerTest {
 protected:
  server::ServerOptions Options() override {
    server::ServerOptions o = ServerTest::Options();
    o.admin = "127.0.0.1:0";
    return o;
  }
};

TEST_F(AdminNodeTest, HealthIsOpenAndTheTokenFileIsInTheDataFolder) {
  const uint16_t admin = server_->AdminPort();
  ASSERT_NE(admin, 0);
  ASSERT_NE(admin, server_->Port());
  EXPECT_EQ(HttpCall(admin, "GET", "/livez").status, 200);
  HttpAnswer ready = HttpCall(admin, "GET", "/readyz");
  EXPECT_EQ(ready.status, 200) << ready.body;
  std::string error;
  const std::string token = AdminServer::FirstToken(folder_.path() / "admin-token", &error);
  EXPECT_FALSE(token.empty()) << error;
  for (const auto& e : log::Captured()) EXPECT_EQ(e.text.find(token), std::string::npos) << e.text;
  EXPECT_TRUE(log::Contains(log::Level::Info, (folder_.path() / "admin-token").string()));
}

// A local client that floods the admin address does not hold up the game.
TEST_F(AdminNodeTest, AFloodOnTheAdminAddressLeavesTheGamePortServing) {
  const uint16_t admin = server_->AdminPort();
  std::vector<std::unique_ptr<HttpConnection>> flood;
  for (int i = 0; i < 40; ++i) {
    flood.push_back(std::make_unique<HttpConnection>());
    if (flood.back()->Connect(admin)) flood.back()->Raw("GET /readyz HTTP/1.1\r\nHost: x\r\n");  // never finished
  }
  auto game = Connect();
  Json r = Set(*game, "TimeSetter/Time", Json{{".sv", "timestamp"}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  Json read = Get(*game, "TimeSetter/Time");
  EXPECT_EQ(read.value("ok", false), true) << read.dump();
}

TEST(AdminNodeStart, RefusesTheGamesAddressAndAnAddressWithoutATokenFile) {
  struct Case {
    const char* what;
    std::string listen, admin;
    bool data_dir;
    std::string says;
  };
  const Case cases[] = {
      {"the game's port", "127.0.0.1:18765", "18765", true, "the game's own address"},
      {"the game's port on any address", "0.0.0.0:18765", "127.0.0.1:18765", true, "the game's own address"},
      {"no data folder and no token file", "127.0.0.1:0", "127.0.0.1:0", false, "--admin-token-file"},
      {"not an address", "127.0.0.1:0", "here:1", true, "not an IP address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    server::ServerOptions o;
    o.listen = c.listen;
    o.admin = c.admin;
    if (c.data_dir) o.data_dir = folder.path();
    o.cheap_hashes = true;
    server::Server s(o);
    std::string error;
    EXPECT_FALSE(s.Start(&error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace hf::testing
