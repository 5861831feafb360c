// The access rules, one table of cases: every row of the rules has cases
// that it lets through and cases that it refuses.
#include "server/access_rules.hpp"

#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "room_rules.hpp"

#include <gtest/gtest.h>

#include <map>

namespace hf::server {
namespace {

using db::Value;

using testing::rooms::kNow;
using testing::rooms::Room;

class AccessRules : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("Main/Scores/A", {{"Name", "A"}, {"Hak", 5}});
    Put("Main/Scores/B", {{"Name", "B"}, {"DuelPuan", 3}});
    Put("Main/UserCheck/ali", {{"A", "ali"}});
    Put("Main/UserCheck/bob", "Bob");
    Put("Main/Dailies/23-12-2026/A", 10);
    Put("Main/Dailies/10-12-2026/B", 3);
    Put("Main/Dailies/20-12-2026/B", 1);
    Put("Main/Rooms/RA", Room("RA", "A"));
    Put("Main/Rooms/RB", Room("RB", "B"));
    Put("Main/Rooms/OLD", Room("OLD", "B", "01-12-2026"));
    Put("Main/Rooms/BAD", {{"junk", 1}});
    owners_ = {{"RA", "A"}, {"RB", "B"}, {"OLD", "B"}, {"BAD", "B"}};
    Put("Main/Events/Titles2", {{"s0", "x"}, {"i0", 1}});
    Put("Main/Events/Duels", {{"0", "line"}});
  }

  void Put(const std::string& path, Value v) { testing::rooms::Put(tree_, path, std::move(v)); }

  // Checks a write as the server does; with `apply`, a permitted write then
  // changes the tree with the server's room records, as the server would.
  Verdict Write(const std::string& uid, const std::string& op, const std::string& path, Value value,
                std::vector<RoomOwnerChange>* owners = nullptr, bool apply = false) {
    std::vector<db::WritePart> parts;
    std::vector<bool> placeholder;
    EXPECT_EQ(testing::rooms::Prepare(op, path, std::move(value), &parts, &placeholder), "") << path;
    std::vector<RoomOwnerChange> ignored;
    if (!owners) owners = &ignored;
    const WriteContext context{tree_,
                               [this](const std::string& id) {
                                 if (owners_.count(id)) return owners_[id];
                                 return testing::rooms::RecordedOwner(tree_, id);
                               },
                               bots_};
    const size_t before = owners->size();
    const Verdict v = CheckWrite(Caller{uid, TodayAnywhere(kNow)}, parts, placeholder, context, owners);
    if (apply && v.allowed) testing::rooms::Apply(tree_, std::move(parts), *owners, before);
    return v;
  }

  Value Guest(const std::string& room) {
    const Value* v = tree_.Find({kServerRoot, kRoomGuestsKey, room});
    return v ? *v : Value();
  }

  db::detail::Tree tree_;
  std::map<std::string, std::string> owners_;
  // The bot room in the write table has this name as its key, its roomid and its PlayerA.
  std::set<std::string> bots_ = {"AhmetYilmaz"};
};

struct WriteCase {
  const char* row;
  const char* uid;
  const char* op;  // "set" or "update"
  std::string path;
  Value value;
  bool allowed;
};

