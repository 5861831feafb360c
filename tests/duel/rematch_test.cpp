// A rematch asked on the duel result screen: the inviter's control and its
// waiting view, the start that replaces the screen on both sides, a refusal
// that keeps it.
#include <gtest/gtest.h>

#include "duel_fixture.hpp"
#include "platform/database/value.hpp"

namespace hf {
namespace {

class RematchTest : public testing::DuelFixture {
 protected:
  void SetUp() override {
    DuelFixture::SetUp();
    own = MakeOwnRoom();
    for (auto* v : {&screen->resWait, &screen->resInvite, &screen->resRejected, &screen->resRejected2}) {
      *v = ObjRef(engine->CreateObject("view", screen->gameObject()));
      (*v)->SetActive(false);
    }
    // The last duel: against the player Veli, whose room is "veli".
    Write(RoomPath("veli"), db::Value{{"PlayerA", "Veli"}, {"picA", 3}, {"lvlA", 30}, {"State", 0},
                                      {"isBotting", 0}, {"tarih", "01-03-2024"}});
    room->_otherUsername = "Veli";
    room->_otherUserId = "veli";
    room->_otherLevel = 30;
    dbm->DuelAgainst(0);
    user->hak = 5;
    screen->gameObject()->SetActive(true);
    SetText(screen->userOp, "Veli");
    Frames(1);
  }

  int State(const std::string& id) {
    const db::Value s = Read(RoomPath(id))["State"];
    return s.is_number_integer() ? s.get<int>() : -1;
  }

  std::string own;
};

TEST_F(RematchTest, TheInvitersControlInvitesTheLastOpponentAndItsAcceptanceStartsTheDuel) {
  ASSERT_TRUE(screen->Rematch());
  database->Settle();
  Frames(1);
  EXPECT_TRUE(Shown(screen->resWait));
  EXPECT_EQ(State("veli"), 1);
  EXPECT_EQ(Read(RoomPath("veli"))["PlayerA"], "Ali");
  EXPECT_EQ(Read(RoomPath("veli"))["roomid"], own);
  EXPECT_EQ(room->playerId, "PlayerB");
  EXPECT_FALSE(Shown(lm->lobbyPanel)) << "the rematch stays on the result screen";
  // Veli accepts.
  Update(RoomPath("veli"), db::Value{{"State", 3}});
  EXPECT_FALSE(Shown(screen->gameObject())) << "the start replaces the result";
  EXPECT_TRUE(Shown(lm->transPanel));
  EXPECT_TRUE(start->Starting());
  EXPECT_FALSE(Shown(screen->resWait));
  EXPECT_EQ(user->hak, 4);
  Run(10);
  EXPECT_FALSE(Shown(screen->resRejected)) << "no refusal after the start";
}

TEST_F(RematchTest, ARefusedRematchKeepsTheResultScreenAndReopensTheRoom) {
  // Declined by the other game, or never answered (the inviter gives up).
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered);
    screen->gameObject()->SetActive(true);
    ASSERT_TRUE(screen->Rematch());
    database->Settle();
    Frames(1);
    if (answered) {
      Update(RoomPath("veli"), db::Value{{"State", 2}});
    } else {
      Run(10.2);
    }
    EXPECT_TRUE(Shown(screen->gameObject()));
    // The view says which: declined, or no answer.
    EXPECT_EQ(Shown(screen->resRejected2), answered);
    EXPECT_EQ(Shown(screen->resRejected), !answered);
    EXPECT_FALSE(Shown(screen->resWait));
    EXPECT_FALSE(Shown(lm->lobbyPanel));
    EXPECT_FALSE(Shown(lm->transPanel));
    database->Settle();
    EXPECT_EQ(State(own), 0);
    EXPECT_EQ(room->roomId, own);
    EXPECT_EQ(user->hak, 5);
    Update(RoomPath("veli"), db::Value{{"State", 0}});
  }
}

TEST_F(RematchTest, TheInvitedSideAnswersOnTheInvitationPanelAndTheResultGivesWayToTheStart) {
  Update(RoomPath(own), InvitationFrom("Veli", "veli", 30, 3));
  EXPECT_TRUE(Shown(lm->invitePanel)) << "every invitation, a rematch too, is answered there";
  lm->AnswerInvite(true);
  database->Settle();
  Frames(1);
  EXPECT_EQ(State(own), 3);
  EXPECT_EQ(room->playerId, "PlayerA");
  EXPECT_FALSE(Shown(screen->gameObject())) << "the start replaces the result";
  EXPECT_TRUE(Shown(lm->transPanel));
  EXPECT_TRUE(start->Starting());
  EXPECT_FALSE(dbm->isBottingBool);
}

TEST_F(RematchTest, WithoutTwoHeartsTheRematchIsNotAsked) {
  user->hak = 1;
  ASSERT_TRUE(screen->Rematch());
  database->Settle();
  EXPECT_TRUE(Shown(lm->HakPanel));
  EXPECT_EQ(State("veli"), 0);
  EXPECT_FALSE(Shown(screen->resWait));
}

TEST_F(RematchTest, ABotsRematchIsTheLobbys) {
  dbm->DuelAgainst(62);
  EXPECT_FALSE(screen->Rematch());
  EXPECT_FALSE(Shown(screen->resWait));
}

}  // namespace
}  // namespace hf
