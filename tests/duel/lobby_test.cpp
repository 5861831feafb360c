// The lobby: which rooms the listing shows and which it cleans out of the
// shared table, choosing a row, and a late list read.
#include <gtest/gtest.h>

#include "core/spawn_manager_config.hpp"
#include "platform/database/value.hpp"
#include "older_store.hpp"
#include "room_fixture.hpp"

namespace hf {
namespace {

class LobbyTest : public testing::RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    own = MakeOwnRoom();
    lm->lobbyPanel->SetActive(true);
    lobby->LobbyStart();
  }

  // A room of another player as its game makes it.
  db::Value OpenRoom(const std::string& name, int32_t state = 0, const std::string& day = "01-03-2024") {
    return db::Value{{"roomid", "x"},        {"PlayerA", name}, {"picA", 2},      {"lvlA", 20},
                     {"PlayerAReady", "false"}, {"State", state}, {"isBotting", 0}, {"tarih", day}};
  }

  // Lists and draws as the lobby does on a change: the read, and the drawing
  // 0.5 s later.
  void Refresh() {
    lobby->RefreshList();
    Run(0.6);
  }

  std::vector<std::string> ShownNames() {
    std::vector<std::string> names;
    for (int i = 0;; ++i) {
      engine::GameObject* row = engine->Find("RoomRow[" + std::to_string(i) + "]");
      if (!row) break;
      names.push_back(GetText(ObjRef(row->Find("username"))));
    }
    return names;
  }

  std::string own;
};

TEST_F(LobbyTest, ListingShowsOpenRoomsAmongTheFirstNineAndCountsTheOwn) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, db::Value>> rooms;
    std::vector<std::string> shown;
    int t2;
  };
  auto many = [this](const std::string& prefix) {
    std::vector<std::pair<std::string, db::Value>> rooms;
    for (int i = 1; i <= 12; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      rooms.emplace_back(prefix + n, OpenRoom("P" + n));
    }
    return rooms;
  };
  const std::vector<std::string> firstNine{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09"};
  const std::vector<std::string> firstEight(firstNine.begin(), firstNine.end() - 1);
  const Case cases[] = {
      {"only the own room", {}, {}, 1},
      // Keys before the own room's: nine shown, the own one is the
      // thirteenth. The lobby reads the first ten open rooms only, so it
      // counts ten.
      {"twelve before the own room", many("-0r"), firstNine, 10},
      // Keys after it: the own room is one of the first nine.
      {"twelve after the own room", many("r"), firstEight, 10},
      {"other States are never shown nor counted",
       {{"s1", OpenRoom("One", 1)},
        {"s2", OpenRoom("Two", 2)},
        {"s3", OpenRoom("Three", 3)},
        {"s4", OpenRoom("Open")},
        {"s5", OpenRoom("Five", 5)},
        {"s6", OpenRoom("Six", 6)}},
       {"Open"},
       2},
      {"another player with the own name is not shown", {{"same", OpenRoom("Ali")}}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Main/Rooms", db::Value());
    Write(RoomPath(own), OpenRoom("Ali"));
    for (const auto& [key, value] : c.rooms) Write(RoomPath(key), value);
    Refresh();
    EXPECT_EQ(ShownNames(), c.shown);
    EXPECT_EQ(lobby->t2, c.t2);
  }
}

TEST_F(LobbyTest, ListingCleansOutOldAndBrokenRoomsAndPassesOverUnreadableOnes) {
  db::Value noBot = OpenRoom("NoBot");
  noBot.erase("isBotting");
  db::Value noName = OpenRoom("NoName");
  noName.erase("PlayerA");
  db::Value noDay = OpenRoom("NoDay");
  noDay.erase("tarih");
  db::Value textLevel = OpenRoom("TextLevel");
  textLevel["lvlA"] = "twenty";
  struct Case {
    std::string key;
    db::Value room;
    bool kept;
  };
  const Case cases[] = {
      {"a-yesterday", OpenRoom("Old", 0, "29-02-2024"), false},
      {"b-nobot", noBot, false},
      {"c-noname", noName, false},
      {"d-noday", noDay, false},
      {"e-textlevel", textLevel, true},
      {"f-fine", OpenRoom("Fine"), true},
  };
  for (const Case& c : cases) Write(RoomPath(c.key), c.room);
  Refresh();
  for (const Case& c : cases) EXPECT_EQ(Read(RoomPath(c.key)).is_null(), !c.kept) << c.key;
  // A room that cannot be read does not hide the ones after it.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Fine"}));
  const auto list = room->RoomListCopy();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], Room("f-fine", "Fine", 20, 2, 0, 0));
}