TEST_F(AccessRules, WritesFollowTheTable) {
  const Value sv = db::ServerTimestamp();
  const Value invite = {{"roomid", "RB"},         {"PlayerA", "B"},         {"picA", 2}, {"lvlA", 30},
                        {"State", 1},            {"PlayerAReady", "false"}, {"PlayerBReady", "false"},
                        {"isBotting", 0}};
  Value bot = Room("AhmetYilmaz", "AhmetYilmaz");
  for (const char* k : {"Board", "PlayerAReady", "PlayerBReady"}) bot.erase(k);
  bot["isBotting"] = 62;
  Value bot_with_board = bot;
  bot_with_board["Board"] = {{"s1", 1}};
  auto bot_at = [&](int state) {
    Value b = bot;
    b["State"] = state;
    return b;
  };
  Value bot_dated = bot, bot_botting = bot, bot_named = bot;
  bot_dated["tarih"] = "01-12-2026";
  bot_botting["isBotting"] = 0;
  bot_named["PlayerA"] = "B";
  const std::vector<WriteCase> cases = {
      {"server clock", "", "set", "TimeSetter/Time", sv, true},
      {"server clock", "", "update", "TimeSetter", {{"Time", sv}}, true},
      {"server clock", "A", "set", "TimeSetter/Time", 5, false},
      {"server clock node", "A", "set", "TimeSetter/Other", 1, false},
      {"published version", "A", "set", "Main/Settings/Versiyon", "9", false},
      {"settings", "A", "set", "Main/Settings/Reklam", 1, false},
      {"player record", "A", "set", "Main/Scores/A/Hak", 4, true},
      {"player record", "A", "set", "Main/Scores/A", {{"Name", "A2"}}, true},
      {"player record", "B", "set", "Main/Scores/A/Hak", 4, false},
      {"player record", "", "set", "Main/Scores/A/Hak", 4, false},
      {"player record", "A", "update", "Main/Scores", {{"A/Hak", 1}, {"B/Hak", 1}}, false},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/DuelSeri", 0, true},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/DuelSayısı", 0, true},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/DuelSeri", 2, false},
      {"player record: duel key of another", "A", "set", "Main/Scores/B/DuelPuan", 0, false},
      {"player record: duel key of another", "B", "set", "Main/Scores/Z/DuelSeri", 0, false},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/Hak", 0, false},
      {"review deck", "A", "update", "Main/Decks/A", {{"1-3", {{"kelime", "bird"}, {"due", 20821}}}}, true},
      {"review deck", "A", "set", "Main/Decks/A/1-3/due", 20830, true},
      {"review deck", "B", "set", "Main/Decks/A/1-3/due", 20830, false},
      {"review deck", "", "update", "Main/Decks/A", {{"1-3", {{"kelime", "bird"}}}}, false},
      {"review deck", "A", "set", "Main/Decks", {{"A", {{"1-3", {{"kelime", "bird"}}}}}}, false},
      {"name index entry", "A", "set", "Main/UserCheck/A/A", "A", true},
      {"name index entry: a name the writer does not hold", "A", "set", "Main/UserCheck/New Name/A", "New Name", false},
      {"name index entry", "A", "set", "Main/UserCheck/x/B", "x", false},
      {"name index entry", "A", "set", "Main/UserCheck/x/A", 5, false},
      {"name index name", "A", "set", "Main/UserCheck/carol", "Carol", true},
      {"name index name", "A", "set", "Main/UserCheck/bob", "Bob", true},
      {"name index name", "A", "set", "Main/UserCheck/bob", "Other", false},
      {"name index name", "B", "set", "Main/UserCheck/ali", nullptr, false},
      {"name index name", "A", "set", "Main/UserCheck/ali", nullptr, true},
      {"name index name", "B", "set", "Main/UserCheck/ali", {{"B", "ali"}}, false},
      {"day entry", "A", "update", "Main/Dailies/23-12-2026/A", {{"Name", "A"}, {"Profile", 15}, {"Today", 12}}, true},
      {"day entry", "A", "set", "Main/Dailies/23-12-2026/A/Today", 12, true},
      {"day entry", "A", "set", "Main/Dailies/23-12-2026/B/Today", 12, false},
      {"day table", "A", "set", "Main/Dailies/10-12-2026", nullptr, true},
      {"day table", "A", "set", "Main/Dailies/not-a-day", nullptr, true},
      {"day table", "A", "set", "Main/Dailies/20-12-2026", nullptr, false},
      // The six kept are today and the five days before it, counted from the
      // latest date anywhere (24-12-2026 east of UTC+12).
      {"day table: five days before the latest today", "A", "set", "Main/Dailies/19-12-2026", nullptr, false},
      {"day table: six days before it", "A", "set", "Main/Dailies/18-12-2026", nullptr, true},
      {"day table", "A", "set", "Main/Dailies/10-12-2026", {{"A", 1}}, false},
      {"room: created", "A", "update", "Main/Rooms/RN", Room("RN", "A"), true},
      {"room: created", "A", "update", "Main/Rooms/RN", {{"roomid", "RN"}}, false},
      {"room: keys of an invitation", "B", "update", "Main/Rooms/RA", invite, true},
      {"room: a board result of a stranger", "B", "update", "Main/Rooms/RA/Board", {{"s1", 40}, {"k0", 12}}, false},
      {"room: a ready flag of a stranger", "B", "set", "Main/Rooms/RA/PlayerBReady", "true", false},
      {"room: a ready flag", "B", "set", "Main/Rooms/RA/PlayerBReady", true, false},
      {"room: a state", "B", "set", "Main/Rooms/RA/State", "1", false},
      {"room: an undocumented key", "B", "set", "Main/Rooms/RA/Extra", "x", false},
      {"room: an undocumented board key", "B", "set", "Main/Rooms/RA/Board/x9", 1, false},
      {"room: a key removed", "B", "set", "Main/Rooms/RA/Board", nullptr, false},
      {"room: removed by its creator", "A", "set", "Main/Rooms/RA", nullptr, true},
      {"room: removed by another", "B", "set", "Main/Rooms/RA", nullptr, false},
      {"room: stale, removed by another", "A", "set", "Main/Rooms/OLD", nullptr, true},
      {"room: malformed, removed by another", "A", "set", "Main/Rooms/BAD", nullptr, true},
      {"room: reset by its creator", "A", "set", "Main/Rooms/RA", Room("RA", "A"), true},
      {"room: reset by another", "B", "set", "Main/Rooms/RA", Room("RA", "B"), false},
      {"room: bot room", "A", "set", "Main/Rooms/AhmetYilmaz", bot, true},
      {"room: bot room", "A", "set", "Main/Rooms/AhmetYilmaz", bot_with_board, false},
      {"room: bot room taken (BotState 1)", "A", "set", "Main/Rooms/AhmetYilmaz/State", 1, true},
      {"room: bot room at State 3", "A", "update", "Main/Rooms/AhmetYilmaz", bot_at(3), false},
      {"room: bot room of another day", "A", "update", "Main/Rooms/AhmetYilmaz", bot_dated, false},
      {"room: bot room with isBotting not its level + 50", "A", "update", "Main/Rooms/AhmetYilmaz", bot_botting, false},
      {"room: bot room under another name", "A", "update", "Main/Rooms/AhmetYilmaz", bot_named, false},
      {"title feed", "A", "update", "Main/Events/Titles2", {{"s0", "Usta"}, {"i0", 2}, {"s4", "x"}}, true},
      {"title feed", "A", "set", "Main/Events/Titles2", nullptr, false},
      {"title feed", "A", "set", "Main/Events/Titles2/s1", 5, false},
      {"duel feed", "A", "set", "Main/Events/Duels/1", "line", true},
      {"duel feed", "A", "set", "Main/Events/Duels/0", std::string(201, 'x'), false},
      {"duel feed", "A", "set", "Main/Events/Duels/7", "x", false},
      {"duel feed: a sixth slot", "A", "set", "Main/Events/Duels/5", "x", false},
      {"duel feed: the fifth slot", "A", "set", "Main/Events/Duels/4", "x", true},
      {"game record holder", "A", "set", "Main/Events/GameRecords/Holders/3", "A", true},
      {"game record value", "A", "set", "Main/Events/GameRecords/Records/3", "x", false},
      {"game record value", "A", "set", "Main/Events/GameRecords/Records/3", 120, true},
      {"game data", "A", "set", "Main/Other", 1, false},
      {"the root", "A", "set", "", nullptr, false},
      {"the server's records", "A", "set", "_server/RoomOwners/RA", "A", false},
      {"outside Main", "A", "set", "Elsewhere", 1, false},
  };
  for (const WriteCase& c : cases) {
    const Verdict v = Write(c.uid, c.op, c.path, c.value);
    EXPECT_EQ(v.allowed, c.allowed) << c.row << ": " << c.uid << " " << c.op << " " << c.path << " " << c.value.dump()
                                    << " -> " << v.why;
    if (!v.allowed) {
      EXPECT_FALSE(v.why.empty()) << c.row;
    }
  }
}

