// An operator's actions on players and rooms (server/moderation.hpp), against
// a running server whose players are made by honest games over the protocol:
// finding a player, a rename that the record, the name index, the open room
// and the day table follow, a suspension that ends the live sessions and
// refuses the next sign-in, a new password that replaces the old one, a
// sign-out of every session that keeps the password, a room removed, and
// every action in the audit log without a secret.
//
// The same cases run on the node's own SQLite store (CTest discovers them)
// and, through run_with_cluster.sh, on a PostgreSQL store
// (HARFIYEN_TEST_POSTGRES; registered as server.moderation_postgres).
#include "server/moderation.hpp"
#include "server/protocol.hpp"

#include "account/credentials.hpp"

#include "platform/auth/account_store.hpp"
#include "platform/engine/log.hpp"
#include "server_fixture.hpp"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace hf::testing {
namespace {

using server::ModerationOutcome;
using server::ModerationRequest;
using Action = ModerationRequest::Action;
using Status = ModerationOutcome::Status;

constexpr const char* kToday = "23-12-2026";  // the fixture's clock

std::string PostgresUrl() {
  const char* url = std::getenv("HARFIYEN_TEST_POSTGRES");
  return url ? url : "";
}

void DropPostgresTables() {
  PGconn* c = PQconnectdb(PostgresUrl().c_str());
  PGresult* r = PQexec(
      c, "DROP TABLE IF EXISTS harfiyen_records, harfiyen_counter, harfiyen_changes, harfiyen_sessions, harfiyen_accounts;"
         " DROP SEQUENCE IF EXISTS harfiyen_change_seq");
  PQclear(r);
  PQfinish(c);
}

// Runs `statement` on the test's PostgreSQL database.
void Sql(const std::string& statement) {
  PGconn* c = PQconnectdb(PostgresUrl().c_str());
  PGresult* r = PQexec(c, statement.c_str());
  EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) << PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
}

// Another node's commit of `value` at `key` of the record at `record`: in
// the store and its change log, with no notification, so this node's tree
// has not heard it.
void UnheardChange(const std::string& record, const std::string& key, const std::string& json_value) {
  Sql("BEGIN; INSERT INTO harfiyen_changes(version, node, parts) SELECT nextval('harfiyen_change_seq'), 'elsewhere',"
      " jsonb_build_array(jsonb_build_object('path', '" + record + "/" + key + "', 'value', '" + json_value +
      "'::jsonb)); UPDATE harfiyen_records SET value = jsonb_set(value, '{" + key + "}', '" + json_value +
      "'::jsonb) WHERE path = '" + record + "'; COMMIT");
}

struct Player {
  std::string uid, name, email, token;
  std::unique_ptr<WsClient> client;
};

class ModerationTest : public ServerTest {
 protected:
  void SetUp() override {
    if (!PostgresUrl().empty()) DropPostgresTables();
    log::Clear();
    ServerTest::SetUp();
  }

  server::ServerOptions Options() override {
    server::ServerOptions o = ServerTest::Options();
    if (!PostgresUrl().empty()) o.store = PostgresUrl();
    return o;
  }

