// Invitations on both sides, their 9 s and 10 s timers, the invitations
// switch, the duel start and its entry, and the invitation card.
#include <gtest/gtest.h>

#include "core/spawn_manager_config.hpp"
#include "duel/invite_manager.hpp"
#include "platform/database/value.hpp"
#include "room_fixture.hpp"

namespace hf {
namespace {

class InviteTest : public testing::RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    own = MakeOwnRoom();
  }

  int State(const std::string& id) {
    const db::Value s = Read(RoomPath(id))["State"];
    return s.is_number_integer() ? s.get<int>() : -1;
  }

  // This player invites the room "veli" from the lobby.
  void InviteVeli() {
    Write(RoomPath("veli"), db::Value{{"PlayerA", "Veli"}, {"picA", 3}, {"lvlA", 30}, {"State", 0}, {"isBotting", 0},
                                      {"tarih", "01-03-2024"}});
    lm->lobbyPanel->SetActive(true);
    lobby->LobbyStart();
    RoomData* r = room;
    r->roomId = "veli";
    r->_otherUserId = "veli";
    r->playerId = "PlayerB";
    r->_otherUsername = "Veli";
    r->_otherUserPic = 3;
    r->_otherLevel = 30;
    dbm->isBot = 0;
    lobby->OpenInvite("Veli", 3);
    database->Settle();
    Frames(1);
  }

  std::string own;
};

TEST_F(InviteTest, InvitedAcceptingAt8_9sStartsTheDuelAndNothingDeclinesIt) {
  user->hak = 5;
  user->duelPoints = 4;
  user->duelSeri = 3;
  user->duelSayisi = 7;
  Update(RoomPath(own), InvitationFrom("Veli", "veliRoom", 30, 3));
  ASSERT_TRUE(Shown(lm->invitePanel));
  Run(8.9 - 1.0 / 60);
  ASSERT_TRUE(Shown(lm->invitePanel));
  lm->AnswerInvite(true);
  database->Settle();
  Frames(1);
  EXPECT_FALSE(Shown(lm->invitePanel));
  EXPECT_EQ(State(own), 3);
  EXPECT_EQ(room->playerId, "PlayerA");
  // Both sides' listeners turn State 3 into the start screen.
  EXPECT_TRUE(Shown(lm->transPanel));
  EXPECT_TRUE(start->Starting());
  EXPECT_EQ(GetText(start->noticeText), "Yarışma başlıyor...");
  EXPECT_EQ(GetText(start->meLevelText), "Level 10");
  EXPECT_EQ(GetText(start->opLevelText), "Level 30");
  EXPECT_EQ(GetText(start->PlayerAText), "Ali");
  EXPECT_EQ(GetText(start->PlayerBtext), "Veli");
  EXPECT_EQ(start->PlayerBImage->GetComponent<engine::Image>()->sprite, SpawnManagerConfig::Default().Avatar(3));
  // The entry: one heart, one duel point, the streak saved and zeroed.
  EXPECT_EQ(user->hak, 4);
  EXPECT_EQ(user->duelPoints, 3);
  EXPECT_EQ(user->yedekDuelSeri, 3);
  EXPECT_EQ(user->duelSeri, 0);
  EXPECT_EQ(user->duelSayisi, 8);
  EXPECT_FALSE(dbm->isOpResultGot);
  // 0.5 s later the duel room is busy; the 9 s never decline it.
  Run(0.5);
  EXPECT_EQ(State(own), 5);
  Run(1.0);
  EXPECT_EQ(State(own), 5);
  // Another report of the room (a ready flag) starts nothing again.
  Update(RoomPath(own), db::Value{{"State", 3}});
  EXPECT_EQ(user->duelSayisi, 8);
  EXPECT_EQ(user->hak, 4);
  // Every frame the start screen shows both players as they are.
  room->_otherUsername = "Veli K.";
  Frames(1);
  EXPECT_EQ(GetText(start->PlayerBtext), "Veli K.");
  // Five seconds after the start the duel begins.
  Run(3.5);
  EXPECT_EQ(user->gameState, GameState::QuizDuel);
  EXPECT_TRUE(dbm->isDuelOn);
  EXPECT_FALSE(Shown(lm->transPanel));
}