// Records, day tables and feeds: every key the game writes, in its type and
// range, is let through; other types, ranges, sizes and keys are not, so
// the leaderboards and the news cannot be poisoned.
TEST_F(AccessRules, RecordsAndFeedsHoldOnlyTheirKeysInTheirShapes) {
  const Value created = {{"Name", "Misafir4821"}, {"Profile", 15}, {"Hak", 5},        {"Level", 0},  {"DuelPuan", 0},
                         {"DuelRekor", 0},       {"DuelSayısı", 0}, {"DuelSeri", 0}, {"Maraton", 0}};
  Value with_extra = created;
  with_extra["Admin"] = true;
  const std::string r = "Main/Scores/A/";
  const std::vector<WriteCase> cases = {
      // The game's own writes of the record (CreateUser, SendLevel, HakGonder,
      // SendDuelScore, the picture, a rename, DeleteAccount).
      {"CreateUser", "A", "update", "Main/Scores/A", created, true},
      {"SendLevel Level", "A", "set", r + "Level", 150, true},
      {"SendLevel DuelRekor", "A", "set", r + "DuelRekor", 177, true},
      {"SendLevel Maraton", "A", "set", r + "Maraton", 42, true},
      {"HakGonder", "A", "set", r + "Hak", 10, true},
      {"HakGonder after a duel entered with one heart", "A", "set", r + "Hak", -1, true},
      {"SendDuelScore after losses", "A", "update", "Main/Scores/A", {{"DuelPuan", -3}, {"DuelSeri", 0}, {"DuelSayısı", 7}}, true},
      {"ProfilResmiGuncelle", "A", "set", r + "Profile", 3, true},
      {"a rename", "A", "set", r + "Name", "Ali Veli", true},
      {"a rename in another script", "A", "set", r + "Name", "Gülşah Öztürk", true},
      {"DeleteAccount", "A", "set", "Main/Scores/A", nullptr, true},
      // Attacks.
      {"DuelPuan as a text", "A", "set", r + "DuelPuan", "9999", false},
      {"DuelPuan as a float", "A", "set", r + "DuelPuan", 1e308, false},
      {"DuelPuan as 2^64-1", "A", "set", r + "DuelPuan", std::numeric_limits<uint64_t>::max(), false},
      {"DuelPuan past its range", "A", "set", r + "DuelPuan", 5000000, false},
      {"Level 999999", "A", "set", r + "Level", 999999, false},
      {"a negative Level", "A", "set", r + "Level", -1, false},
      {"a negative DuelRekor", "A", "set", r + "DuelRekor", -5, false},
      {"a negative DuelSayısı", "A", "set", r + "DuelSayısı", -1, false},
      {"a negative DuelSeri", "A", "set", r + "DuelSeri", -1, false},
      {"a negative Maraton", "A", "set", r + "Maraton", -2, false},
      {"hearts past ten", "A", "set", r + "Hak", 11, false},
      {"a picture that does not exist", "A", "set", r + "Profile", 100000, false},
      {"a 60 KB Name", "A", "set", r + "Name", std::string(60 * 1024, 'x'), false},
      {"a Name of 65 characters", "A", "set", r + "Name", std::string(65, 'x'), false},
      {"a Name of 64 characters", "A", "set", r + "Name", std::string(64, 'x'), true},
      {"an empty Name", "A", "set", r + "Name", "", false},
      {"a Name with markup", "A", "set", r + "Name", "<color=red>A</color>", false},
      {"a Name with a >", "A", "set", r + "Name", "A>B", false},
      {"a Name with a line break", "A", "set", r + "Name", "A\nB", false},
      {"a key the record does not have", "A", "set", r + "Admin", true, false},
      {"a whole record with an extra key", "A", "set", "Main/Scores/A", with_extra, false},
      {"a record that is no object", "A", "set", "Main/Scores/A", 5, false},
      {"inside a key", "A", "set", r + "Name/first", "A", false},
      // Day tables: the own entry of a kept day, in its shape.
      {"SendScoreDaily", "A", "update", "Main/Dailies/23-12-2026/A", {{"Name", "A"}, {"Profile", 15}, {"Today", 9}}, true},
      {"SendScoreDaily east of UTC+12", "A", "update", "Main/Dailies/24-12-2026/A", {{"Today", 9}}, true},
      {"SendScoreDaily on a day begun yesterday", "A", "update", "Main/Dailies/22-12-2026/A", {{"Today", 9}}, true},
      {"a day entry of tomorrow", "A", "update", "Main/Dailies/25-12-2026/A", {{"Today", 9}}, false},
      {"a day entry of a day no longer kept", "A", "update", "Main/Dailies/01-12-2026/A", {{"Today", 9}}, false},
      {"a day entry outside a day table", "A", "update", "Main/Dailies/yesterday/A", {{"Today", 9}}, false},
      {"a day entry's words as a text", "A", "set", "Main/Dailies/23-12-2026/A/Today", "500", false},
      {"a negative count of words", "A", "set", "Main/Dailies/23-12-2026/A/Today", -1, false},
      {"a day entry with markup in the name", "A", "set", "Main/Dailies/23-12-2026/A/Name", "<b>A</b>", false},
      {"a day entry with another key", "A", "set", "Main/Dailies/23-12-2026/A/Level", 3, false},
      // Feeds.
      {"SendTitle2", "A", "update", "Main/Events/Titles2",
       {{"s0", "<color=lime>A</color> ->"}, {"i0", 14}, {"s1", ""}, {"i1", 0}, {"s2", ""}, {"i2", 0}, {"s3", ""}, {"i3", 0}, {"s4", ""}, {"i4", 0}},
       true},
      {"a title index past the last title", "A", "set", "Main/Events/Titles2/i0", 15, false},
      {"a negative title index", "A", "set", "Main/Events/Titles2/i0", -1, false},
      {"a title index of 2^64-1", "A", "set", "Main/Events/Titles2/i0", std::numeric_limits<uint64_t>::max(), false},
      {"SendDuel", "A", "update", "Main/Events/Duels",
       {{"0", "<color=lime>A</color> 177-90 <color=red>B</color>"}, {"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}}, true},
      {"SendRecord", "A", "update", "Main/Events/GameRecords", {{"Holders/3", "A"}, {"Records/3", 120}}, true},
      {"a record holder with markup", "A", "set", "Main/Events/GameRecords/Holders/3", "<b>A</b>", false},
      {"a negative record", "A", "set", "Main/Events/GameRecords/Records/3", -5, false},
      {"a record kind that is no number", "A", "set", "Main/Events/GameRecords/Records/x", 5, false},
  };
  for (const WriteCase& c : cases) {
    const Verdict v = Write(c.uid, c.op, c.path, c.value);
    EXPECT_EQ(v.allowed, c.allowed) << c.row << ": " << c.op << " " << c.path << " "
                                    << c.value.dump(-1, ' ', false, Value::error_handler_t::replace).substr(0, 80)
                                    << " -> " << v.why;
    if (!v.allowed) {
      EXPECT_FALSE(v.why.empty()) << c.row;
    }
  }
}

// The name index: only the account a name belongs to (its record's "Name")
// writes under it, as a rename does (its record's name first, the entry two
// seconds later); another's entry beside it is refused, so the holder can
// still change and remove its own.
TEST_F(AccessRules, OnlyANamesHolderWritesUnderIt) {
  Put("Main/Scores/A", {{"Name", "Ali Veli"}});
  Put("Main/Scores/B", {{"Name", "Bora"}});
  Put("Main/UserCheck/Ali Veli/A", "Ali Veli");
  const std::vector<WriteCase> cases = {
      {"AddUSer after a rename", "B", "set", "Main/UserCheck/Bora/B", "Bora", true},
      {"AddUSer again", "A", "set", "Main/UserCheck/Ali Veli/A", "Ali Veli", true},
      {"the holder removes its entry", "A", "set", "Main/UserCheck/Ali Veli/A", nullptr, true},
      {"the holder removes its name", "A", "set", "Main/UserCheck/Ali Veli", nullptr, true},
      {"the index rebuild writes a name not yet there", "B", "update", "Main/UserCheck", {{"bora", "Bora"}}, true},
      {"an entry under another's name, with the own id", "B", "set", "Main/UserCheck/Ali Veli/B", "Ali Veli", false},
      {"an entry under a name nobody holds", "B", "set", "Main/UserCheck/Cem/B", "Cem", false},
      {"an entry of the own name with another text", "B", "set", "Main/UserCheck/Bora/B", "Cem", false},
      {"the whole of another's name", "B", "set", "Main/UserCheck/Ali Veli", {{"B", "Ali Veli"}}, false},
      {"another's name removed", "B", "set", "Main/UserCheck/Ali Veli", nullptr, false},
      {"another's entry removed", "B", "set", "Main/UserCheck/Ali Veli/A", nullptr, false},
  };
  for (const WriteCase& c : cases) {
    const Verdict v = Write(c.uid, c.op, c.path, c.value);
    EXPECT_EQ(v.allowed, c.allowed) << c.row << ": " << c.uid << " " << c.path << " " << c.value.dump() << " -> "
                                    << v.why;
  }
  // Once B held "Ali Veli" too (a record can say any name), its entry
  // still cannot join A's, and A keeps changing and removing its name.
  Put("Main/Scores/B", {{"Name", "Ali Veli"}});
  EXPECT_FALSE(Write("B", "set", "Main/UserCheck/Ali Veli/B", "Ali Veli").allowed);
  EXPECT_TRUE(Write("A", "set", "Main/UserCheck/Ali Veli", nullptr).allowed);
}

TEST_F(AccessRules, RoomOwnersAreRecordedAsRoomsComeAndGo) {
  std::vector<RoomOwnerChange> owners;
  ASSERT_TRUE(Write("A", "update", "Main/Rooms/RN", Room("RN", "A"), &owners).allowed);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].room, "RN");
  EXPECT_EQ(owners[0].owner, "A");
  owners.clear();
  ASSERT_TRUE(Write("A", "set", "Main/Rooms/RA", nullptr, &owners).allowed);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].owner, "");
  // Another account's stale room, replaced: the room is now the writer's.
  owners.clear();
  ASSERT_TRUE(Write("A", "set", "Main/Rooms/OLD", Room("OLD", "A"), &owners).allowed);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].owner, "A");
  // Keys written into a room do not change its owner: an invitation makes
  // its writer the room's guest, nothing more.
  owners.clear();
  const Value invite = {{"roomid", "RB"},          {"PlayerA", "B"},          {"picA", 2},          {"lvlA", 30},
                        {"State", 1},             {"PlayerAReady", "false"}, {"PlayerBReady", "false"}, {"isBotting", 0}};
  ASSERT_TRUE(Write("B", "update", "Main/Rooms/RA", invite, &owners).allowed);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_TRUE(owners[0].guest);
  EXPECT_EQ(owners[0].guest_record, (Value{{"uid", "B"}, {"phase", "invited"}}));
}

