// The lobby: which rooms the listing shows and which it cleans out of the
// shared table, choosing a row, and a late list read.
#include <gtest/gtest.h>

#include "core/spawn_manager_config.hpp"
#include "platform/database/value.hpp"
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
      // Keys before the own room's: nine shown, the own one is the thirteenth.
      {"twelve before the own room", many("-0r"), firstNine, 13},
      // Keys after it: the own room is one of the first nine.
      {"twelve after the own room", many("r"), firstEight, 13},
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

}  // namespace
}  // namespace hf