  // A game's player: an account, signed in, with the record a game makes.
  Player Make(const std::string& name, const std::string& email, int level = 12) {
    Player p;
    p.name = name;
    p.email = email;
    p.client = Connect();
    p.uid = SignUp(*p.client, email, &p.token);
    Json r = Set(*p.client, "Main/Scores/" + p.uid,
                 {{"Name", name}, {"Profile", 15}, {"Hak", 5}, {"Level", level}, {"DuelPuan", 0},
                  {"DuelRekor", 0}, {"DuelSayısı", 0}, {"DuelSeri", 0}, {"Maraton", 0}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    return p;
  }
  // Its open duel room, as its game creates it.
  std::string OpenRoom(Player& p, const std::string& id) {
    Json board = Json::object();
    for (int i = 1; i <= 10; ++i) board["s" + std::to_string(i)] = i;
    Json r = Set(*p.client, "Main/Rooms/" + id,
                 {{"roomid", id}, {"PlayerA", p.name}, {"Board", board}, {"PlayerAReady", "false"},
                  {"PlayerBReady", "false"}, {"picA", 15}, {"lvlA", 12}, {"State", 0}, {"isBotting", 0},
                  {"tarih", kToday}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    return id;
  }
  void DayEntry(Player& p, int words) {
    Json r = Set(*p.client, std::string("Main/Dailies/") + kToday + "/" + p.uid,
                 {{"Name", p.name}, {"Profile", 15}, {"Today", words}});
    EXPECT_EQ(r["ok"], true) << r.dump();
  }

  ModerationOutcome Do(Action a, const std::string& target, const std::string& text = "", const std::string& by = "ayse") {
    ModerationRequest r;
    r.action = a;
    r.target = target;
    r.text = text;
    r.by = by;
    return server_->Moderate(r);
  }

  // What a fresh game signed in as `email` reads.
  Json SignInFresh(const std::string& email, const std::string& password = "secret1") {
    auto c = Connect();
    return c->Call({{"op", "account.signIn"}, {"email", email}, {"password", password}});
  }
  Json ReadAs(WsClient& c, const std::string& path) {
    Json r = Get(c, path);
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r.value("value", Json());
  }
  // A fresh signed-in reader (the tree's public parts).
  std::unique_ptr<WsClient> Reader() {
    auto c = Connect();
    SignUp(*c, "reader" + std::to_string(readers_++) + "@harfiyen.invalid");
    return c;
  }

  std::vector<Json> AuditEntries() {
    auto o = Do(Action::Audit, "");
    EXPECT_TRUE(o.ok()) << o.error;
    return o.body["entries"].get<std::vector<Json>>();
  }

  int readers_ = 0;
};

std::vector<std::string> Names(const ModerationOutcome& o) {
  std::vector<std::string> names;
  for (const auto& p : o.body["players"]) names.push_back(p["name"]);
  return names;
}

TEST_F(ModerationTest, FindsPlayersByTheBeginningOfTheirNameUnderTurkishCaseRulesOrByUserId) {
  Player isik = Make("Işık", "isik@harfiyen.invalid");
  Player ipek = Make("İpek", "ipek@harfiyen.invalid");
  Make("Ali Veli", "alixveli@harfiyen.invalid");
  Make("ALİM", "alim@harfiyen.invalid");
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"ı", {"Işık"}},          {"IŞ", {"Işık"}},    {"ip", {"İpek"}}, {"İPE", {"İpek"}},
      {"ali", {"Ali Veli", "ALİM"}}, {"ALI", {}},    {"ali v", {"Ali Veli"}},
      {isik.uid, {"Işık"}},     {"zz", {}},
  };
  for (const Case& c : cases) {
    auto o = Do(Action::Find, c.query);
    ASSERT_TRUE(o.ok()) << c.query << ": " << o.error;
    auto names = Names(o);
    std::sort(names.begin(), names.end());
    auto want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << "query \"" << c.query << "\"";
  }
  // A whole name comes before names it begins.
  Make("İpekçi", "ipekci@harfiyen.invalid");
  EXPECT_EQ(Names(Do(Action::Find, "ipek")), (std::vector<std::string>{"İpek", "İpekçi"}));
  auto empty = Do(Action::Find, "   ");
  EXPECT_EQ(empty.status, Status::Invalid);
  auto player = Do(Action::Player, ipek.uid);
  ASSERT_TRUE(player.ok()) << player.error;
  EXPECT_EQ(player.body["name"], "İpek");
  EXPECT_EQ(player.body["email"], "ipek@harfiyen.invalid");
  EXPECT_EQ(player.body["record"]["Level"], 12);
  EXPECT_EQ(player.body["suspended"], false);
  EXPECT_EQ(Do(Action::Player, "nobody-at-all").status, Status::NotFound);
}

TEST_F(ModerationTest, ARenameMovesTheRecordTheNameIndexTheOpenRoomAndTheDayEntry) {
  Player p = Make("Kaba Ad", "kabaxad@harfiyen.invalid");
  const std::string room = OpenRoom(p, "-Nroom0000000000001");
  DayEntry(p, 7);
  auto o = Do(Action::Rename, p.uid, "Yeni Ad");
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(o.body["from"], "Kaba Ad");
  EXPECT_EQ(o.body["to"], "Yeni Ad");

  auto reader = Reader();
  EXPECT_EQ(ReadAs(*reader, "Main/Scores/" + p.uid + "/Name"), "Yeni Ad");
  EXPECT_EQ(ReadAs(*reader, "Main/UserCheck/Yeni Ad"), (Json{{p.uid, "Yeni Ad"}}));
  EXPECT_EQ(ReadAs(*reader, "Main/Rooms/" + room + "/PlayerA"), "Yeni Ad");
  EXPECT_EQ(ReadAs(*reader, std::string("Main/Dailies/") + kToday + "/" + p.uid + "/Name"), "Yeni Ad");
  EXPECT_EQ(ReadAs(*reader, std::string("Main/Dailies/") + kToday + "/" + p.uid + "/Today"), 7);

  // The player's next sign-in loads the record under the new name, and its
  // game may go on writing its room under it.
  Json in = SignInFresh(p.email);
  ASSERT_EQ(in["ok"], true) << in.dump();
  auto game = Connect();
  ASSERT_EQ(game->Call({{"op", "account.resume"}, {"token", in["token"]}})["ok"], true);
  EXPECT_EQ(ReadAs(*game, "Main/Scores/" + p.uid + "/Name"), "Yeni Ad");
  Json moved = game->Call({{"op", "db.update"}, {"path", "Main/Rooms/" + room},
                           {"updates", {{"PlayerA", "Yeni Ad"}, {"State", 0}}}});
  EXPECT_EQ(moved["ok"], true) << moved.dump();

  auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["by"], "ayse");
  EXPECT_EQ(audit[0]["action"], "rename");
  EXPECT_EQ(audit[0]["target"], p.uid);
  EXPECT_EQ(audit[0]["detail"], (Json{{"from", "Kaba Ad"}, {"to", "Yeni Ad"}}));
  EXPECT_TRUE(audit[0]["at"].is_string());
  EXPECT_TRUE(log::Contains(log::Level::Info, "\"action\":\"rename\"")) << "the server log has it too";
}

TEST_F(ModerationTest, ARenameToANameTakenOrRefusedByTheGameChangesNothing) {
  Player p = Make("Eski", "eski@harfiyen.invalid");
  Player other = Make("Başkası", "baskasi@harfiyen.invalid");
  // A name another player reserved by renaming itself.
  ASSERT_EQ(Set(*other.client, "Main/Scores/" + other.uid + "/Name", "Ayrılmış")["ok"], true);
  ASSERT_EQ(Set(*other.client, "Main/UserCheck/Ayrılmış/" + other.uid, "Ayrılmış")["ok"], true);
  ASSERT_EQ(Set(*other.client, "Main/Scores/" + other.uid + "/Name", "Başkası")["ok"], true);
  struct Case {
    std::string name;
    Status status;
  };
  const std::vector<Case> cases = {
      {"Ayrılmış", Status::Conflict},       // in the name index
      {"Başkası", Status::Conflict},        // another player's name now
      {"Eski", Status::Conflict},           // the name it has
      {"", Status::Invalid},                {"   ", Status::Invalid},
      {"<b>Kalın</b>", Status::Invalid},    {"a<script>", Status::Invalid},
      {"On Üç Harfli!", Status::Invalid},   // 13 characters
      {"a.b", Status::Invalid},             {"a/b", Status::Invalid},
      {"x#y", Status::Invalid},             {"!!!", Status::Invalid},
      {"sat\x01r", Status::Invalid},        {std::string("\xff\xfe"), Status::Invalid},
  };
  for (const Case& c : cases) {
    auto o = Do(Action::Rename, p.uid, c.name);
    EXPECT_EQ(o.status, c.status) << "\"" << c.name << "\": " << o.error;
    EXPECT_FALSE(o.error.empty()) << c.name;
  }
  EXPECT_EQ(Do(Action::Rename, "no-such-player", "Biri").status, Status::NotFound);
  auto reader = Reader();
  EXPECT_EQ(ReadAs(*reader, "Main/Scores/" + p.uid + "/Name"), "Eski");
  EXPECT_TRUE(AuditEntries().empty()) << "nothing done, nothing logged";
  // Twelve characters are fine.
  EXPECT_TRUE(Do(Action::Rename, p.uid, "On İki Harfl").ok());
}

TEST_F(ModerationTest, ASuspensionEndsTheLiveSessionsRemovesTheRoomAndRefusesTheNextSignIn) {
  Player p = Make("Kural Dışı", "kuralxdisi@harfiyen.invalid");
  const std::string room = OpenRoom(p, "-Nroom0000000000002");
  auto second = Connect();
  ASSERT_EQ(second->Call({{"op", "account.signIn"}, {"email", p.email}, {"password", "secret1"}})["ok"], true);

  auto o = Do(Action::Suspend, p.uid, "küfürlü ad");
  ASSERT_TRUE(o.ok()) << o.error;
  for (WsClient* c : {p.client.get(), second.get()}) {
    auto ev = c->NextEvent();
    ASSERT_TRUE(ev.has_value()) << "the live session is told at once";
    EXPECT_EQ((*ev)["ev"], "session");
    EXPECT_EQ((*ev)["state"], "revoked");
  }
  // Its writes stop; its token is refused; the right password is refused
  // with a clear reason.
  EXPECT_EQ(Set(*p.client, "Main/Scores/" + p.uid + "/Hak", 4)["code"], "unauthenticated");
  auto again = Connect();
  Json resumed = again->Call({{"op", "account.resume"}, {"token", p.token}});
  EXPECT_EQ(resumed["code"], "token_refused") << resumed.dump();
  Json in = SignInFresh(p.email);
  EXPECT_EQ(in["ok"], false);
  EXPECT_EQ(in["code"], "auth_failed");
  EXPECT_EQ(in["error"], server::kSuspendedText);
  EXPECT_FALSE(in.contains("token"));
  // A wrong password is still only a wrong password.
  EXPECT_EQ(SignInFresh(p.email, "wrong-one")["error"], auth::texts::kWrongPassword);

  auto reader = Reader();
  EXPECT_EQ(ReadAs(*reader, "Main/Rooms/" + room), Json()) << "its room is gone from the lobby";
  EXPECT_EQ(ReadAs(*reader, "Main/Scores/" + p.uid + "/Name"), "Kural Dışı") << "the record stays";
  auto player = Do(Action::Player, p.uid);
  EXPECT_EQ(player.body["suspended"], true);
  EXPECT_EQ(player.body["suspension"]["by"], "ayse");
  EXPECT_EQ(player.body["suspension"]["reason"], "küfürlü ad");
  EXPECT_EQ(Do(Action::Suspend, p.uid).status, Status::Conflict);

  // Lifted: the same password signs in again.
  ASSERT_TRUE(Do(Action::Lift, p.uid).ok());
  EXPECT_EQ(SignInFresh(p.email)["ok"], true);
  EXPECT_EQ(Do(Action::Lift, p.uid).status, Status::Conflict) << "not suspended any more";
  auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["action"], "suspend");
  EXPECT_EQ(audit[0]["detail"]["reason"], "küfürlü ad");
  EXPECT_EQ(audit[0]["detail"]["rooms"], (Json{room}));
  EXPECT_EQ(audit[1]["action"], "lift");
}

