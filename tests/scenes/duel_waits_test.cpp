// The waits at a duel's end, reached through the screens: the wait for the
// opponent's result can be stopped (its control or the back key, after a
// question) and costs the duel as leaving it would; a rematch asked shows its
// countdown, can be given up at once and asks only once, and ends saying
// whether it was declined or unanswered; a player with invitations switched
// off is asked nothing and the asker hears a refusal; "decline all" also
// makes the room busy; an invitation while a level is played comes as a
// card beside it.
#include "../support/main_scene_fixture.hpp"
#include "core/room_data.hpp"
#include "duel/transaction.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf::testing {
namespace {

class DuelWaitsTest : public MainSceneFixture {
 protected:
  // The lobby's own room, invitations on (`invitations`) or left off as a
  // new player has them.
  void OpenLobby(bool invitations) {
    Start();
    user->level = 20;
    user->hak = 8;
    Advance(0.1);
    Run("click DuelButton\nwait 1\nclick CreateRoomButton\nwait 2\n");
    if (invitations) Run("click duelb1\nwait 1\n");
    Run("wait 1.5\n");
    own = RoomData::Instance()->myRoomid;
    ASSERT_FALSE(own.empty());
  }

  int State(const std::string& id) {
    const db::Value s = Read("Main/Rooms/" + id + "/State");
    return s.is_number_integer() ? s.get<int>() : -1;
  }

  // Veli's game invites this player (its own room "veli" busy meanwhile).
  void VeliInvites() {
    Write("Main/Rooms/veli", db::Value{{"roomid", "veli"}, {"PlayerA", "Veli"}, {"picA", 3}, {"lvlA", 20},
                                       {"PlayerAReady", "false"}, {"PlayerBReady", "false"}, {"State", 5},
                                       {"isBotting", 0}, {"tarih", dbm->todaysDate}});
    database->Ref("Main/Rooms/" + own)
        .UpdateChildren(db::Value{{"roomid", "veli"}, {"PlayerA", "Veli"}, {"State", 1}, {"picA", 3},
                                  {"PlayerAReady", "false"}, {"PlayerBReady", "false"}, {"lvlA", 20},
                                  {"isBotting", 0}});
    database->Settle();
    Run("wait 0.2\n");
  }

  // A duel against Veli accepted on the invitation panel and played to this
  // side's end: the result screen waits for Veli's.
  void PlayToTheWait() {
    OpenLobby(true);
    VeliInvites();
    Run("click invitePanel/AcceptButton\nwait 6\n");
    ASSERT_TRUE(Shown("QuizPanel"));
    Run("solve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 3\n");
    ASSERT_TRUE(Shown("oyunSonuDuel"));
    ASSERT_FALSE(Shown("backButons"));
  }

  // Veli's game posts its half and raises its flag.
  void VeliPosts() {
    database->Ref("Main/Rooms/" + own + "/Board")
        .UpdateChildren(db::Value{{"s1", 10}, {"s2", 10}, {"s3", 0}, {"s4", 0}, {"s5", 0}, {"k0", 0}});
    database->Ref("Main/Rooms/" + own).UpdateChildren(db::Value{{"PlayerBReady", "true"}});
    database->Settle();
  }