// The room state machine. Room "R" belongs to O ("Olcay"); G ("Gul") is its
// guest in the phase given (the game's invitation made it so); S ("Sinan")
// is anybody else. Each row: who writes what into R at which State. The
// allowed rows are every write the game itself makes into a player's room
// (the operation named); the refused rows are the attacks.
struct RoomCase {
  const char* what;
  const char* writer;  // "O", "G" or "S"
  int from;            // R's State before the write
  const char* phase;   // G's phase: "invited", "playing", "done" or "" (no guest)
  const char* op;      // "set" or "update"
  const char* path;    // below Main/Rooms/R ("" : R itself)
  Value value;
  bool allowed;
};

class RoomStateMachine : public AccessRules {
 protected:
  void SetUp() override {
    AccessRules::SetUp();
    Put("Main/Scores/O", {{"Name", "Olcay"}});
    Put("Main/Scores/G", {{"Name", "Gul"}});
    Put("Main/Scores/S", {{"Name", "Sinan"}});
    Put("_server/RoomOwners/R", "O");
    Put("_server/RoomOwners/RG", "G");
  }

  // R at State `from`: after an invitation its keys name the inviter.
  void Arrange(int from, const std::string& phase) {
    Value room = Room("R", "Olcay");
    room["State"] = from;
    if (!phase.empty() && from != 0) {
      room["PlayerA"] = "Gul";
      room["roomid"] = "RG";
      room["picA"] = 3;
      room["lvlA"] = 20;
    }
    Put("Main/Rooms/R", room);
    Put("_server/RoomGuests/R", phase.empty() ? Value() : Value{{"uid", "G"}, {"phase", phase}});
  }
};

Value Invitation(const std::string& name, const std::string& from_room) {
  return {{"roomid", from_room}, {"PlayerA", name},          {"State", 1},
          {"picA", 3},           {"PlayerAReady", "false"}, {"PlayerBReady", "false"},
          {"lvlA", 20},          {"isBotting", 0}};
}

Value Reset(const std::string& name) {
  return {{"PlayerA", name}, {"PlayerAReady", "false"}, {"PlayerBReady", "false"}, {"State", 0},
          {"picA", 1},       {"lvlA", 12},              {"isBotting", 0}};
}

