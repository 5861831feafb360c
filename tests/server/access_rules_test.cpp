// The access rules, one table of cases: every row of the rules has cases
// that it lets through and cases that it refuses.
#include "server/access_rules.hpp"

#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"

#include <gtest/gtest.h>

#include <map>

namespace hf::server {
namespace {

using db::Value;

// 2026-12-23 12:00 UTC: "23-12-2026" everywhere but east of UTC+12.
constexpr int64_t kNow = 1798027200000;

// A whole room as its creator writes it, with all ten board squares. The default day is the day of
// kNow, so the room counts as fresh; an earlier day such as "01-12-2026" makes it stale.
Value Room(const std::string& id, const std::string& player, const std::string& day = "23-12-2026") {
  return {{"roomid", id},
          {"PlayerA", player},
          {"Board", {{"s1", 1}, {"s2", 2}, {"s3", 3}, {"s4", 4}, {"s5", 5}, {"s6", 6}, {"s7", 7}, {"s8", 8}, {"s9", 9}, {"s10", 10}}},
          {"PlayerAReady", "false"},
          {"PlayerBReady", "false"},
          {"picA", 1},
          {"lvlA", 12},
          {"State", 0},
          {"isBotting", 0},
          {"tarih", day}};
}

// Judges single writes against a small seeded tree. Write() asks the rules for a verdict and does
// not put the parts into tree_, so the cases do not build on each other and may stand in any
// order.
class AccessRules : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("Main/Scores/A", {{"Name", "A"}, {"hak", 5}});
    Put("Main/Scores/B", {{"Name", "B"}, {"DuelPuan", 3}});
    Put("Main/UserCheck/ali", {{"A", "ali"}});
    // A name entry comes in two forms: an object keyed by the account, as for ali, or a plain
    // text, as for bob. The name index cases need both.
    Put("Main/UserCheck/bob", "Bob");
    Put("Main/Dailies/23-12-2026/A", 10);
    // Thirteen days before kNow, so any player may remove this table. The one of 20-12-2026 is
    // three days old and its removal is refused; the limit lies between the two.
    Put("Main/Dailies/10-12-2026/B", 3);
    Put("Main/Dailies/20-12-2026/B", 1);
    Put("Main/Rooms/RA", Room("RA", "A"));
    Put("Main/Rooms/RB", Room("RB", "B"));
    Put("Main/Rooms/OLD", Room("OLD", "B", "01-12-2026"));
    // Has none of a room's keys, so it is malformed, and A may remove it although B owns it.
    Put("Main/Rooms/BAD", {{"junk", 1}});
    // Owners are kept beside the tree, not read from PlayerA in the room, since other players may
    // write keys such as PlayerA into it.
    owners_ = {{"RA", "A"}, {"RB", "B"}, {"OLD", "B"}, {"BAD", "B"}};
    Put("Main/Events/Titles2", {{"s0", "x"}, {"i0", 1}});
    Put("Main/Events/Duels", {{"0", "line"}});
  }

  // Stores the value directly, without asking the rules, so the seed can hold states that the
  // rules would refuse, such as the room BAD.
  void Put(const std::string& path, Value v) { tree_.Exchange(db::SplitPath(path), db::Normalized(std::move(v))); }

  // Prepares the operation into parts and returns the rules' verdict on them. Any op but "update"
  // is taken as a set. Pass `owners` to see which room owners the write would change.
  Verdict Write(const std::string& uid, const std::string& op, const std::string& path, Value value,
                std::vector<RoomOwnerChange>* owners = nullptr) {
    std::vector<db::WritePart> parts;
    const std::string error =
        op == "update" ? db::PrepareUpdate(path, std::move(value), &parts) : db::PrepareSet(path, std::move(value), &parts);
    EXPECT_EQ(error, "") << path;
    // One flag for each part, in the same order. It has to be taken before the timestamp is
    // resolved: afterwards the placeholder is a plain number, and the permitted clock write could
    // not be told from the refused write of 5.
    std::vector<bool> placeholder;
    for (auto& p : parts) {
      placeholder.push_back(db::IsServerTimestamp(p.value));
      db::ResolveTimestamps(p.value, kNow);
    }
    std::vector<RoomOwnerChange> ignored;
    // The count comes first because operator[] alone would add an empty entry for every unknown
    // room. A room without an owner gives an empty text.
    const WriteContext context{tree_, [this](const std::string& id) { return owners_.count(id) ? owners_[id] : ""; },
                               bots_};
    // The caller's days come from the same kNow that resolved the timestamps, so the verdicts do
    // not depend on the day the test runs.
    return CheckWrite(Caller{uid, TodayAnywhere(kNow)}, parts, placeholder, context, owners ? owners : &ignored);
  }