  void StopWaiting(const char* how);
  std::string own;
};

// The wait for the opponent's result stopped by `how` (its control or the
// back key): a question first, then the duel is lost as leaving it would be.

TEST_F(DuelWaitsTest, TheWaitForTheOpponentsResultIsStoppedByItsControl) { StopWaiting("click StopWaiting\n"); }

TEST_F(DuelWaitsTest, TheWaitForTheOpponentsResultIsStoppedByTheBackKey) { StopWaiting("back\n"); }

void DuelWaitsTest::StopWaiting(const char* how) {
  {
    PlayToTheWait();
    const int32_t points = user->duelPoints, count = user->duelSayisi;
    std::vector<int> states;
    const auto id = database->Ref("Main/Rooms/" + own).AddValueListener([&](const db::ValueEvent& e) {
      const db::Value s = e.snapshot.Child("State").GetValue();
      if (s.is_number_integer()) states.push_back(s.get<int>());
    });
    EXPECT_TRUE(Shown("StopWaiting"));
    Run(how);
    ASSERT_TRUE(Shown("StopWaitConfirm")) << "stopping the wait asks first";
    // Kept waiting: nothing changes.
    Run("click StopWaitNo\n");
    EXPECT_TRUE(Shown("oyunSonuDuel"));
    EXPECT_FALSE(Shown("StopWaitConfirm"));
    Run(how);
    const std::string total = TextAt("yarisPuanMe");
    Run("click StopWaitYes\nwait 1\n");
    EXPECT_TRUE(Shown("duelLostPanel")) << "the player is told the duel is lost";
    // Over the result the player was reading, not over an empty screen: the
    // shade and the notice are drawn after it, the result as it was left.
    EXPECT_TRUE(Shown("oyunSonuDuel"));
    EXPECT_TRUE(Shown("bgUyariPanel"));
    EXPECT_EQ(TextAt("userMe"), user->username);
    EXPECT_EQ(TextAt("yarisPuanMe"), total);
    EXPECT_FALSE(Shown("StopWaiting")) << "nothing is waited for any more";
    {
      engine::GameObject* result = engine->FindIncludingInactive("oyunSonuDuel");
      engine::GameObject* shade = engine->FindIncludingInactive("bgUyariPanel");
      engine::GameObject* notice = engine->FindIncludingInactive("duelLostPanel");
      ASSERT_TRUE(result && shade && notice);
      ASSERT_EQ(result->parent(), shade->parent());
      ASSERT_EQ(notice->parent(), shade->parent());
      EXPECT_GT(shade->GetSiblingIndex(), result->GetSiblingIndex()) << "the shade dims the result";
      EXPECT_GT(notice->GetSiblingIndex(), shade->GetSiblingIndex());
    }
    EXPECT_NE(std::find(states.begin(), states.end(), 6), states.end()) << "Veli's game learns of the leave";
    EXPECT_EQ(State(own), 0) << "the own room opens again";
    EXPECT_EQ(user->gameState, GameState::MainScene);
    // Veli's results coming later change nothing.
    VeliPosts();
    Run("wait 5\n");
    EXPECT_EQ(user->gameState, GameState::MainScene);
    EXPECT_EQ(TextAt("yarisPuanOp"), "-") << "no verdict under the notice";
    EXPECT_EQ(user->duelPoints, points) << "the loss booked at the start stands";
    EXPECT_EQ(user->duelSayisi, count);
    Run("click duelLostPanelOk\n");
    EXPECT_TRUE(Shown("MainMenu"));
    EXPECT_FALSE(Shown("oyunSonuDuel")) << "the result goes with the notice";
    EXPECT_FALSE(Shown("bgUyariPanel"));
    database->Ref("Main/Rooms/" + own).RemoveValueListener(id);
  }
}

TEST_F(DuelWaitsTest, ARematchAskedCountsDownIsGivenUpAtOnceAndAsksOnlyOnce) {
  PlayToTheWait();
  VeliPosts();
  Run("wait 4\n");
  ASSERT_TRUE(Shown("backButons"));
  Write("Main/Rooms/veli/State", 0);
  for (const char* giveUp : {"click WithdrawRematch\n", "back\n"}) {
    SCOPED_TRACE(giveUp);
    Run("click Rovans\nwait 0.1\n");
    ASSERT_TRUE(Shown("oyunSonuDuel/resWait"));
    EXPECT_EQ(State("veli"), 1);
    EXPECT_NE(TextAt("oyunSonuDuel/resWait/Text").find("10 sn"), std::string::npos) << TextAt("oyunSonuDuel/resWait/Text");
    EXPECT_FALSE(Shown("Rovans")) << "no second request while one waits";
    Run("wait 3\n");
    EXPECT_NE(TextAt("oyunSonuDuel/resWait/Text").find("7 sn"), std::string::npos) << TextAt("oyunSonuDuel/resWait/Text");
    Run(giveUp);
    EXPECT_FALSE(Shown("oyunSonuDuel/resWait")) << "the wait is over at once";
    EXPECT_TRUE(Shown("oyunSonuDuel")) << "the result stays";
    EXPECT_TRUE(Shown("Rovans"));
    EXPECT_FALSE(dbm->IsInvoking("CancelInvite"));
    EXPECT_EQ(State(own), 0) << "the own room is open again";
    Run("wait 11\n");
    EXPECT_FALSE(Shown("oyunSonuDuel/resRejected")) << "nothing of it comes later";
    EXPECT_FALSE(Shown("oyunSonuDuel/resRejected2"));
    Write("Main/Rooms/veli/State", 0);
  }
}

TEST_F(DuelWaitsTest, ARematchEndsSayingWhetherItWasDeclinedOrUnanswered) {
  PlayToTheWait();
  VeliPosts();
  Run("wait 4\n");
  Write("Main/Rooms/veli/State", 0);
  // Unanswered: the wait ends when its time runs out.
  Run("click Rovans\nwait 10.5\n");
  EXPECT_FALSE(Shown("oyunSonuDuel/resWait"));
  EXPECT_TRUE(Shown("oyunSonuDuel/resRejected"));
  EXPECT_FALSE(Shown("oyunSonuDuel/resRejected2"));
  EXPECT_TRUE(Shown("Rovans")) << "it may be asked again";
  // Declined by Veli's game.
  Write("Main/Rooms/veli/State", 0);
  Run("click Rovans\nwait 1\n");
  database->Ref("Main/Rooms/veli").UpdateChildren(db::Value{{"State", 2}});
  database->Settle();
  Run("wait 0.2\n");
  EXPECT_FALSE(Shown("oyunSonuDuel/resWait"));
  EXPECT_TRUE(Shown("oyunSonuDuel/resRejected2"));
  EXPECT_FALSE(Shown("oyunSonuDuel/resRejected"));
}

TEST_F(DuelWaitsTest, WithInvitationsOffAnInvitationIsDeclinedAtOnceAndTheRoomStaysBusy) {
  OpenLobby(false);
  ASSERT_FALSE(lm->isDuelInviteOn);
  ASSERT_EQ(State(own), 5);
  std::vector<int> states;
  const auto id = database->Ref("Main/Rooms/" + own).AddValueListener([&](const db::ValueEvent& e) {
    const db::Value s = e.snapshot.Child("State").GetValue();
    if (s.is_number_integer()) states.push_back(s.get<int>());
  });
  VeliInvites();
  EXPECT_FALSE(IsActive(lm->invitePanel)) << "nothing is asked of this player";
  EXPECT_NE(std::find(states.begin(), states.end(), 2), states.end()) << "the asker hears a refusal";
  Run("wait 2\n");
  EXPECT_EQ(State(own), 5) << "the room is busy again, as the switch says";
  EXPECT_FALSE(Shown("transPanel"));
  EXPECT_FALSE(lm->isDuelInviteOn);
  database->Ref("Main/Rooms/" + own).RemoveValueListener(id);
}

TEST_F(DuelWaitsTest, DeclineAllAlsoMakesTheRoomBusyWhereADeclineReopensIt) {
  OpenLobby(true);
  struct Case {
    const char* control;
    int roomAfter;  // the own room's State a second later
  };
  for (const Case c : {Case{"invitePanel/RejectButton", 0}, Case{"invitePanel/RejectAllButton", 5}}) {
    SCOPED_TRACE(c.control);
    if (!lm->isDuelInviteOn) Run("click duelb1\nwait 1\n");
    ASSERT_TRUE(lm->isDuelInviteOn);
    std::vector<int> states;
    const auto id = database->Ref("Main/Rooms/" + own).AddValueListener([&](const db::ValueEvent& e) {
      const db::Value s = e.snapshot.Child("State").GetValue();
      if (s.is_number_integer()) states.push_back(s.get<int>());
    });
    VeliInvites();
    ASSERT_TRUE(IsActive(lm->invitePanel));
    Run(std::string("click ") + c.control + "\nwait 1\n");
    EXPECT_FALSE(IsActive(lm->invitePanel));
    EXPECT_NE(std::find(states.begin(), states.end(), 2), states.end()) << "the inviter hears the refusal";
    EXPECT_EQ(State(own), c.roomAfter);
    EXPECT_FALSE(lm->isDuelInviteOn) << "a decline switches invitations off";
    database->Ref("Main/Rooms/" + own).RemoveValueListener(id);
  }
}

// An invitation while a level is played comes as a card beside the game,
// not as the panel over it; the card answers as the panel would.
class InviteCardTest : public DuelWaitsTest {
 protected:
  // A level played with invitations on; Veli's invitation comes meanwhile.
  void InvitedWhilePlaying() {
    OpenLobby(true);
    Run("back\nwait 0.5\nclick LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 2\nsolve\nwait 2.5\n");
    ASSERT_TRUE(Shown("QuizPanel"));
    own = RoomData::Instance()->myRoomid;  // the menu made a new room on the way
    VeliInvites();
    Run("wait 1.2\n");
  }
  int Cards() { return static_cast<int>(engine->FindGameObjectsWithTag(Transaction::kCardTag).size()); }
  WordScramble* ws() { return WordScramble::main.get(); }
  void DeclineBy(const char* how);
};

TEST_F(InviteCardTest, AnInvitationWhilePlayingComesAsACardThatNamesTheInviter) {
  InvitedWhilePlaying();
  EXPECT_FALSE(IsActive(lm->invitePanel)) << "the game is not covered";
  ASSERT_TRUE(Shown("inviteCard"));
  EXPECT_EQ(Cards(), 1);
  EXPECT_EQ(TextAt("inviteCard/username"), "Veli");
  EXPECT_EQ(TextAt("inviteCard/info"), "Oyuna katılmak istiyor,");
  EXPECT_TRUE(Shown("QuizPanel")) << "the level runs on";
}

TEST_F(InviteCardTest, TheCardsDeclineControlAnswersNoAndTheLevelRunsOn) {
  DeclineBy("click inviteCard/RejectCard\nwait 0.2\n");
}

TEST_F(InviteCardTest, AnUnansweredCardAnswersNoByItselfAndTheLevelRunsOn) { DeclineBy("wait 9.5\n"); }

void InviteCardTest::DeclineBy(const char* how) {
  InvitedWhilePlaying();
  ASSERT_TRUE(Shown("inviteCard"));
  std::vector<int> states;
  const auto id = database->Ref("Main/Rooms/" + own).AddValueListener([&](const db::ValueEvent& e) {
    const db::Value s = e.snapshot.Child("State").GetValue();
    if (s.is_number_integer()) states.push_back(s.get<int>());
  });
  Run(how);
  EXPECT_EQ(Cards(), 0);
  EXPECT_NE(std::find(states.begin(), states.end(), 2), states.end()) << "Veli's game hears the refusal";
  EXPECT_TRUE(Shown("QuizPanel"));
  EXPECT_FALSE(Shown("transPanel"));
  database->Ref("Main/Rooms/" + own).RemoveValueListener(id);
}

TEST_F(InviteCardTest, AcceptingTheCardLeavesTheLevelForTheDuel) {
  InvitedWhilePlaying();
  const int32_t hearts = user->hak;
  Run("click inviteCard/AcceptCard\nwait 0.5\n");
  EXPECT_EQ(State(own), 3);
  EXPECT_EQ(RoomData::Instance()->playerId, "PlayerA") << "this player owns the duel room";
  EXPECT_TRUE(Shown("transPanel"));
  EXPECT_EQ(Cards(), 0) << "the duel start takes the card away";
  Run("wait 6\n");
  EXPECT_EQ(ws()->quizType, QuizType::Duel);
  EXPECT_EQ(user->hak, hearts - 2) << "the duel's two hearts";
  // The level's clock does not end the duel's puzzle later.
  Run("wait 50\n");
  EXPECT_FALSE(IsActive(ws()->failedPanel));
}

}  // namespace
}  // namespace hf::testing