Value FreshBoard() {
  return {{"s1", 11}, {"s2", 12}, {"s3", 13}, {"s4", 14}, {"s5", 15},
          {"s6", 16}, {"s7", 17}, {"s8", 18}, {"s9", 19}, {"s10", 20}};
}

TEST_F(RoomStateMachine, EveryWriteOfTheGameIsLetThroughAndTheAttacksAreNot) {
  Value update_room = Reset("Olcay");
  update_room["Board"] = FreshBoard();
  const Value half_a = {{"s6", 20}, {"s7", 0}, {"s8", 35}, {"s9", 10}, {"s10", 50}, {"k5", 31}};
  const Value half_b = {{"s1", 15}, {"s2", 25}, {"s3", 0}, {"s4", 40}, {"s5", 5}, {"k0", 12}};
  Value stale_invite = Invitation("Sinan", "RS");
  Value invite_as_other = Invitation("Olcay", "RS");
  Value invite_flag_up = Invitation("Sinan", "RS");
  invite_flag_up["PlayerBReady"] = "true";
  Value whole_by_s = Room("R", "Sinan");
  const std::vector<RoomCase> cases = {
      // The owner's writes into its own room.
      {"MakeRoomAvailable(5): switch off, CheckAvailable, inviting, a bot chosen, an advert", "O", 0, "", "set", "State", 5, true},
      {"MakeAvailable 0.5 s after a duel starts", "O", 3, "playing", "set", "State", 5, true},
      {"MakeAvailable as the duel starts against a bot", "O", 3, "", "set", "State", 5, true},
      {"MakeRoomAvailable(0): give-up, decline seen, bot refusal, LaterCloseListen, advert end", "O", 5, "", "set", "State", 0, true},
      {"MakeRoomAvailable(0): the switch on while an invitation waits", "O", 1, "invited", "set", "State", 0, true},
      {"MakeRoomAvailable(5): RejectAllinvites while an invitation waits", "O", 1, "invited", "set", "State", 5, true},
      {"MakeRoomAvailable(1): RestartDuel after a duel", "O", 5, "playing", "set", "State", 1, true},
      {"MakeRoomAvailable(1): RestartDuel after the reset", "O", 0, "done", "set", "State", 1, true},
      {"AcceptInvite(true)", "O", 1, "invited", "set", "State", 3, true},
      {"AcceptInvite(false), InviteEnd", "O", 1, "invited", "set", "State", 2, true},
      {"BotAccept: AcceptInvite(true) into the own room", "O", 5, "", "set", "State", 3, true},
      {"BotAccept after an earlier duel's guest", "O", 5, "done", "set", "State", 3, true},
      {"the owner's reset on State 2", "O", 2, "done", "update", "", Reset("Olcay"), true},
      {"UpdateRoom after the duel", "O", 5, "playing", "update", "", update_room, true},
      {"UpdateRoom after the guest left", "O", 6, "playing", "update", "", update_room, true},
      {"UpdateRoomDetails", "O", 0, "", "update", "", Reset("Olcay"), true},
      {"SendDuelRecords as slot PlayerA", "O", 5, "playing", "update", "Board", half_a, true},
      {"SendDuelRecords as slot PlayerA, the guest gone", "O", 6, "playing", "update", "Board", half_a, true},
      {"SetReady(true) as slot PlayerA", "O", 5, "playing", "update", "", {{"PlayerAReady", "true"}}, true},
      {"ResAccept: SetReady(false) as slot PlayerA", "O", 0, "done", "update", "", {{"PlayerAReady", "false"}}, true},
      {"DuelLeft of the owner", "O", 5, "playing", "update", "", {{"PlayerA", "Olcay"}, {"State", 6}}, true},
      {"DuelLeft of the owner at the start", "O", 3, "playing", "update", "", {{"PlayerA", "Olcay"}, {"State", 6}}, true},
      {"UpdateRoomName", "O", 0, "", "set", "PlayerA", "Olcay", true},
      {"UpdateRoompic", "O", 0, "", "set", "picA", 7, true},
      {"ChangeRoomJsons", "O", 0, "", "set", "Board", FreshBoard(), true},
      {"SetResult", "O", 5, "playing", "update", "", {{"Result", "PlayerA"}}, true},
      {"RemoveRoomSpecific: focus lost, quit, a new room", "O", 0, "", "set", "", nullptr, true},
      {"RemoveRoomSpecific: DuelLeft2", "O", 6, "playing", "set", "", nullptr, true},
      {"CreateRoom's reset of the whole room", "O", 5, "done", "set", "", Room("R", "Olcay"), true},
      // The guest's and everybody's writes.
      {"SendInvite into an open room", "S", 0, "", "update", "", Invitation("Sinan", "RS"), true},
      {"SendInvite into an open room after an earlier duel", "S", 0, "done", "update", "", Invitation("Sinan", "RS"), true},
      {"SendInvite again by the pending inviter", "G", 1, "invited", "update", "", Invitation("Gul", "RG"), true},
      {"ResInvite: a rematch asked by the guest", "G", 5, "playing", "update", "", Invitation("Gul", "RG"), true},
      {"SendDuelRecords as slot PlayerB", "G", 5, "playing", "update", "Board", half_b, true},
      {"SendDuelRecords as slot PlayerB before the owner's MakeAvailable", "G", 3, "playing", "update", "Board", half_b, true},
      {"SendDuelRecords as slot PlayerB, the owner gone", "G", 6, "playing", "update", "Board", half_b, true},
      {"SetReady(true) as slot PlayerB", "G", 5, "playing", "update", "", {{"PlayerBReady", "true"}}, true},
      {"ResAccept: SetReady(false) as slot PlayerB", "G", 0, "done", "update", "", {{"PlayerBReady", "false"}}, true},
      {"DuelLeft of the guest", "G", 5, "playing", "update", "", {{"PlayerA", "Gul"}, {"State", 6}}, true},
      {"DuelLeft of the guest at the start", "G", 3, "playing", "update", "", {{"PlayerA", "Gul"}, {"State", 6}}, true},
      // Attacks of a stranger.
      {"a stranger dates the room back", "S", 0, "", "set", "tarih", "01-12-2026", false},
      {"a stranger writes the date at all", "S", 0, "", "set", "tarih", "23-12-2026", false},
      {"a stranger replaces the room whole", "S", 0, "", "set", "", whole_by_s, false},
      {"a stranger removes the room", "S", 0, "", "set", "", nullptr, false},
      {"a stranger accepts for the owner", "S", 1, "invited", "set", "State", 3, false},
      {"a stranger writes State 4", "S", 5, "playing", "set", "State", 4, false},
      {"a stranger leaves in the owner's name", "S", 5, "playing", "update", "", {{"PlayerA", "Olcay"}, {"State", 6}}, false},
      {"a stranger leaves in its own name", "S", 5, "playing", "update", "", {{"PlayerA", "Sinan"}, {"State", 6}}, false},
      {"a stranger writes State -7", "S", 0, "", "set", "State", -7, false},
      {"a stranger writes the owner's half", "S", 5, "playing", "set", "Board/s6", 99, false},
      {"a stranger writes the guest's half", "S", 5, "playing", "set", "Board/s1", 99, false},
      {"a stranger writes Result", "S", 5, "playing", "set", "Result", "PlayerB", false},
      {"a stranger writes isBotting", "S", 0, "", "set", "isBotting", 62, false},
      {"a stranger raises a ready flag", "S", 5, "playing", "set", "PlayerBReady", "true", false},
      {"a stranger writes picA and lvlA as the owner", "S", 0, "", "update", "", {{"picA", 2}, {"lvlA", 99}}, false},
      {"a stranger invites into a running duel", "S", 5, "playing", "update", "", Invitation("Sinan", "RS"), false},
      {"a stranger invites over a pending invitation", "S", 1, "invited", "update", "", Invitation("Sinan", "RS"), false},
      {"a stranger invites into a declined room", "S", 2, "done", "update", "", Invitation("Sinan", "RS"), false},
      {"an invitation in another's name", "S", 0, "", "update", "", invite_as_other, false},
      {"an invitation with a ready flag up", "S", 0, "", "update", "", invite_flag_up, false},
      {"an invitation with fewer keys", "S", 0, "", "update", "", {{"PlayerA", "Sinan"}, {"State", 1}}, false},
      {"State 1 alone", "S", 0, "", "set", "State", 1, false},
      // Attacks of the guest.
      {"the guest writes the owner's half", "G", 5, "playing", "set", "Board/s6", 99, false},
      {"the guest writes the whole board", "G", 5, "playing", "set", "Board", FreshBoard(), false},
      {"the guest leaves in the owner's name (its own win by default)", "G", 5, "playing", "update", "",
       {{"PlayerA", "Olcay"}, {"State", 6}}, false},
      {"the guest writes State 6 alone (PlayerA is its own name already)", "G", 5, "playing", "set", "State", 6, true},
      {"the guest starts the duel again", "G", 5, "playing", "set", "State", 3, false},
      {"the guest accepts its own invitation", "G", 1, "invited", "set", "State", 3, false},
      {"the guest writes State 4", "G", 5, "playing", "set", "State", 4, false},
      {"the guest opens the room", "G", 5, "playing", "set", "State", 0, false},
      {"the guest raises the owner's flag", "G", 5, "playing", "set", "PlayerAReady", "true", false},
      {"the guest writes Result", "G", 5, "playing", "set", "Result", "PlayerB", false},
      {"the guest writes the date", "G", 5, "playing", "set", "tarih", "23-12-2026", false},
      {"the guest removes the room", "G", 5, "playing", "set", "", nullptr, false},
      {"the guest posts before the owner accepted", "G", 1, "invited", "update", "Board", half_b, false},
      {"the guest of a duel over posts", "G", 0, "done", "update", "Board", half_b, false},
      {"the guest of a duel over raises its flag", "G", 0, "done", "set", "PlayerBReady", "true", false},
      {"the guest of a duel over leaves", "G", 5, "done", "update", "", {{"PlayerA", "Gul"}, {"State", 6}}, false},
      {"the guest of a duel over asks a rematch into a busy room", "G", 5, "done", "update", "", Invitation("Gul", "RG"), false},
      {"a board entry out of range", "G", 5, "playing", "set", "Board/s1", -5, false},
      {"a time bonus out of range", "G", 5, "playing", "set", "Board/k0", 101, false},
      // Attacks of the owner on its guest.
      {"the owner raises the guest's flag", "O", 5, "playing", "set", "PlayerBReady", "true", false},
      {"the owner writes the guest's half", "O", 5, "playing", "set", "Board/s1", 0, false},
      {"the owner leaves in the guest's name (its own win by default)", "O", 5, "playing", "update", "",
       {{"PlayerA", "Gul"}, {"State", 6}}, false},
      {"the owner writes State 6 alone (PlayerA is the guest's)", "O", 5, "playing", "set", "State", 6, false},
      {"the owner writes State 4", "O", 5, "playing", "set", "State", 4, false},
      {"the owner writes State -7", "O", 0, "", "set", "State", -7, false},
      {"the owner declines a running duel", "O", 5, "playing", "set", "State", 2, false},
      {"the owner starts the duel again after a leave", "O", 6, "playing", "set", "State", 3, false},
      {"the owner dates its room back", "O", 0, "", "set", "tarih", "01-12-2026", false},
      {"the owner writes isBotting", "O", 0, "", "set", "isBotting", 62, false},
      {"the owner writes a level past 150", "O", 0, "", "set", "lvlA", 999999, false},
      {"the owner writes a picture that does not exist", "O", 0, "", "set", "picA", 5000, false},
      {"the owner writes another's name", "O", 0, "", "set", "PlayerA", "Sinan", false},
      {"the owner writes a board of other keys", "O", 0, "", "set", "Board", {{"s1", 1}}, false},
      {"the owner writes a board index past 179", "O", 0, "", "set", "Board/s6", 1000000, false},
      {"the owner resets whole to a room of another day", "O", 0, "", "set", "", Room("R", "Olcay", "01-12-2026"), false},
  };
  for (const RoomCase& c : cases) {
    Arrange(c.from, c.phase);
    const std::string path = std::string("Main/Rooms/R") + (*c.path ? "/" : "") + c.path;
    const Verdict v = Write(c.writer, c.op, path, c.value);
    EXPECT_EQ(v.allowed, c.allowed) << c.what << ": " << c.writer << " at State " << c.from << " (" << c.phase << ") "
                                    << c.op << " " << path << " " << c.value.dump() << " -> " << v.why;
    if (!v.allowed) {
      EXPECT_FALSE(v.why.empty()) << c.what;
    }
  }
}