TEST_F(ModerationTest, ASignOutEndsEverySessionOfTheAccountAndKeepsItsPasswordRecordAndRoom) {
  Player p = Make("Dalgın", "dalgin@harfiyen.invalid", 30);
  const std::string room = OpenRoom(p, "-Nroom0000000000004");
  auto second = Connect();
  ASSERT_EQ(second->Call({{"op", "account.signIn"}, {"email", p.email}, {"password", "secret1"}})["ok"], true);
  Player other = Make("Komşu", "komsu@harfiyen.invalid");

  auto o = Do(Action::SignOut, p.uid);
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(o.body["uid"], p.uid);
  EXPECT_EQ(o.body["sessions"], 2) << "the game's and the second sign-in's";
  for (WsClient* c : {p.client.get(), second.get()}) {
    auto ev = c->NextEvent();
    ASSERT_TRUE(ev.has_value()) << "the live session is told at once";
    EXPECT_EQ((*ev)["ev"], "session");
    EXPECT_EQ((*ev)["state"], "revoked");
    EXPECT_EQ((*ev)["uid"], p.uid);
  }
  // The sessions are over: no write, no resume of the old token.
  EXPECT_EQ(Set(*p.client, "Main/Scores/" + p.uid + "/Hak", 4)["code"], "unauthenticated");
  auto again = Connect();
  EXPECT_EQ(again->Call({{"op", "account.resume"}, {"token", p.token}})["code"], "token_refused");
  // Another account's session goes on.
  EXPECT_EQ(Set(*other.client, "Main/Scores/" + other.uid + "/Hak", 4)["ok"], true);
  EXPECT_TRUE(other.client->Quiet());

  // The same password signs in as the same account, whose record and room
  // are as they were.
  Json in = SignInFresh(p.email);
  ASSERT_EQ(in["ok"], true) << in.dump();
  EXPECT_EQ(in["user"]["uid"], p.uid);
  auto reader = Reader();
  EXPECT_EQ(ReadAs(*reader, "Main/Scores/" + p.uid + "/Level"), 30);
  EXPECT_EQ(ReadAs(*reader, "Main/Scores/" + p.uid + "/Hak"), 5);
  EXPECT_EQ(ReadAs(*reader, "Main/Rooms/" + room + "/PlayerA"), "Dalgın");
  EXPECT_EQ(Do(Action::Player, p.uid).body["suspended"], false);

  // Once more: the session made since ends; none left after it.
  EXPECT_EQ(Do(Action::SignOut, p.uid).body["sessions"], 1);
  EXPECT_EQ(Do(Action::SignOut, p.uid).body["sessions"], 0);

  auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0]["by"], "ayse");
  EXPECT_EQ(audit[0]["action"], "sign-out");
  EXPECT_EQ(audit[0]["target"], p.uid);
  EXPECT_EQ(audit[0]["detail"], (Json{{"sessions", 2}}));
  EXPECT_TRUE(log::Contains(log::Level::Info, "\"action\":\"sign-out\"")) << "the server log has it too";
  // No token, nor the hash that stands for one, in the log or the file.
  std::ifstream file(folder_.path() / "moderation-audit.log");
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("sign-out"), std::string::npos);
  for (const std::string& secret : {p.token, server::HashToken(p.token), in["token"].get<std::string>()}) {
    EXPECT_EQ(all.find(secret), std::string::npos);
    for (const auto& line : log::Captured()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  }
}