TEST_F(InviteTest, AcceptingWithFewerHeartsThanTheDuelTakesOpensTheHeartsPanelAndDeclines) {
  lm->isDuelInviteOn = true;
  for (int32_t hearts : {0, 1}) {
    SCOPED_TRACE(hearts);
    lm->HakPanel->SetActive(false);
    user->hak = hearts;
    Update(RoomPath(own), InvitationFrom("Veli", "veliRoom", 30, 3));
    ASSERT_TRUE(Shown(lm->invitePanel));
    lm->AnswerInvite(true);
    database->Settle();
    Frames(1);
    database->Settle();
    EXPECT_TRUE(Shown(lm->HakPanel));
    EXPECT_FALSE(Shown(lm->invitePanel));
    EXPECT_FALSE(Shown(lm->transPanel)) << "no duel starts";
    EXPECT_EQ(State(own), 0) << "declined, the room reopens";
    EXPECT_EQ(user->hak, hearts);
    EXPECT_TRUE(lm->isDuelInviteOn) << "the switch is the player's, not the hearts'";
  }
  // With two hearts the same invitation starts the duel.
  user->hak = 2;
  Update(RoomPath(own), InvitationFrom("Veli", "veliRoom", 30, 3));
  lm->AnswerInvite(true);
  database->Settle();
  Frames(1);
  EXPECT_TRUE(Shown(lm->transPanel));
  EXPECT_EQ(user->hak, 1);
}

TEST_F(InviteTest, AnUnansweredInvitationIsDeclinedAfterNineSecondsAndTheRoomReopens) {
  Update(RoomPath(own), InvitationFrom("Veli", "veliRoom"));
  Run(8.9);
  EXPECT_EQ(State(own), 1);
  Run(0.2);
  EXPECT_FALSE(Shown(lm->invitePanel));
  EXPECT_EQ(State(own), 0);
  EXPECT_EQ(Read(RoomPath(own))["PlayerA"], "Ali");
  EXPECT_TRUE(lm->isDuelInviteOn);
}

TEST_F(InviteTest, DecliningSwitchesInvitationsOffWhileTheRoomReopens) {
  Update(RoomPath(own), InvitationFrom("Veli", "veliRoom"));
  lm->AnswerInvite(false);
  database->Settle();
  Frames(1);
  database->Settle();
  EXPECT_FALSE(Shown(lm->invitePanel));
  EXPECT_FALSE(lm->isDuelInviteOn);
  EXPECT_EQ(State(own), 0);
  EXPECT_FALSE(Shown(lm->transPanel));
  // The next room is made busy once the switch is checked.
  const std::string next = MakeOwnRoom();
  EXPECT_EQ(State(next), 5);
}