// A rematch from the duel room's owner: its invitation names its own room,
// whose guest was the invited room's owner, and it may come while that room
// is still busy after the duel. Nobody else invites into a busy room.
TEST_F(RoomStateMachine, TheOwnerOfTheDuelRoomAsksARematchIntoItsGuestsBusyRoom) {
  Arrange(5, "");  // R: here, the last guest's own room, still busy
  Put("Main/Rooms/RG", Room("RG", "Gul"));  // RG: the duel room, owned by G
  struct Case {
    const char* what;
    Value guest_of_rg;  // RG's guest record
    const char* writer;
    const char* from_room;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"ResLater of the duel room's owner", {{"uid", "O"}, {"phase", "done"}}, "G", "RG", true},
      {"ResLater before its own reset", {{"uid", "O"}, {"phase", "playing"}}, "G", "RG", true},
      {"a duel room whose guest was somebody else", {{"uid", "S"}, {"phase", "done"}}, "G", "RG", false},
      {"a room of somebody else named", {{"uid", "O"}, {"phase", "done"}}, "S", "RG", false},
      {"an invitation still pending there", {{"uid", "O"}, {"phase", "invited"}}, "G", "RG", false},
  };
  for (const Case& c : cases) {
    Put("_server/RoomGuests/RG", c.guest_of_rg);
    const std::string name = std::string(c.writer) == "G" ? "Gul" : "Sinan";
    const Verdict v = Write(c.writer, "update", "Main/Rooms/R", Invitation(name, c.from_room));
    EXPECT_EQ(v.allowed, c.allowed) << c.what << " -> " << v.why;
  }
}