TEST_F(ModerationTest, UnknownIdsAreRefusedClearlyAndChangeNothing) {
  Player p = Make("Biri", "biri@harfiyen.invalid");
  for (Action a : {Action::Suspend, Action::ResetPassword, Action::SignOut, Action::Player}) {
    for (const std::string& id : {std::string("no-such-uid"), std::string("a/b"), std::string("../x"), std::string("")}) {
      auto o = Do(a, id);
      EXPECT_TRUE(o.status == Status::NotFound || o.status == Status::Invalid) << id << ": " << StatusName(o.status);
      EXPECT_FALSE(o.error.empty());
    }
  }
  EXPECT_EQ(Do(Action::Lift, "no-such-uid").status, Status::Conflict);
  EXPECT_EQ(Do(Action::RemoveRoom, "no-such-room").status, Status::NotFound);
  EXPECT_TRUE(AuditEntries().empty());
  EXPECT_EQ(Set(*p.client, "Main/Scores/" + p.uid + "/Hak", 4)["ok"], true) << "its session holds";
  EXPECT_TRUE(p.client->Quiet());
  EXPECT_EQ(SignInFresh(p.email)["ok"], true);
}

TEST_F(ModerationTest, ANewPasswordReplacesTheOldOneAndIsNeverLogged) {
  Player p = Make("Unutkan", "unutkan@harfiyen.invalid");
  auto o = Do(Action::ResetPassword, p.uid);
  ASSERT_TRUE(o.ok()) << o.error;
  const std::string password = o.body["password"];
  EXPECT_EQ(password.size(), 10u);
  EXPECT_EQ(password.find_first_not_of("abcdefghijkmnpqrstuvwxyz23456789"), std::string::npos) << password;
  EXPECT_EQ(o.body["email"], p.email);
  // The game sends what its player types with its suffix.
  EXPECT_EQ(SignInFresh(p.email)["error"], auth::texts::kWrongPassword) << "the old password stops working";
  EXPECT_EQ(SignInFresh(p.email, password)["ok"], false) << "stored as a game sends it";
  EXPECT_EQ(SignInFresh(p.email, password + server::kGamePasswordSuffix)["ok"], true);
  auto ev = p.client->NextEvent();
  ASSERT_TRUE(ev.has_value()) << "the sessions made with the old password end";
  EXPECT_EQ((*ev)["state"], "revoked");
  // Another reset gives another password.
  auto second = Do(Action::ResetPassword, p.uid);
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second.body["password"], password);

  auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["action"], "reset-password");
  for (const auto& e : audit) EXPECT_EQ(e.dump().find(password), std::string::npos) << e.dump();
  for (const auto& line : log::Captured()) EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
  std::ifstream file(folder_.path() / "moderation-audit.log");
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("reset-password"), std::string::npos);
  EXPECT_EQ(all.find(password), std::string::npos);
}