TEST_F(LobbyTest, AFailedReadDrawsAnEmptyList) {
  Write(RoomPath("r1"), OpenRoom("Veli"));
  Refresh();
  ASSERT_EQ(ShownNames().size(), 1u);
  database->FailNext("Main/Rooms", db::Operation::Read);
  Refresh();
  EXPECT_TRUE(ShownNames().empty());
  EXPECT_EQ(lobby->t2, 0);
}

TEST_F(LobbyTest, ALateReadIsNotDrawnAndTheNextRefreshStartsAfresh) {
  Write(RoomPath("r1"), OpenRoom("Veli"));
  database->HoldCompletions(true);
  Refresh();
  EXPECT_TRUE(ShownNames().empty());
  // The read completes after its drawing: the rows stay as drawn.
  database->ReleaseHeld();
  database->HoldCompletions(false);
  database->Settle();
  Frames(2);
  EXPECT_TRUE(ShownNames().empty());
  Refresh();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Veli"}));
}

TEST_F(LobbyTest, EveryChangeUnderTheRoomsRedrawsTheListWhileTheLobbyIsShown) {
  Run(0.6);  // the lobby listener attaches 0.5 s after the panel is shown
  Write(RoomPath("r1"), OpenRoom("Veli"));
  Run(0.6);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Veli"}));
  Update(RoomPath("r1"), db::Value{{"State", 5}});
  Run(0.6);
  EXPECT_TRUE(ShownNames().empty());
  EXPECT_EQ(lobby->t2, 1);
  // Hidden, the lobby stops listening and drawing.
  lm->lobbyPanel->SetActive(false);
  Frames(1);
  Update(RoomPath("r1"), db::Value{{"State", 0}});
  Run(1.0);
  EXPECT_EQ(lobby->t2, 1);
  // Shown again, it listens again and draws the table as it is.
  lm->lobbyPanel->SetActive(true);
  Run(0.6);
  Run(0.6);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Veli"}));
  EXPECT_EQ(lobby->t2, 2);
}

TEST_F(LobbyTest, ChoosingARowWithoutHeartsOpensTheHeartPanelOnly) {
  Write(RoomPath("r1"), OpenRoom("Veli"));
  Refresh();
  // A duel takes two hearts: with one as with none it is not started.
  for (int32_t hearts : {0, 1}) {
    SCOPED_TRACE(hearts);
    lm->HakPanel->SetActive(false);
    user->hak = hearts;
    room->roomId = own;
    ASSERT_TRUE(engine->Find("RoomRow[0]"));
    engine->Find("RoomRow[0]")->GetComponent<RoomRow>()->invite();
    database->Settle();
    EXPECT_TRUE(Shown(lm->HakPanel));
    EXPECT_EQ(room->roomId, own);
    EXPECT_EQ(room->playerId, "PlayerA");
    EXPECT_FALSE(Shown(lobby->invitePanel));
    EXPECT_EQ(Read(RoomPath("r1"))["State"], 0);
    EXPECT_EQ(user->hak, hearts);
  }
}

