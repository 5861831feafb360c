// The moderation console and commands on the admin address, over HTTP: what
// an operator with the token gets, and what a client without it, with a wrong
// one, from another site's page or with a hostile player's data gets.
#include "http_client.hpp"
#include "platform/database/write_check.hpp"
#include "server/admin_http.hpp"
#include "server/console_assets.hpp"
#include "server/storage.hpp"
#include "server/tree_store.hpp"
#include "server_fixture.hpp"

#include <fstream>
#include <sstream>

namespace hf::testing {
namespace {

// A name an older server let through: markup, quotes and an ampersand.
const std::string kMarkupName = "<img src=x onerror=\"window.pwned=1\">&'\"";

class ConsoleTest : public ServerTest {
 protected:
  void SetUp() override {
    // A record left by an older server, whose name no game could write
    // today, in the tree before the server starts.
    std::string error;
    {
      auto storage = server::OpenSqliteStorage(folder_.path() / "tree.sqlite3", &error);
      ASSERT_TRUE(storage) << error;
      server::TreeStore tree(std::move(storage), [] { return int64_t{1798027200000}; });
      ASSERT_TRUE(tree.Load(&error)) << error;
      std::vector<db::WritePart> parts;
      ASSERT_EQ(db::PrepareSet("Main/Scores/markup-uid", {{"Name", kMarkupName}, {"Level", 3}}, &parts), "");
      ASSERT_EQ(tree.Write(std::move(parts)), "");
    }
    ServerTest::SetUp();
    token_ = server::AdminServer::FirstToken(folder_.path() / "admin-token", &error);
    ASSERT_FALSE(token_.empty()) << error;
    origin_ = "http://127.0.0.1:" + std::to_string(server_->AdminPort());
  }
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.admin = "127.0.0.1:0";
    return o;
  }

  HttpAnswer Ask(const std::string& method, const std::string& target, const std::string& headers = "",
                 const std::string& body = "") {
    return HttpCall(server_->AdminPort(), method, target, headers, body);
  }
  std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }
  HttpAnswer Get(const std::string& target) { return Ask("GET", target, Bearer(token_)); }
  HttpAnswer Post(const std::string& target, const Json& body, const std::string& extra = "") {
    return Ask("POST", target, Bearer(token_) + "Content-Type: application/json\r\n" + extra, body.dump());
  }
  static Json Body(const HttpAnswer& a) { return Json::parse(a.body, nullptr, false); }

  // A game's player, with its record.
  std::string Player(const std::string& name, const std::string& email) {
    auto c = Connect();
    const std::string uid = SignUp(*c, email);
    EXPECT_EQ(ServerTest::Set(*c, "Main/Scores/" + uid, {{"Name", name}, {"Level", 11}})["ok"], true);
    return uid;
  }
  Json NameOf(const std::string& uid) {
    auto c = Connect();
    SignUp(*c, "reader" + std::to_string(readers_++) + "@harfiyen.invalid");
    return ServerTest::Get(*c, "Main/Scores/" + uid + "/Name").value("value", Json());
  }

  std::string token_, origin_;
  int readers_ = 0;
};

TEST(ConsoleAssets, AreTheFilesOfTheConsoleFolderWholeAndBuildNoMarkupFromData) {
  for (const char* name : {"index.html", "signin.html", "console.css", "console.js"}) {
    std::ifstream in(std::string(HF_SOURCE_DIR) + "/src/server/console/" + name);
    std::stringstream file;
    file << in.rdbuf();
    ASSERT_FALSE(file.str().empty()) << name;
    EXPECT_EQ(server::ConsoleAsset(name), file.str()) << name;
  }
  EXPECT_TRUE(server::ConsoleAsset("elsewhere.js").empty());
  // The script puts the server's texts into the page as text only.
  const std::string_view js = server::ConsoleAsset("console.js");
  for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "new Function"})
    EXPECT_EQ(js.find(sink), std::string_view::npos) << sink;
  // And the pages load no script or style inline, nor from elsewhere.
  for (const char* page : {"index.html", "signin.html"}) {
    const std::string_view html = server::ConsoleAsset(page);
    EXPECT_EQ(html.find("<script>"), std::string_view::npos) << page;
    EXPECT_EQ(html.find("style="), std::string_view::npos) << page;
    EXPECT_EQ(html.find("http"), std::string_view::npos) << page;
  }
}