TEST_F(ModerationTest, ARoomIsRemovedWithTheServersRecordsOfIt) {
  Player p = Make("Odalı", "odali@harfiyen.invalid");
  const std::string room = OpenRoom(p, "-Nroom0000000000003");
  auto o = Do(Action::RemoveRoom, room);
  ASSERT_TRUE(o.ok()) << o.error;
  auto reader = Reader();
  EXPECT_EQ(ReadAs(*reader, "Main/Rooms/" + room), Json());
  EXPECT_EQ(Do(Action::Player, p.uid).body["rooms"], Json::array()) << "its owner record went too";
  // Its game makes it again, as after any loss of its room.
  EXPECT_EQ(OpenRoom(p, room), room);
  auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["action"], "remove-room");
  EXPECT_EQ(audit[0]["target"], room);
  EXPECT_EQ(audit[0]["detail"]["owner"], p.uid);
}

TEST_F(ModerationTest, NoClientReadsOrWritesASuspension) {
  Player victim = Make("Kurban", "kurban@harfiyen.invalid");
  Player liar = Make("Yalancı", "yalanci@harfiyen.invalid");
  ASSERT_TRUE(Do(Action::Suspend, liar.uid).ok());
  // Its own suspension cannot be lifted by a client, nor another player
  // suspended by one.
  auto fresh = Connect();
  SignUp(*fresh, "kotu@harfiyen.invalid");
  for (const std::string& path : {"_server/Suspended/" + liar.uid, "_server/Suspended/" + victim.uid,
                                  std::string("_server/Suspended")}) {
    for (const Json& value : {Json(nullptr), Json{{"by", "me"}}}) {
      Json w = Set(*fresh, path, value);
      EXPECT_EQ(w["ok"], false) << path << w.dump();
    }
    Json r = Get(*fresh, path);
    EXPECT_EQ(r["ok"], false) << path << r.dump();
  }
  EXPECT_EQ(SignInFresh(victim.email)["ok"], true);
  EXPECT_EQ(SignInFresh(liar.email)["error"], server::kSuspendedText);
}