  db::detail::Tree tree_;
  std::map<std::string, std::string> owners_;
  // The bot room in the write table has this name as its key, its roomid and its PlayerA.
  std::set<std::string> bots_ = {"AhmetYilmaz"};
};

// One write and its expected verdict. The row is only a label for failure messages; nothing is
// looked up by it.
struct WriteCase {
  const char* row;
  // Empty for a caller who has not signed in.
  const char* uid;
  const char* op;  // "set" or "update"
  const char* path;
  Value value;
  bool allowed;
};

TEST_F(AccessRules, WritesFollowTheTable) {
  const Value sv = db::ServerTimestamp();
  // What B writes into A's room RA to invite A: the keys name B and B's own room RB. So few keys
  // pass only because RA exists; an update with just a roomid at RN, where there is no room, is
  // refused.
  const Value invite = {{"roomid", "RB"}, {"PlayerA", "B"}, {"picA", 2}, {"lvlA", 30}, {"State", 1}, {"PlayerAReady", "false"}};
  Value bot = Room("AhmetYilmaz", "AhmetYilmaz");
  // A bot room does without these three keys. The second copy below gets only a Board back, which
  // is enough for a refusal.
  for (const char* k : {"Board", "PlayerAReady", "PlayerBReady"}) bot.erase(k);
  bot["isBotting"] = 62;
  Value bot_with_board = bot;
  bot_with_board["Board"] = {{"s1", 1}};
  // Cases in pairs differ in one thing, so that a failure points to the rule. B may set A's
  // DuelSeri to 0 but not to 2, and not for the missing record Z. An update is judged as a whole:
  // A's own hak together with B's is refused. In the duel feed, key 1 passes and key 7 does not,
  // and a line of 201 characters is too long.
  const std::vector<WriteCase> cases = {
      {"server clock", "", "set", "TimeSetter/Time", sv, true},
      {"server clock", "", "update", "TimeSetter", {{"Time", sv}}, true},
      {"server clock", "A", "set", "TimeSetter/Time", 5, false},
      {"server clock node", "A", "set", "TimeSetter/Other", 1, false},
      {"published version", "A", "set", "Main/Settings/Versiyon", "9", false},
      {"settings", "A", "set", "Main/Settings/Reklam", 1, false},
      {"player record", "A", "set", "Main/Scores/A/hak", 4, true},
      {"player record", "A", "set", "Main/Scores/A", {{"Name", "A2"}}, true},
      {"player record", "B", "set", "Main/Scores/A/hak", 4, false},
      {"player record", "", "set", "Main/Scores/A/hak", 4, false},
      {"player record", "A", "update", "Main/Scores", {{"A/hak", 1}, {"B/hak", 1}}, false},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/DuelSeri", 0, true},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/DuelSayısı", 0, true},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/DuelSeri", 2, false},
      {"player record: duel key of another", "A", "set", "Main/Scores/B/DuelPuan", 0, false},
      {"player record: duel key of another", "B", "set", "Main/Scores/Z/DuelSeri", 0, false},
      {"player record: duel key of another", "B", "set", "Main/Scores/A/hak", 0, false},
      {"review deck", "A", "update", "Main/Decks/A", {{"1-3", {{"kelime", "bird"}, {"due", 20821}}}}, true},
      {"review deck", "A", "set", "Main/Decks/A/1-3/due", 20830, true},
      {"review deck", "B", "set", "Main/Decks/A/1-3/due", 20830, false},
      {"review deck", "", "update", "Main/Decks/A", {{"1-3", {{"kelime", "bird"}}}}, false},
      {"review deck", "A", "set", "Main/Decks", {{"A", {{"1-3", {{"kelime", "bird"}}}}}}, false},
      {"name index entry", "A", "set", "Main/UserCheck/New Name/A", "New Name", true},
      {"name index entry", "A", "set", "Main/UserCheck/x/B", "x", false},
      {"name index entry", "A", "set", "Main/UserCheck/x/A", 5, false},
      {"name index name", "A", "set", "Main/UserCheck/carol", "Carol", true},
      {"name index name", "A", "set", "Main/UserCheck/bob", "Bob", true},
      {"name index name", "A", "set", "Main/UserCheck/bob", "Other", false},
      {"name index name", "B", "set", "Main/UserCheck/ali", nullptr, false},
      {"name index name", "A", "set", "Main/UserCheck/ali", nullptr, true},
      {"name index name", "B", "set", "Main/UserCheck/ali", {{"B", "ali"}}, false},
      {"day entry", "A", "set", "Main/Dailies/23-12-2026/A", 12, true},
      {"day entry", "A", "set", "Main/Dailies/23-12-2026/B", 12, false},
      {"day table", "A", "set", "Main/Dailies/10-12-2026", nullptr, true},
      {"day table", "A", "set", "Main/Dailies/not-a-day", nullptr, true},
      {"day table", "A", "set", "Main/Dailies/20-12-2026", nullptr, false},
      {"day table", "A", "set", "Main/Dailies/10-12-2026", {{"A", 1}}, false},
      {"room: created", "A", "update", "Main/Rooms/RN", Room("RN", "A"), true},
      {"room: created", "A", "update", "Main/Rooms/RN", {{"roomid", "RN"}}, false},
      {"room: keys of an invitation", "B", "update", "Main/Rooms/RA", invite, true},
      {"room: a board result", "B", "update", "Main/Rooms/RA/Board", {{"s1", 40}, {"k0", 12}}, true},
      {"room: a ready flag", "B", "set", "Main/Rooms/RA/PlayerBReady", "true", true},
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
      {"title feed", "A", "update", "Main/Events/Titles2", {{"s0", "Usta"}, {"i0", 2}, {"s4", "x"}}, true},
      {"title feed", "A", "set", "Main/Events/Titles2", nullptr, false},
      {"title feed", "A", "set", "Main/Events/Titles2/s1", 5, false},
      {"duel feed", "A", "set", "Main/Events/Duels/1", "line", true},
      {"duel feed", "A", "set", "Main/Events/Duels/0", std::string(201, 'x'), false},
      {"duel feed", "A", "set", "Main/Events/Duels/7", "x", false},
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
    // EXPECT, not ASSERT, so that one run shows every row that differs, with the reason the rules
    // gave.
    EXPECT_EQ(v.allowed, c.allowed) << c.row << ": " << c.uid << " " << c.op << " " << c.path << " " << c.value.dump()
                                    << " -> " << v.why;
    // A refusal must also say why.
    if (!v.allowed) {
      EXPECT_FALSE(v.why.empty()) << c.row;
    }
  }
}