TEST_F(InviteTest, TheInviterLearnsTheAnswer) {
  struct Case {
    const char* name;
    int answer;       // State written by the invited game at `after` s; 0: none
    double after;
    bool declined;    // the declined view is shown
    int ownState;     // the inviter's own room 11 s after the invitation
  };
  const Case cases[] = {
      {"declined", 2, 3.0, true, 0},
      {"accepted at 8.9 s", 3, 8.9, false, 5},
      {"no answer: the inviter gives up at 10 s", 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lm->transPanel->SetActive(false);
    user->gameState = GameState::MainScene;
    InviteVeli();
    EXPECT_EQ(State("veli"), 1);
    EXPECT_EQ(State(own), 5);
    EXPECT_TRUE(Shown(lobby->main));
    if (c.answer) {
      Run(c.after - 1.0 / 60);
      Update(RoomPath("veli"), db::Value{{"State", c.answer}});
    }
    Run(11.0 - c.after);
    EXPECT_EQ(Shown(lobby->ret), c.declined);
    if (c.declined) {
      EXPECT_FALSE(Shown(lobby->main));
    }
    EXPECT_EQ(Shown(lm->transPanel), c.answer == 3);
    EXPECT_EQ(State(own), c.ownState);
    if (c.answer == 2) {
      // The listener on Veli's room is closed: a later write there is not seen.
      EXPECT_FALSE(dbm->roomRef.has_value());
      Update(RoomPath("veli"), db::Value{{"State", 3}});
      EXPECT_FALSE(Shown(lm->transPanel));
    }
    dbm->CloseListenOPRoom();
    lm->CancelInvoke();
    start->CancelInvoke();
  }
}

TEST_F(InviteTest, TheSwitchOpensAndClosesTheRoomFromLevelTen) {
  struct Case {
    int level;
    bool open;
    int state;
  };
  for (const Case& c : {Case{10, false, 5}, Case{10, true, 0}, Case{9, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.level) + (c.open ? " on" : " off"));
    Write(RoomPath(own) + "/State", db::Value(0));
    user->level = c.level;
    lm->SetStatus(c.open);
    database->Settle();
    EXPECT_EQ(lm->isDuelInviteOn, c.open);
    EXPECT_EQ(State(own), c.state);
  }
  // The control that refuses every invitation takes the room off 0.5 s later.
  user->level = 10;
  lm->RejectAllinvites();
  Run(0.4);
  EXPECT_EQ(State(own), 0);
  Run(0.2);
  EXPECT_EQ(State(own), 5);
}

TEST_F(InviteTest, AnInvitationCardAnswersByItselfAfterTenSecondsAndGoesWithTheDuelStart) {
  room->_otherUsername = "Veli";
  room->_otherUserPic = 3;
  room->_otherScore = 412;
  auto card = [this] {
    engine::GameObject* g = engine->CreateObject("card");
    for (const char* n : {"username", "points", "info"}) engine->CreateObject(n, g)->AddComponent<engine::Text>();
    engine->CreateObject("profile", g)->AddComponent<engine::Image>();
    g->AddComponent<InviteManager>();
    return g;
  };
  // Only the card answers here: the own-room listener is off.
  dbm->CloseListenRoom();
  engine::GameObject* first = card();
  Run(1.1);
  auto* m = first->GetComponent<InviteManager>();
  EXPECT_EQ(GetText(m->username), "Veli");
  EXPECT_EQ(GetText(m->points), "(412)");
  EXPECT_EQ(GetText(m->info), "Oyuna katılmak istiyor,");
  EXPECT_EQ(State(own), 0);
  Run(9.0);
  EXPECT_EQ(State(own), 2);
  EXPECT_EQ(engine->Find("card"), nullptr);
  // An accepted card stays until a duel start takes it away.
  engine::GameObject* second = card();
  second->GetComponent<InviteManager>()->AcceptInvite();
  database->Settle();
  EXPECT_EQ(State(own), 3);
  Run(10.5);
  EXPECT_NE(engine->Find("card"), nullptr);
  start->DuelStart();
  Frames(1);
  EXPECT_EQ(engine->Find("card"), nullptr);
}

TEST_F(InviteTest, TheOtherPlayersRecordIsReadOnlyWhenWhole) {
  struct Case {
    const char* name;
    db::Value record;
    bool taken;
  };
  const Case cases[] = {
      {"a whole record", db::Value{{"Name", "Veli"}, {"1v1AT", 420}, {"Profile", 5}}, true},
      {"no rating", db::Value{{"Name", "Veli"}, {"Profile", 5}}, false},
      {"a text picture", db::Value{{"Name", "Veli"}, {"1v1AT", 420}, {"Profile", "five"}}, false},
      {"no record", db::Value(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Main/Scores/veliRoom", c.record);
    room->_otherUserId = "veliRoom";
    room->_otherUsername = "before";
    room->_otherScore = 1;
    room->_otherUserPic = 2;
    dbm->GetOtherUserInformation();
    database->Settle();
    Frames(1);
    EXPECT_EQ(room->_otherUsername, c.taken ? "Veli" : "before");
    EXPECT_EQ(room->_otherScore, c.taken ? 420 : 1);
    EXPECT_EQ(room->_otherUserPic, c.taken ? 5 : 2);
  }
  // A failed read changes nothing either.
  database->FailNext("Main/Scores/veliRoom", db::Operation::Read);
  room->_otherUsername = "before";
  dbm->GetOtherUserInformation();
  database->Settle();
  Frames(1);
  EXPECT_EQ(room->_otherUsername, "before");
  EXPECT_TRUE(log::Contains(log::Level::Info, "faulted"));
}

TEST_F(InviteTest, TheFailurePanelShowsEightSecondsAfterAStartThatDidNotReachThePuzzle) {
  lm->transPanel->SetActive(true);
  start->DuelStart();
  start->CancelInvoke("DuelStart2");
  Run(7.9);
  EXPECT_FALSE(Shown(start->hataPanel));
  Run(0.2);
  EXPECT_TRUE(Shown(start->hataPanel));
  start->Oyuniptal();
  EXPECT_FALSE(Shown(start->hataPanel));
}

}  // namespace
}  // namespace hf