TEST_F(ModerationTest, SuspensionsAndTheAuditLogOutliveARestart) {
  Player p = Make("Kalıcı", "kalici@harfiyen.invalid");
  ASSERT_TRUE(Do(Action::Suspend, p.uid, "deneme").ok());
  ASSERT_TRUE(Do(Action::Rename, p.uid, "Kalıcı İki").ok());
  p.client.reset();
  RestartServer();
  EXPECT_EQ(SignInFresh(p.email)["error"], server::kSuspendedText);
  auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u) << "the file in the data folder";
  EXPECT_EQ(audit[1]["detail"]["to"], "Kalıcı İki");
  struct stat st {};
  ASSERT_EQ(::stat((folder_.path() / "moderation-audit.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "readable by the server's user only";
}

// Operators who race: many renames of different players to one name at
// once, and many suspensions of one player, each from a thread of its own.
// Exactly one of each wins; the others are told why.
TEST_F(ModerationTest, OfRacingActionsOneWinsAndTheOthersAreRefused) {
  std::vector<Player> players;
  for (int i = 0; i < 8; ++i) players.push_back(Make("Yarışçı" + std::to_string(i), "y" + std::to_string(i) + "@harfiyen.invalid"));
  std::vector<ModerationOutcome> renames(players.size()), suspends(players.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < players.size(); ++i) {
    threads.emplace_back([&, i] {
      renames[i] = Do(Action::Rename, players[i].uid, "Tek Ad", "op" + std::to_string(i));
      suspends[i] = Do(Action::Suspend, players[0].uid, "yarış", "op" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  size_t renamed = 0, suspended = 0;
  for (size_t i = 0; i < players.size(); ++i) {
    if (renames[i].ok()) ++renamed;
    else EXPECT_EQ(renames[i].status, Status::Conflict) << renames[i].error;
    if (suspends[i].ok()) ++suspended;
    else EXPECT_EQ(suspends[i].status, Status::Conflict) << suspends[i].error;
  }
  EXPECT_EQ(renamed, 1u);
  EXPECT_EQ(suspended, 1u);
  auto found = Do(Action::Find, "tek ad");
  EXPECT_EQ(found.body["players"].size(), 1u) << found.body.dump();
  EXPECT_EQ(AuditEntries().size(), 2u);
}

// A rename checked on a tree behind the shared store (another node renamed
// the player meanwhile, or gave its name to someone else) is checked again
// on the store's tree: done from the name the player has now, or refused.
TEST_F(ModerationTest, ARenameCheckedOnAStaleTreeIsCheckedAgainOnTheStores) {
  if (PostgresUrl().empty()) GTEST_SKIP() << "a tree behind its store needs a shared PostgreSQL store";
  Player p = Make("İlk Ad", "ilk@harfiyen.invalid");
  Player q = Make("Komşu", "komsu@harfiyen.invalid");
  UnheardChange("Main/Scores/" + p.uid, "Name", "\"Ara Ad\"");
  auto o = Do(Action::Rename, p.uid, "Son Ad");
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(o.body["from"], "Ara Ad") << "the name the store held";
  EXPECT_EQ(ReadAs(*Reader(), "Main/Scores/" + p.uid + "/Name"), "Son Ad");
  UnheardChange("Main/Scores/" + q.uid, "Name", "\"Yeni Komşu\"");
  auto taken = Do(Action::Rename, p.uid, "Yeni Komşu");
  EXPECT_EQ(taken.status, Status::Conflict) << taken.error;
  EXPECT_EQ(ReadAs(*Reader(), "Main/Scores/" + p.uid + "/Name"), "Son Ad");
}

// Two nodes on one PostgreSQL store: a suspension made through one ends the
// player's session held by the other at once, and the other refuses its
// next sign-in.
TEST_F(ModerationTest, ASuspensionThroughOneNodeHoldsOnTheOther) {
  if (PostgresUrl().empty()) GTEST_SKIP() << "two nodes need a shared PostgreSQL store (run_with_cluster.sh)";
  server::Server other(Options());
  std::string error;
  ASSERT_TRUE(other.Start(&error)) << error;
  Player p = Make("Gezgin", "gezgin@harfiyen.invalid");
  WsClient there;
  ASSERT_TRUE(there.Connect(other.Port()));
  ASSERT_EQ(there.Call({{"op", "account.resume"}, {"token", p.token}})["ok"], true);
  ASSERT_TRUE(Do(Action::Suspend, p.uid).ok());
  auto ev = there.NextEvent();
  ASSERT_TRUE(ev.has_value()) << "the other node's connection is told";
  EXPECT_EQ((*ev)["state"], "revoked");
  Json in;
  for (int i = 0; i < 50; ++i) {  // the other node hears the suspension within moments
    WsClient c;
    ASSERT_TRUE(c.Connect(other.Port()));
    in = c.Call({{"op", "account.signIn"}, {"email", p.email}, {"password", "secret1"}});
    if (in.value("error", std::string()) == server::kSuspendedText) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(in["error"], server::kSuspendedText) << in.dump();
  // And the name a rename through this node gives is the other's too.
  ASSERT_TRUE(Do(Action::Rename, p.uid, "Gezgin İki").ok());
  WsClient reader;
  ASSERT_TRUE(reader.Connect(other.Port()));
  SignUp(reader, "okur@harfiyen.invalid");
  Json name;
  for (int i = 0; i < 50; ++i) {
    name = Get(reader, "Main/Scores/" + p.uid + "/Name").value("value", Json());
    if (name == "Gezgin İki") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(name, "Gezgin İki");
}

// Two nodes on one PostgreSQL store: a sign-out made through one ends the
// session held by the other at once; the password signs in there again.
TEST_F(ModerationTest, ASignOutThroughOneNodeEndsTheSessionHeldByTheOther) {
  if (PostgresUrl().empty()) GTEST_SKIP() << "two nodes need a shared PostgreSQL store (run_with_cluster.sh)";
  server::Server other(Options());
  std::string error;
  ASSERT_TRUE(other.Start(&error)) << error;
  Player p = Make("Yolcu", "yolcu@harfiyen.invalid");
  WsClient there;
  ASSERT_TRUE(there.Connect(other.Port()));
  ASSERT_EQ(there.Call({{"op", "account.resume"}, {"token", p.token}})["ok"], true);
  auto o = Do(Action::SignOut, p.uid);
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(o.body["sessions"], 1);
  auto ev = there.NextEvent();
  ASSERT_TRUE(ev.has_value()) << "the other node's connection is told";
  EXPECT_EQ((*ev)["state"], "revoked");
  EXPECT_EQ(Set(there, "Main/Scores/" + p.uid + "/Hak", 4)["code"], "unauthenticated");
  WsClient later;
  ASSERT_TRUE(later.Connect(other.Port()));
  EXPECT_EQ(later.Call({{"op", "account.resume"}, {"token", p.token}})["code"], "token_refused");
  Json in = later.Call({{"op", "account.signIn"}, {"email", p.email}, {"password", "secret1"}});
  ASSERT_EQ(in["ok"], true) << in.dump();
  EXPECT_EQ(in["user"]["uid"], p.uid);
}

// A new password is stored as the games send it: the server's suffix must be
// the games' own.
TEST(ModerationPasswords, TheServerAddsTheSuffixTheGamesAdd) {
  EXPECT_EQ(CurrentAccountSettings().ServicePassword("abc"), std::string("abc") + server::kGamePasswordSuffix);
}

}  // namespace
}  // namespace hf::testing