// Creation: every key, open, of today, under the room's own id and the
// creator's own name.
TEST_F(RoomStateMachine, ARoomIsCreatedOpenOfTodayUnderItsCreatorsName) {
  struct Case {
    const char* what;
    const char* key;  // the key changed from the game's CreateRoom ("" : none)
    Value value;      // null: the key left out
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"CreateRoom", "", nullptr, true},
      {"of another day", "tarih", "01-12-2026", false},
      {"already running", "State", 3, false},
      {"in another's name", "PlayerA", "Gul", false},
      {"under another id", "roomid", "R1", false},
      {"with a ready flag up", "PlayerBReady", "true", false},
      {"a bot's room", "isBotting", 62, false},
      {"without a board", "Board", nullptr, false},
      {"with a result", "Result", "PlayerA", false},
      {"with a key of its own", "Extra", 1, false},
  };
  for (const Case& c : cases) {
    Value room = Room("RN", "Olcay");
    if (*c.key) {
      if (c.value.is_null()) room.erase(c.key);
      else room[c.key] = c.value;
    }
    std::vector<RoomOwnerChange> owners;
    const Verdict v = Write("O", "update", "Main/Rooms/RN", room, &owners);
    EXPECT_EQ(v.allowed, c.allowed) << c.what << " -> " << v.why;
    if (v.allowed) {
      ASSERT_EQ(owners.size(), 1u);
      EXPECT_EQ(owners[0].owner, "O");
    }
  }
}

// Two whole duels in the order the two games write them, every write
// applied: the guest's rights follow the invitation, the answer and the
// reset, and strangers' writes in between are refused.
TEST_F(RoomStateMachine, TwoDuelsInTheOrderTheGamesWriteThem) {
  struct Step {
    const char* what;
    const char* writer;
    const char* op;
    const char* path;  // below Main/Rooms/
    Value value;
    bool allowed;
    const char* phase_after;  // G's phase afterwards ("-": no guest record)
  };
  Value update_room = Reset("Olcay");
  update_room["Board"] = FreshBoard();
  Value created = Room("R", "Olcay");
  const std::vector<Step> steps = {
      {"O creates its room", "O", "update", "R", created, true, "-"},
      {"O's CheckAvailable", "O", "set", "R/State", 5, true, "-"},
      {"O switches invitations on", "O", "set", "R/State", 0, true, "-"},
      {"G creates its room", "G", "update", "RG", Room("RG", "Gul"), true, "-"},
      {"G's room busy", "G", "set", "RG/State", 5, true, "-"},
      {"G invites", "G", "update", "R", Invitation("Gul", "RG"), true, "invited"},
      {"S invites over it", "S", "update", "R", Invitation("Sinan", "RS"), false, "invited"},
      {"S accepts for O", "S", "set", "R/State", 3, false, "invited"},
      {"O accepts", "O", "set", "R/State", 3, true, "playing"},
      {"O's MakeAvailable", "O", "set", "R/State", 5, true, "playing"},
      {"G posts", "G", "update", "R/Board", {{"s1", 10}, {"s2", 20}, {"s3", 0}, {"s4", 5}, {"s5", 15}, {"k0", 40}}, true,
       "playing"},
      {"S overwrites G's half", "S", "update", "R/Board", {{"s1", 0}}, false, "playing"},
      {"O posts", "O", "update", "R/Board", {{"s6", 10}, {"s7", 20}, {"s8", 0}, {"s9", 5}, {"s10", 15}, {"k5", 30}},
       true, "playing"},
      {"G is ready", "G", "update", "R", {{"PlayerBReady", "true"}}, true, "playing"},
      {"O is ready", "O", "update", "R", {{"PlayerAReady", "true"}}, true, "playing"},
      {"O's UpdateRoom", "O", "update", "R", update_room, true, "done"},
      {"G's own room open", "G", "set", "RG/State", 0, true, "done"},
      {"G's late post into the reset room", "G", "update", "R/Board", {{"s1", 50}}, false, "done"},
      {"G invites again", "G", "update", "R", Invitation("Gul", "RG"), true, "invited"},
      {"O accepts", "O", "set", "R/State", 3, true, "playing"},
      {"O's MakeAvailable", "O", "set", "R/State", 5, true, "playing"},
      {"G leaves", "G", "update", "R", {{"PlayerA", "Gul"}, {"State", 6}}, true, "playing"},
      {"G's DuelLeft2", "G", "set", "RG", nullptr, true, "playing"},
      {"O's UpdateRoom after the win by default", "O", "update", "R", update_room, true, "done"},
      {"S invites", "S", "update", "R", Invitation("Sinan", "RS"), true, "invited"},
      {"O declines", "O", "set", "R/State", 2, true, "done"},
      {"O's reset on State 2", "O", "update", "R", Reset("Olcay"), true, "done"},
      {"S replaces the room", "S", "set", "R", Room("R", "Sinan"), false, "done"},
      {"S removes the room", "S", "set", "R", nullptr, false, "done"},
      {"O removes its room", "O", "set", "R", nullptr, true, "-"},
  };
  for (const Step& st : steps) {
    const Verdict v = Write(st.writer, st.op, std::string("Main/Rooms/") + st.path, st.value, nullptr, /*apply=*/true);
    EXPECT_EQ(v.allowed, st.allowed) << st.what << " -> " << v.why;
    const Value g = Guest("R");
    if (std::string(st.phase_after) == "-") {
      EXPECT_TRUE(g.is_null()) << st.what << ": " << g.dump();
    } else {
      EXPECT_EQ(g.value("phase", ""), st.phase_after) << st.what << ": " << g.dump();
    }
  }
  EXPECT_EQ(tree_.Find({"Main", "Rooms", "R"}), nullptr);
  EXPECT_EQ(tree_.Find({kServerRoot, "RoomOwners", "R"}), nullptr);
}