TEST_F(ConsoleTest, AnOperatorFindsRenamesAndSuspendsAPlayer) {
  const std::string uid = Player("Kötü Ad", "kotuxad@harfiyen.invalid");
  auto found = Get("/api/players?q=k%C3%B6t");  // "köt"
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(found.Header("content-type"), "application/json");
  EXPECT_EQ(Body(found)["players"][0]["uid"], uid);
  auto renamed = Post("/api/rename", {{"uid", uid}, {"name", "İyi Ad"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(Body(renamed)["to"], "İyi Ad");
  EXPECT_EQ(NameOf(uid), "İyi Ad");
  auto signed_out = Post("/api/sign-out", {{"uid", uid}});
  ASSERT_EQ(signed_out.status, 200) << signed_out.body;
  EXPECT_EQ(Body(signed_out)["sessions"], 1) << "the session its sign-up made";
  auto back = Connect()->Call({{"op", "account.signIn"}, {"email", "kotuxad@harfiyen.invalid"}, {"password", "secret1"}});
  EXPECT_EQ(back["ok"], true) << "the password still holds: " << back.dump();
  auto suspended = Post("/api/suspend", {{"uid", uid}, {"reason", "ad"}});
  ASSERT_EQ(suspended.status, 200) << suspended.body;
  auto in = Connect()->Call({{"op", "account.signIn"}, {"email", "kotuxad@harfiyen.invalid"}, {"password", "secret1"}});
  EXPECT_EQ(in["code"], "auth_failed");
  auto audit = Body(Get("/api/audit"));
  ASSERT_EQ(audit["entries"].size(), 3u);
  EXPECT_EQ(audit["entries"][0]["by"], "operator") << "the name of the token's line";
  EXPECT_EQ(audit["entries"][1]["action"], "sign-out");
  EXPECT_EQ(audit["entries"][2]["action"], "suspend");
  auto player = Body(Get("/api/player?uid=" + uid));
  EXPECT_EQ(player["suspended"], true);
  auto figures = Body(Get("/api/figures"));
  EXPECT_EQ(figures["ok"], true);
  EXPECT_FALSE(figures["series"].empty());
}

TEST_F(ConsoleTest, RefusalsSayWhyWithTheirStatus) {
  const std::string uid = Player("Biri", "biri@harfiyen.invalid");
  Player("Alınmış", "alinmis@harfiyen.invalid");
  struct Case {
    std::string target;
    Json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"/api/rename", {{"uid", uid}, {"name", "Alınmış"}}, 409},  // another player's name
      {"/api/rename", {{"uid", uid}, {"name", "<b>x</b>"}}, 400},
      {"/api/rename", {{"uid", uid}, {"name", "Çok Uzun Bir Ad"}}, 400},
      {"/api/rename", {{"uid", uid}}, 400},
      {"/api/rename", {{"uid", uid}, {"name", 7}}, 400},  // not a text
      {"/api/suspend", {{"uid", "no-such-uid"}}, 404},
      {"/api/suspend", {{"uid", "../../etc"}}, 404},
      {"/api/lift", {{"uid", uid}}, 409},                 // not suspended
      {"/api/reset-password", {{"uid", "no-such-uid"}}, 404},
      {"/api/sign-out", {{"uid", "no-such-uid"}}, 404},
      {"/api/sign-out", {{"uid", "../x"}}, 404},
      {"/api/sign-out", {{"uid", "a/b"}}, 404},
      {"/api/sign-out", Json::object(), 400},
      {"/api/sign-out", {{"uid", 7}}, 400},
      {"/api/remove-room", {{"room", "no-such-room"}}, 404},
  };
  for (const Case& c : cases) {
    auto a = Post(c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.target << " " << c.body.dump() << ": " << a.body;
    const Json j = Body(a);
    EXPECT_EQ(j["ok"], false) << a.body;
    EXPECT_FALSE(j.value("error", std::string()).empty()) << a.body;
  }
  auto not_json = Ask("POST", "/api/rename", Bearer(token_) + "Content-Type: application/json\r\n", "{\"uid\":");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_EQ(NameOf(uid), "Biri");
  EXPECT_TRUE(Body(Get("/api/audit"))["entries"].empty());
}

TEST_F(ConsoleTest, NoTokenAWrongTokenOrAnotherSitesPageChangesNothing) {
  // The player's game, signed in throughout.
  auto game = Connect();
  const std::string uid = SignUp(*game, "hedef@harfiyen.invalid");
  ASSERT_EQ(ServerTest::Set(*game, "Main/Scores/" + uid, {{"Name", "Hedef"}, {"Level", 11}})["ok"], true);
  const Json rename = {{"uid", uid}, {"name", "Ele Geçti"}};
  const std::string json = "Content-Type: application/json\r\n";
  // A browser signed in to the console, as its cookie.
  auto signin = Ask("POST", "/signin", "Content-Type: application/x-www-form-urlencoded\r\nOrigin: " + origin_ + "\r\n",
                    "token=" + token_ + "&next=/console");
  ASSERT_EQ(signin.status, 303) << signin.body;
  std::string cookie = signin.Header("set-cookie");
  cookie = cookie.substr(0, cookie.find(';'));
  ASSERT_FALSE(cookie.empty());
  struct Case {
    const char* what;
    std::string headers;
    std::string body;  // "@": the change's own JSON fields
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", json, "@", 401},
      {"a wrong token", Bearer("not-the-token") + json, "@", 401},
      {"a token one character short", Bearer(token_.substr(1)) + json, "@", 401},
      {"another site's page, with the token", Bearer(token_) + json + "Origin: http://evil.example\r\n", "@", 403},
      {"another site's page, with the cookie", "Cookie: " + cookie + "\r\n" + json + "Origin: http://evil.example\r\n",
       "@", 403},
      {"the cookie without an origin", "Cookie: " + cookie + "\r\n" + json, "@", 403},
      {"a form post (what another site's form can send)",
       Bearer(token_) + "Content-Type: application/x-www-form-urlencoded\r\n", "uid=" + uid + "&name=Ele", 415},
  };
  // Each change: a rename, and a sign-out of every session of the player.
  const std::vector<std::pair<std::string, Json>> changes = {{"/api/rename", rename},
                                                             {"/api/sign-out", {{"uid", uid}}}};
  for (const auto& [target, fields] : changes) {
    for (const Case& c : cases) {
      auto a = Ask("POST", target, c.headers, c.body == "@" ? fields.dump() : c.body);
      EXPECT_EQ(a.status, c.status) << target << ", " << c.what << ": " << a.body;
    }
  }
  // Reading needs the token too; a GET never changes anything.
  EXPECT_EQ(Ask("GET", "/api/players?q=H").status, 401);
  EXPECT_EQ(Ask("GET", "/api/audit", Bearer("wrong")).status, 401);
  EXPECT_EQ(Ask("GET", "/api/rename?uid=" + uid + "&name=Ele", Bearer(token_)).status, 405);
  EXPECT_EQ(Ask("GET", "/api/sign-out?uid=" + uid, Bearer(token_)).status, 405);
  EXPECT_EQ(Ask("GET", "/console").status, 401);
  // The player's game was never signed out.
  EXPECT_EQ(ServerTest::Set(*game, "Main/Scores/" + uid + "/Level", 12)["ok"], true);
  EXPECT_TRUE(game->Quiet());
  // The browser's own page, with its cookie and its origin, may.
  auto own = Ask("POST", "/api/rename", "Cookie: " + cookie + "\r\n" + json + "Origin: " + origin_ + "\r\n",
                 Json{{"uid", uid}, {"name", "Düzgün"}}.dump());
  EXPECT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(NameOf(uid), "Düzgün");
  auto audit = Body(Get("/api/audit"));
  ASSERT_EQ(audit["entries"].size(), 1u) << "only the operator's own rename";
}

TEST_F(ConsoleTest, AHostilePlayersDataIsDataOnEveryPage) {
  // Its name as it stands; the answer is JSON (never sniffed as a page).
  auto found = Get("/api/players?q=%3Cimg");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(found.Header("x-content-type-options"), "nosniff");
  EXPECT_EQ(Body(found)["players"][0]["name"], kMarkupName);
  EXPECT_EQ(Body(Get("/api/player?uid=markup-uid"))["name"], kMarkupName);
  // It can be given a name of the game's rules.
  auto renamed = Post("/api/rename", {{"uid", "markup-uid"}, {"name", "Temiz"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(Body(renamed)["from"], kMarkupName);
  EXPECT_EQ(NameOf("markup-uid"), "Temiz");
  // The pages run no script but their own file, and no frame holds them.
  auto page = Get("/console");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.Header("content-security-policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(page.Header("x-frame-options"), "DENY");
  // The sign-in page shows its own words for a failed sign-in, never the
  // query's.
  auto failed = Ask("GET", "/console/signin?failed=1");
  EXPECT_NE(failed.body.find("That is not an operator token."), std::string::npos);
  auto reflected = Ask("GET", "/console/signin?failed=%3Cscript%3Ealert(1)%3C/script%3E");
  EXPECT_EQ(reflected.status, 200);
  EXPECT_EQ(reflected.body.find("alert(1)"), std::string::npos);
  EXPECT_EQ(Ask("GET", "/console/console.js").Header("content-type"), "text/javascript; charset=utf-8");
}

}  // namespace
}  // namespace hf::testing