TEST_F(LobbyTest, ChoosingARowInvitesItsRoom) {
  db::Value veli = OpenRoom("Veli");
  veli["picA"] = 6;
  veli["lvlA"] = 44;
  Write(RoomPath("r1"), veli);
  Refresh();
  engine::GameObject* row = engine->Find("RoomRow[0]");
  ASSERT_TRUE(row);
  EXPECT_EQ(GetText(ObjRef(row->Find("joinText"))), "Level 44");
  row->GetComponent<engine::Button>()->Press();
  database->Settle();
  Frames(1);
  EXPECT_EQ(room->roomId, "r1");
  EXPECT_EQ(room->_otherUserId, "r1");
  EXPECT_EQ(room->playerId, "PlayerB");
  EXPECT_EQ(room->_otherUsername, "Veli");
  EXPECT_EQ(room->_otherUserPic, 6);
  EXPECT_EQ(room->_otherLevel, 44);
  EXPECT_FALSE(dbm->isBottingBool);
  // The invitation, written as the other room's record expects it.
  const db::Value invited = Read(RoomPath("r1"));
  EXPECT_EQ(invited["State"], 1);
  EXPECT_EQ(invited["roomid"], own);
  EXPECT_EQ(invited["PlayerA"], "Ali");
  EXPECT_EQ(invited["picA"], 7);
  EXPECT_EQ(invited["lvlA"], 10);
  EXPECT_EQ(invited["isBotting"], 0);
  EXPECT_EQ(invited["tarih"], "01-03-2024");  // keys it does not name stay
  EXPECT_EQ(Read(RoomPath(own))["State"], 5);
  // The outgoing panel waits.
  EXPECT_TRUE(Shown(lobby->invitePanel));
  EXPECT_TRUE(Shown(lobby->main));
  EXPECT_FALSE(Shown(lobby->kabul));
  EXPECT_FALSE(Shown(lobby->ret));
  EXPECT_EQ(GetText(lobby->maint1), "Veli");
  EXPECT_EQ(GetText(lobby->levelT), "Level 44");
  EXPECT_EQ(GetText(lobby->t3), "Düello daveti gönderildi,\noyuncunun yanıtı bekleniyor...");
  EXPECT_EQ(lobby->inviteIcon->GetComponent<engine::Image>()->sprite, SpawnManagerConfig::Default().Avatar(6));
}

// Inviting takes rooms out of the open count: the inviter's own room goes
// busy and the invited one is taken. A lobby left with at most one open room
// gets bots while the answer is awaited, and the inviter must still play
// the other slot, whether its own room took invitations or not.
TEST_F(LobbyTest, BotsJoiningWhileAnInvitationIsPendingKeepTheInvitersSlot) {
  struct Case {
    bool invitationsOn;
    std::vector<std::string> others;  // open rooms of other players; the first is invited
  } cases[] = {{true, {"Veli"}}, {false, {"Veli", "Zeki"}}};
  auto bots = [this] {
    const db::Value rooms = Read("Main/Rooms");
    size_t n = 0;
    for (const auto& [key, r] : rooms.items())
      if (r.value("isBotting", 0) > 0) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invitationsOn ? "invitations on" : "invitations off");
    lm->lobbyPanel->SetActive(false);
    Write("Main/Rooms", db::Value());
    own = MakeOwnRoom();
    lm->SetStatus(c.invitationsOn);
    for (size_t i = 0; i < c.others.size(); ++i) Write(RoomPath("r" + std::to_string(i + 1)), OpenRoom(c.others[i]));
    lm->lobbyPanel->SetActive(true);
    lobby->LobbyStart();
    Run(0.6);  // the lobby listener attaches 0.5 s after the panel is shown
    Run(1.1);
    ASSERT_EQ(ShownNames(), c.others);
    ASSERT_EQ(lobby->t2, 2);
    ASSERT_EQ(bots(), 0u) << "two open rooms: no bots yet";
    engine->Find("RoomRow[0]")->GetComponent<engine::Button>()->Press();
    database->Settle();
    Frames(1);
    ASSERT_EQ(room->playerId, "PlayerB");
    // The invitation changes the table: the list is drawn again and bots
    // are added a second later, long before the 10 s give-up.
    Run(2.0);
    ASSERT_GE(bots(), 1u);
    EXPECT_EQ(room->playerId, "PlayerB");
    EXPECT_EQ(room->roomId, "r1");
    // Given up on, the invitation no longer holds the slot: a later bot
    // room hands the player the owner's slot again.
    Run(9.0);
    EXPECT_FALSE(dbm->IsInvoking("CancelInvite"));
    dbm->CreateRoomBot("", "", 0, 0);
    EXPECT_EQ(room->playerId, "PlayerA");
  }
}