// Where a shared store need not compare what a node's tree held: only where
// the check reads nothing of it. For those, the verdict is the same whatever
// the tree holds there (a slot of a feed over another line, a game record
// over another holder, the clock over a stamp); the others keep the compare.
TEST_F(AccessRules, OnlyChecksThatReadNothingOfTheTreeGoWithoutACompare) {
  const Value sv = db::ServerTimestamp();
  struct Case {
    std::string path;
    const char* uid;
    Value value;
    Value other;  // another value the tree may hold there
    bool reads_tree;
  };
  const std::vector<Case> cases = {
      {"Main/Events/Duels/0", "A", "A 3-1 B", "someone else's line", false},
      {"Main/Events/Duels/4", "A", "", "old", false},
      {"Main/Events/Titles2/s2", "A", "x", "y", false},
      {"Main/Events/Titles2/i2", "A", 3, 14, false},
      {"Main/Events/GameRecords/Holders/7", "A", "ali", "Bob", false},
      {"Main/Events/GameRecords/Records/7", "A", 12, 99, false},
      {"TimeSetter/Time", "", sv, 1798027100000, false},
      // The whole feed checks that no slot goes: it reads the tree.
      {"Main/Events/Duels", "A", {{"0", "a"}, {"1", "b"}}, {{"0", "x"}, {"1", "y"}, {"2", "z"}}, true},
      {"Main/Scores/A/Level", "A", 3, 2, true},
      {"Main/Rooms/RA/State", "A", 5, 0, true},
      {"Main/UserCheck/ali/A", "A", "ali", "x", true},
      {"Main/Dailies/23-12-2026/A", "A", 11, 10, true},
      {"_server/RoomOwners/RA", "", "A", "B", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckReadsTree(db::SplitPath(c.path)), c.reads_tree);
    if (c.reads_tree) continue;
    const Verdict on_empty = Write(c.uid, "set", c.path, c.value);
    Put(c.path, c.other);
    const Verdict on_other = Write(c.uid, "set", c.path, c.value);
    EXPECT_TRUE(on_empty.allowed) << on_empty.why;
    EXPECT_EQ(on_other.allowed, on_empty.allowed) << on_other.why;
    // And a value outside the slot's shape is refused whatever it held.
    EXPECT_FALSE(Write(c.uid, "set", c.path, Value{{"nested", 1}}).allowed);
  }
}

TEST_F(AccessRules, ReadsFollowTheTable) {
  struct ReadCase {
    const char* uid;
    const char* path;
    bool allowed;
    bool needs_sign_in;
  };
  const std::vector<ReadCase> cases = {
      {"", "TimeSetter", true, false},          {"", "TimeSetter/Time", true, false},
      {"", "Main/Settings/Versiyon", true, false}, {"", "Main/Settings", false, true},
      {"A", "Main/Settings", true, false},      {"", "Main/Scores", false, true},
      {"A", "Main/Scores/B", true, false},      {"A", "Main/Rooms", true, false},
      {"A", "Main", false, false},              {"A", "", false, false},
      {"A", "Main/Decks/A", true, false},       {"A", "Main/Decks/A/1-3", true, false},
      {"B", "Main/Decks/A", false, false},      {"B", "Main/Decks/A/1-3/due", false, false},
      {"", "Main/Decks/A", false, true},        {"A", "Main/Decks", false, false},
      {"A", "Main/Dailies", true, false},       {"A", "Main/Events", true, false},
      {"A", "Main/UserCheck/ali", true, false}, {"A", "Main/Scores", true, false},
      {"A", "_server", false, false},           {"A", "Elsewhere", false, false},
  };
  for (const ReadCase& c : cases) {
    const Verdict v = CheckRead(Caller{c.uid, TodayAnywhere(kNow)}, db::SplitPath(c.path));
    EXPECT_EQ(v.allowed, c.allowed) << c.uid << " reads \"" << c.path << "\": " << v.why;
    EXPECT_EQ(v.needs_sign_in, c.needs_sign_in) << c.path;
  }
}

TEST(TodayAnywhere, CoversEveryTimeZone) {
  // At 12:00 UTC it is 00:00 on the 23rd at UTC-12 and 02:00 on the 24th at UTC+14. The 22nd has
  // therefore just ended everywhere.
  EXPECT_EQ(TodayAnywhere(kNow), (std::vector<std::string>{"23-12-2026", "24-12-2026"}));
  // 2026-12-23 03:00 UTC: still the 22nd west of UTC-3.
  EXPECT_EQ(TodayAnywhere(kNow - 9 * 3600 * 1000), (std::vector<std::string>{"22-12-2026", "23-12-2026"}));
  int64_t days = 0;
  ASSERT_TRUE(ParseDayKey("01-03-2024", &days));
  int64_t before = 0;
  ASSERT_TRUE(ParseDayKey("29-02-2024", &before));
  // The parsed values count days, so they can be subtracted over the end of a month. 2024 is a
  // leap year, which puts 29 February directly before 1 March.
  EXPECT_EQ(days - before, 1);
  // 2023 has no 29 February: the date must exist, not merely have the right form.
  EXPECT_FALSE(ParseDayKey("29-02-2023", &days));
  // The day comes first in a key, so the order year, month, day is refused.
  EXPECT_FALSE(ParseDayKey("2024-03-01", &days));
}

}  // namespace
}  // namespace hf::server
