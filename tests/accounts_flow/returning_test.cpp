// A returning player of level 10 or more: the start's menu, the profile
// component it shows, recomputes the title and opens the duel room.
#include "accounts_fixture.hpp"
#include "core/screen.hpp"

namespace hf {
namespace {

class ReturningTest : public testing::AccountsFixture {
 protected:
  // A first run whose player reached `level` with invitations on; the game
  // then quits and starts again on the same folder.
  void ComeBackAt(int32_t level) {
    Start();
    name = user->username;
    user->level = level;
    dbm->SendLevel("Level", level);
    user->hak = 5;
    dbm->HakGonder();
    lm->isDuelInviteOn = true;
    lm->SaveLogin();
    Restart();
  }

  // The rooms whose owner is this player.
  std::vector<db::Value> OwnRooms() {
    std::vector<db::Value> own;
    const db::Value rooms = Read("Main/Rooms");
    if (!rooms.is_object()) return own;
    for (const auto& [key, r] : rooms.items())
      if (r.is_object() && r.contains("PlayerA") && r["PlayerA"] == name) own.push_back(r);
    return own;
  }

  std::string name;
};

TEST_F(ReturningTest, AReturningPlayerOfLevelThirtyFiveHasAnOpenRoomWithinSeconds) {
  ComeBackAt(35);
  Advance(2);
  ASSERT_EQ(user->level, 35);
  const std::vector<db::Value> own = OwnRooms();
  ASSERT_EQ(own.size(), 1u) << "one room for the returning player: " << Read("Main/Rooms").dump();
  EXPECT_EQ(own[0]["lvlA"], 35);
  EXPECT_EQ(own[0]["State"], 0) << "invitations were on";
  EXPECT_EQ(own[0]["roomid"], RoomData::Instance()->myRoomid);
  EXPECT_TRUE(lm->isFocusOn) << "the focus handling is armed with the room";
  // Losing the focus now removes the room, as it does for every room.
  engine->SetFocus(false);
  Advance(0.5);
  EXPECT_TRUE(OwnRooms().empty());
  engine->SetFocus(true);
  Advance(2);
  EXPECT_EQ(OwnRooms().size(), 1u) << "and the focus back makes a new one";
}

TEST_F(ReturningTest, BelowLevelTenTheMenuOpensNoRoom) {
  ComeBackAt(9);
  Advance(3);
  EXPECT_TRUE(OwnRooms().empty());
  EXPECT_FALSE(lm->isFocusOn);
}

TEST_F(ReturningTest, TheTitleIsRecomputedAndTheNextLevelAnnouncesNothing) {
  ComeBackAt(35);
  Advance(1);
  EXPECT_EQ(user->seviyeText, "Intermediate");
  Run("click ProfileButton\n"
      "wait 0.5\n"
      "expect text ProfileCard/seviyeText \"Intermediate\"\n"
      "click ProfilePanelBack\n"
      "wait 0.5\n");
  // Level 36 played through the map: the title stays, nothing is announced.
  Run("click LevelsButton\n"
      "wait 0.6\n"
      "click baslaButon\n"
      "click PlayButton\n"
      "wait 1\n"
      "solve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 3\n");
  EXPECT_EQ(user->level, 36);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Level"), 36);
  EXPECT_TRUE(Read("Main/Events/Titles2").is_null()) << Read("Main/Events/Titles2").dump();
}

}  // namespace
}  // namespace hf