// Follows the owner changes that a permitted write reports. Nothing is applied between the steps:
// RA, removed in the second, is still in the tree for the last.
TEST_F(AccessRules, RoomOwnersAreRecordedAsRoomsComeAndGo) {
  std::vector<RoomOwnerChange> owners;
  ASSERT_TRUE(Write("A", "update", "Main/Rooms/RN", Room("RN", "A"), &owners).allowed);
  // ASSERT, because the next lines index the first entry, which must not be touched in an empty
  // list.
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].room, "RN");
  EXPECT_EQ(owners[0].owner, "A");
  owners.clear();
  ASSERT_TRUE(Write("A", "set", "Main/Rooms/RA", nullptr, &owners).allowed);
  ASSERT_EQ(owners.size(), 1u);
  // An empty owner means that the room is gone and its ownership ends.
  EXPECT_EQ(owners[0].owner, "");
  // Another account's stale room, replaced: the room is now the writer's.
  owners.clear();
  // Permitted only because the room's day, 01-12-2026, is 22 days before kNow. The same reset of
  // the fresh room RA by B is refused in the table above.
  ASSERT_TRUE(Write("A", "set", "Main/Rooms/OLD", Room("OLD", "A"), &owners).allowed);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].owner, "A");
  // Keys written into a room do not change its owner.
  owners.clear();
  ASSERT_TRUE(Write("B", "set", "Main/Rooms/RA/State", 1, &owners).allowed);
  EXPECT_TRUE(owners.empty());
}

TEST_F(AccessRules, ReadsFollowTheTable) {
  struct ReadCase {
    const char* uid;
    const char* path;
    bool allowed;
    // Tells a refusal that signing in would lift from one that stays: Main/Settings asks a
    // stranger to sign in, while _server is closed to a signed-in player too.
    bool needs_sign_in;
  };
  // A child can be more open than its parent: Versiyon is readable by anyone, Main/Settings only
  // after signing in. At the top it is the reverse of what one may expect: all of Main is
  // readable, but the root is not, as it also holds _server.
  const std::vector<ReadCase> cases = {
      {"", "TimeSetter", true, false},          {"", "TimeSetter/Time", true, false},
      {"", "Main/Settings/Versiyon", true, false}, {"", "Main/Settings", false, true},
      {"A", "Main/Settings", true, false},      {"", "Main/Scores", false, true},
      {"A", "Main/Scores/B", true, false},      {"A", "Main/Rooms", true, false},
      {"A", "Main", true, false},               {"A", "", false, false},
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