TEST_F(LobbyTest, TheOwnRoomFollowsARenameAndANewPicture) {
  user->username = "Ayla";
  user->profilePic = 12;
  dbm->UpdateRoomName();
  dbm->UpdateRoompic();
  const db::Value rec = Read(RoomPath(own));
  EXPECT_EQ(rec["PlayerA"], "Ayla");
  EXPECT_EQ(rec["picA"], 12);
}

TEST_F(LobbyTest, ClearRoomRemovesOnlyOpenBotRooms) {
  db::Value bot = OpenRoom("Bot");
  bot["isBotting"] = 63;
  db::Value busyBot = bot;
  busyBot["State"] = 1;
  Write(RoomPath("bot1"), bot);
  Write(RoomPath("bot2"), busyBot);
  Write(RoomPath("p1"), OpenRoom("Veli"));
  dbm->ClearRoom();
  database->Settle();
  EXPECT_TRUE(Read(RoomPath("bot1")).is_null());
  EXPECT_FALSE(Read(RoomPath("bot2")).is_null());
  EXPECT_FALSE(Read(RoomPath("p1")).is_null());
  EXPECT_FALSE(Read(RoomPath(own)).is_null());
}

// The same lobby, once on the store the game ships with and once against a
// server that predates selections by value (its whole ordered table cut down
// on the game's side): a player sees the same.
enum class Store { Current, Older };
void PrintTo(Store s, std::ostream* os) { *os << (s == Store::Current ? "current store" : "older server"); }
std::string StoreName(const ::testing::TestParamInfo<Store>& p) {
  return p.param == Store::Current ? "CurrentStore" : "OlderServer";
}

class LobbySelectionTest : public LobbyTest, public ::testing::WithParamInterface<Store> {
 protected:
  void BeforeStart() override {
    if (GetParam() != Store::Older) return;
    older = std::make_unique<testing::OlderStore>(*database);
    services().database = older.get();
  }
  void TearDown() override {
    LobbyTest::TearDown();
    older.reset();
  }
  // The listener attaches 0.5 s after the panel is shown; a report is drawn
  // 0.5 s after it.
  void Listened() {
    Run(0.6);
    Run(0.6);
  }
  void ExpectTheSelectionWasUsed() {
    if (older) {
      EXPECT_GT(older->QueriesSeen(), 0u);
    }
  }
  std::unique_ptr<testing::OlderStore> older;
};

// Thirty rooms, twelve of them open: the first open ones in key order are
// shown (the own room, first in key order, counted among the nine), and the
// list follows a room that another game takes.
TEST_P(LobbySelectionTest, ThirtyRoomsTwelveOpenShowTheFirstOpenOnesAndFollowATakenOne) {
  const int busy[] = {1, 2, 3, 5, 6};
  std::vector<std::string> open;
  for (int i = 1; i <= 30; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    const bool isOpen = i % 5 != 0 && open.size() < 12 && i % 2 == 0;
    Write(RoomPath("r" + n), OpenRoom("P" + n, isOpen ? 0 : busy[i % 5]));
    if (isOpen) open.push_back("P" + n);
  }
  ASSERT_EQ(open.size(), 12u);
  Listened();
  EXPECT_EQ(ShownNames(), std::vector<std::string>(open.begin(), open.begin() + 8));
  EXPECT_EQ(lobby->t2, 10);
  const auto read = room->RoomListCopy();
  ASSERT_EQ(read.size(), 10u) << "the own room and the next nine open ones";
  EXPECT_EQ(read[0].roomId, own);
  for (const Room& r : read) EXPECT_EQ(r.state, 0) << r.roomId;

  // Another game invites the second shown room's owner: it leaves the list
  // and the ninth open room of another player comes in.
  Update(RoomPath("r" + open[1].substr(1)), OpenRoom("Zeki", 1));
  Listened();
  std::vector<std::string> now(open.begin(), open.begin() + 9);
  now.erase(now.begin() + 1);
  EXPECT_EQ(ShownNames(), now);
  EXPECT_EQ(lobby->t2, 10);
  ExpectTheSelectionWasUsed();
}

// Rooms that another client wrote with a State that is not the number 0, or
// without one, are never listed and never hide the open rooms; they are
// kept, since only malformed or out-of-date records are anybody's to remove.
TEST_P(LobbySelectionTest, AStateOfAnotherTypeOrNoneIsNotListedAndHidesNothing) {
  struct Case {
    std::string key;
    db::Value state;  // null: no State
    bool shown;
  };
  const Case cases[] = {
      {"a", "0", false},   {"b", nullptr, false}, {"c", 0.5, false},         {"d", true, false},
      {"e", db::Value{{"x", 0}}, false}, {"f", -0.0, true},  {"g", 0, true},   {"h", 0.0, true},
  };
  for (const Case& c : cases) {
    db::Value r = OpenRoom("Room " + c.key);
    if (c.state.is_null()) {
      r.erase("State");
    } else {
      r["State"] = c.state;
    }
    Write(RoomPath("x" + c.key), r);
  }
  Listened();
  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (c.shown) expected.push_back("Room " + c.key);
  EXPECT_EQ(ShownNames(), expected);
  EXPECT_EQ(lobby->t2, 1 + static_cast<int>(expected.size()));
  for (const Case& c : cases) EXPECT_FALSE(Read(RoomPath("x" + c.key)).is_null()) << c.key;
  ExpectTheSelectionWasUsed();
}

// Open rooms of today that cannot be listed (a level that is no number) are
// passed over and kept, and however many come first, they hide no room
// behind them: the lobby reads as many more.
TEST_P(LobbySelectionTest, OpenRoomsThatCannotBeListedHideNoRoomBehindThem) {
  for (int i = 0; i < 12; ++i) {
    db::Value r = OpenRoom("Broken");
    r["lvlA"] = "twenty";
    Write(RoomPath("a" + std::to_string(10 + i)), r);
  }
  for (const char* name : {"b1", "b2", "b3"}) Write(RoomPath(name), OpenRoom(name));
  Listened();
  Listened();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"b1", "b2", "b3"}));
  EXPECT_EQ(lobby->t2, 4);
  EXPECT_FALSE(Read(RoomPath("a10")).is_null()) << "kept for its owner";
  // Mended, they are listed in their place, and the lobby reads ten again.
  for (int i = 0; i < 12; ++i) Update(RoomPath("a" + std::to_string(10 + i)), db::Value{{"lvlA", 20}});
  Update(RoomPath("a10"), db::Value{{"PlayerA", "First"}});
  Listened();
  Listened();
  ASSERT_EQ(ShownNames().size(), 8u);
  EXPECT_EQ(ShownNames()[0], "First");
  EXPECT_EQ(lobby->t2, 10);
  ExpectTheSelectionWasUsed();
}

// A huge table: the lobby reads the ten open rooms it needs, and a change to
// a room it does not list draws nothing again.
TEST_P(LobbySelectionTest, AHugeTableIsNotReadAndChangesOutsideTheListDrawNothing) {
  db::Value rooms = db::Value::object();
  for (int i = 0; i < 20000; ++i) rooms["b" + std::to_string(100000 + i)] = OpenRoom("Busy", 5);
  for (int i = 0; i < 3; ++i) rooms["z" + std::to_string(i)] = OpenRoom("Open" + std::to_string(i));
  rooms[own] = Read(RoomPath(own));
  Write("Main/Rooms", rooms);
  Listened();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Open0", "Open1", "Open2"}));
  EXPECT_EQ(room->RoomListCopy().size(), 4u);
  const int drawn = lobby->drawings;
  Update(RoomPath("b100007"), db::Value{{"State", 6}});
  Update(RoomPath("b100008/Board"), db::Value{{"s1", 3}});
  Listened();
  EXPECT_EQ(lobby->drawings, drawn) << "nothing the lobby lists changed";
  Update(RoomPath("b100009"), db::Value{{"State", 0}, {"PlayerA", "Now"}});
  Listened();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Now", "Open0", "Open1", "Open2"}));
  ExpectTheSelectionWasUsed();
}

// The clean-up of the shared table, through the lobby screen: the first
// visit removes every malformed and out-of-date room in any State, as a
// listing of the whole table did; later visits of the same run clean what
// they list.
TEST_P(LobbySelectionTest, TheFirstVisitCleansTheWholeTableAndLaterOnesWhatTheyList) {
  auto without = [this](const char* key, db::Value r) {
    r.erase(key);
    return r;
  };
  const std::string yesterday = "29-02-2024";
  db::Value bot = OpenRoom("Bot");
  bot["isBotting"] = 63;
  db::Value textLevel = OpenRoom("TextLevel");
  textLevel["lvlA"] = "twenty";
  struct Case {
    std::string key;
    db::Value room;
    bool kept;
  };
  const Case cases[] = {
      {"a-old-open", OpenRoom("OldOpen", 0, yesterday), false},
      {"b-old-busy", OpenRoom("OldBusy", 5, yesterday), false},
      {"c-old-invited", OpenRoom("OldInvited", 1, yesterday), false},
      {"d-nobot-playing", without("isBotting", OpenRoom("NoBot", 3)), false},
      {"e-noname-open", without("PlayerA", OpenRoom("NoName")), false},
      {"f-noday-left", without("tarih", OpenRoom("NoDay", 6)), false},
      {"g-nostate-old", without("State", OpenRoom("NoState", 0, yesterday)), false},
      {"h-textlevel", textLevel, true},
      {"i-fresh-busy", OpenRoom("FreshBusy", 5), true},
      {"j-fresh", OpenRoom("Fine"), true},
      {"k-bot", bot, true},
  };
  for (const Case& c : cases) Write(RoomPath(c.key), c.room);
  Listened();
  for (const Case& c : cases) EXPECT_EQ(Read(RoomPath(c.key)).is_null(), !c.kept) << c.key;
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Fine", "Bot"}));

  // Another visit in the same run: an open room of yesterday is listed and
  // so removed; a busy one waits for the next run's first visit.
  Write(RoomPath("l-old-busy"), OpenRoom("OldBusy2", 5, yesterday));
  Write(RoomPath("m-old-open"), OpenRoom("OldOpen2", 0, yesterday));
  lm->lobbyPanel->SetActive(false);
  Frames(1);
  lm->lobbyPanel->SetActive(true);
  Listened();
  EXPECT_TRUE(Read(RoomPath("m-old-open")).is_null());
  EXPECT_FALSE(Read(RoomPath("l-old-busy")).is_null());
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Fine", "Bot"}));
  ExpectTheSelectionWasUsed();
}

// A clean-up read that fails is made again at the next visit: the run's
// clean-up is done only once it has read the table.
TEST_P(LobbySelectionTest, AFailedCleanUpIsMadeAgainAtTheNextVisit) {
  Write(RoomPath("old-busy"), OpenRoom("OldBusy", 5, "29-02-2024"));
  Write(RoomPath("fresh"), OpenRoom("Fine"));
  database->FailNext("Main/Rooms", db::Operation::Read);
  Listened();
  EXPECT_FALSE(Read(RoomPath("old-busy")).is_null()) << "the table could not be read";
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Fine"})) << "the listing did not wait for it";
  lm->lobbyPanel->SetActive(false);
  Frames(1);
  lm->lobbyPanel->SetActive(true);
  Listened();
  EXPECT_TRUE(Read(RoomPath("old-busy")).is_null());
  EXPECT_FALSE(Read(RoomPath("fresh")).is_null());
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Fine"}));
}

INSTANTIATE_TEST_SUITE_P(BothStores, LobbySelectionTest, ::testing::Values(Store::Current, Store::Older), StoreName);

}  // namespace
}  // namespace hf
