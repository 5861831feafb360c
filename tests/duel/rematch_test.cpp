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

// Both players press the rematch control at about the same moment: each
// game receives the other's invitation while its own waits. The request
// asked from the lower room id stands; the other game takes the crossing
// invitation as its answer. Here this game is one of the two and the other
// game is played by writing what it writes.
class CrossingBase : public RematchTest {
 protected:
  // The last opponent's room, above or below the own room's id.
  void Opponent(bool ownStands) {
    // Push keys compare as their text; a proper prefix is lower.
    other = ownStands ? own + "z" : own.substr(0, own.size() - 1);
    ASSERT_EQ(own < other, ownStands);
    Write(RoomPath(other), db::Value{{"roomid", other}, {"PlayerA", "Veli"}, {"picA", 3}, {"lvlA", 30},
                                     {"State", 0}, {"isBotting", 0}, {"tarih", "01-03-2024"}});
    room->_otherUserId = other;
    Frames(1);
  }

  // The other game's request: its invitation into this game's room (and,
  // when its request stands, its own room busy first).
  void OtherAsks(bool otherStands) {
    if (otherStands) database->Ref(RoomPath(other)).UpdateChildren(db::Value{{"State", 5}});
    database->Ref(RoomPath(own)).UpdateChildren(InvitationFrom("Veli", other, 30, 3));
    database->Settle();
  }

  std::string other;
};

struct CrossingCase {
  bool ownStands;      // this game's room id is the lower one
  bool ownPressFirst;  // this game's request reached the store first
};

class CrossingRematchTest : public CrossingBase, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(CrossingRematchTest, TheRequestFromTheLowerRoomStandsAndOneDuelStarts) {
  const CrossingCase c = GetParam();
  Opponent(c.ownStands);
  const int32_t duels = user->duelSayisi;
  // Both press within one frame: neither game has heard the other's
  // invitation when it presses.
  if (!c.ownPressFirst) OtherAsks(!c.ownStands);
  ASSERT_TRUE(screen->Rematch());
  database->Settle();
  if (c.ownPressFirst) OtherAsks(!c.ownStands);
  Frames(1);
  database->Settle();
  Frames(1);

  EXPECT_FALSE(Shown(lm->invitePanel)) << "a crossing request is answered by the rule, not by the player";
  EXPECT_FALSE(Shown(screen->resRejected));
  EXPECT_FALSE(Shown(screen->resRejected2));
  if (c.ownStands) {
    // The other game's invitation is wiped: the own room is busy under the
    // own keys, and this game still waits for its answer.
    const db::Value mine = Read(RoomPath(own));
    EXPECT_EQ(Int(mine["State"]), 5);
    EXPECT_EQ(mine["PlayerA"], "Ali");
    EXPECT_EQ(mine["roomid"], own);
    EXPECT_EQ(Int(mine["picA"]), 7);
    EXPECT_EQ(room->roomId, other);
    EXPECT_TRUE(Shown(screen->resWait));
    EXPECT_EQ(Int(Read(RoomPath(other))["State"]), 1) << "the own invitation waits in the other room";
    EXPECT_EQ(Read(RoomPath(other))["PlayerA"], "Ali");
    // The other game gives way and accepts it.
    Update(RoomPath(other), db::Value{{"State", 3}});
    EXPECT_EQ(room->playerId, "PlayerB");
    EXPECT_EQ(room->roomId, other);
  } else {
    // This game gives way: the other's invitation is its answer, accepted in
    // the own room, where this game's request kept it open.
    EXPECT_EQ(Int(Read(RoomPath(own))["State"]), 3);
    EXPECT_EQ(Read(RoomPath(own))["PlayerA"], "Veli");
    EXPECT_EQ(room->roomId, own);
    EXPECT_EQ(room->playerId, "PlayerA");
    // The other game wipes this game's invitation from its room, and any
    // answer written there later is not this game's any more.
    Update(RoomPath(other), db::Value{{"PlayerA", "Veli"}, {"roomid", other}, {"State", 5}});
    Update(RoomPath(other), db::Value{{"State", 2}});
  }
  EXPECT_FALSE(Shown(screen->gameObject())) << "the start replaces the result";
  EXPECT_TRUE(Shown(lm->transPanel));
  EXPECT_TRUE(start->Starting());
  EXPECT_EQ(user->hak, 4) << "one duel's entry";
  EXPECT_FALSE(dbm->isBottingBool);
  // The withdrawn or answered request leaves nothing behind: no declined
  // view, no give-up reopening the room, no second start.
  Run(11);
  EXPECT_FALSE(Shown(screen->resRejected));
  EXPECT_FALSE(Shown(screen->resRejected2));
  EXPECT_FALSE(Shown(lm->invitePanel));
  EXPECT_EQ(user->duelSayisi, duels + 1) << "one duel";
  EXPECT_EQ(user->hak, 3) << "one duel's two hearts";
  EXPECT_EQ(Int(Read(RoomPath(own))["State"]), 5) << "the own room is busy for the duel";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, CrossingRematchTest,
                         ::testing::Values(CrossingCase{true, true}, CrossingCase{true, false},
                                           CrossingCase{false, true}, CrossingCase{false, false}),
                         [](const ::testing::TestParamInfo<CrossingCase>& i) {
                           return std::string(i.param.ownStands ? "OwnStands" : "OwnGivesWay") +
                                  (i.param.ownPressFirst ? "PressedFirst" : "PressedSecond");
                         });

class CrossingRoleTest : public CrossingBase, public ::testing::WithParamInterface<bool> {};

TEST_P(CrossingRoleTest, AnybodyElsesInvitationWhileTheRematchWaitsIsWipedUnanswered) {
  const bool ownStands = GetParam();
  Opponent(ownStands);
  ASSERT_TRUE(screen->Rematch());
  database->Settle();
  Frames(1);
  // From its own room, and one naming the opponent's room (as if it were
  // the opponent's crossing request).
  for (const std::string& from : {std::string("zeynep"), other}) {
    SCOPED_TRACE(from);
    Update(RoomPath(own), InvitationFrom("Zeynep", from, 40, 2));
    Frames(1);
    EXPECT_FALSE(Shown(lm->invitePanel));
    const db::Value mine = Read(RoomPath(own));
    // Busy for the request that stands; open, as the other request must
    // find it, for the one that gives way.
    EXPECT_EQ(Int(mine["State"]), ownStands ? 5 : 0);
    EXPECT_EQ(mine["PlayerA"], "Ali");
    EXPECT_EQ(mine["roomid"], own);
    EXPECT_EQ(room->_otherUsername, "Veli") << "the rematch is still the last opponent's";
    EXPECT_EQ(room->roomId, other);
    EXPECT_TRUE(Shown(screen->resWait));
    EXPECT_FALSE(Shown(lm->transPanel));
  }
}

TEST_P(CrossingRoleTest, AnInvitationHeardInTheOtherRoomIsNotThisPlayers) {
  Opponent(GetParam());
  ASSERT_TRUE(screen->Rematch());
  database->Settle();
  Frames(1);
  // Somebody else's invitation lands in the room this game listens to as
  // the other player's.
  Update(RoomPath(other), InvitationFrom("Zeynep", "zeynep", 40, 2));
  Frames(1);
  EXPECT_FALSE(Shown(lm->invitePanel));
  EXPECT_EQ(room->_otherUsername, "Veli");
  EXPECT_EQ(room->roomId, other);
}

INSTANTIATE_TEST_SUITE_P(BothRoles, CrossingRoleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "OwnStands" : "OwnGivesWay");
                         });

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// The other player asks for a rematch right after the verdict, before this
// game's own room reset (a second after the verdict) has gone out. The reset
// must not take the invitation away: this game shows it and can answer it.
struct EarlyInviteCase {
  const char* name;
  bool ownerOfLastRoom;  // the last duel was played in this game's room
};

class EarlyRematchTest : public RematchTest, public ::testing::WithParamInterface<EarlyInviteCase> {};

TEST_P(EarlyRematchTest, AnInvitationHeardBeforeTheRoomResetOutlivesIt) {
  const EarlyInviteCase c = GetParam();
  room->roomId = c.ownerOfLastRoom ? own : "veli";
  // The last duel left the own room busy with both players ready.
  Update(RoomPath(own), db::Value{{"State", 5}, {"PlayerAReady", "true"}, {"PlayerBReady", "true"}});
  const db::Value boardBefore = Read(RoomPath(own))["Board"];
  screen->Infos();
  screen->InfosOp();  // the verdict
  Run(0.3);
  // Veli presses "Yeniden Oyna" at once.
  Update(RoomPath(own), InvitationFrom("Veli", "veli", 30, 3));
  ASSERT_TRUE(Shown(lm->invitePanel));
  Run(1.5);  // past this game's room reset
  const db::Value mine = Read(RoomPath(own));
  EXPECT_EQ(Int(mine["State"]), 1) << "the invitation still waits for its answer";
  EXPECT_EQ(mine["PlayerA"], "Veli");
  EXPECT_EQ(mine["roomid"], "veli");
  EXPECT_EQ(Int(mine["picA"]), 3);
  EXPECT_EQ(Int(mine["lvlA"]), 30);
  EXPECT_EQ(mine["PlayerAReady"], "false");
  EXPECT_EQ(mine["PlayerBReady"], "false");
  EXPECT_TRUE(Shown(lm->invitePanel));
  if (c.ownerOfLastRoom) EXPECT_NE(mine["Board"], boardBefore) << "the next duel has a fresh board";
  // Accepted, it starts the rematch in the own room.
  lm->AnswerInvite(true);
  database->Settle();
  Frames(1);
  EXPECT_EQ(State(own), 3);
  EXPECT_EQ(room->roomId, own);
  EXPECT_EQ(room->playerId, "PlayerA");
  EXPECT_TRUE(start->Starting());
  EXPECT_FALSE(Shown(screen->gameObject())) << "the start replaces the result";
}

// Answered before the reset, the invitation has started the rematch: the
// reset writes nothing, not even a board, which both games read at the start.
TEST_F(RematchTest, AnInvitationAcceptedBeforeTheRoomResetKeepsItsBoard) {
  room->roomId = own;
  Update(RoomPath(own), db::Value{{"State", 5}, {"PlayerAReady", "true"}, {"PlayerBReady", "true"}});
  screen->Infos();
  screen->InfosOp();
  Run(0.2);
  Update(RoomPath(own), InvitationFrom("Veli", "veli", 30, 3));
  lm->AnswerInvite(true);
  database->Settle();
  Frames(1);
  ASSERT_TRUE(start->Starting());
  const db::Value board = Read(RoomPath(own))["Board"];
  Run(1.5);
  EXPECT_EQ(Read(RoomPath(own))["Board"], board);
  EXPECT_EQ(Read(RoomPath(own))["PlayerA"], "Veli");
}

// Without an invitation the reset opens the room again as before.
TEST_F(RematchTest, WithoutAnInvitationTheResetOpensTheOwnRoom) {
  room->roomId = own;
  Update(RoomPath(own), db::Value{{"State", 5}, {"PlayerAReady", "true"}, {"PlayerBReady", "true"}});
  screen->Infos();
  screen->InfosOp();
  Run(1.5);
  const db::Value mine = Read(RoomPath(own));
  EXPECT_EQ(Int(mine["State"]), 0);
  EXPECT_EQ(mine["PlayerA"], "Ali");
  EXPECT_EQ(mine["PlayerAReady"], "false");
  EXPECT_EQ(mine["PlayerBReady"], "false");
}

INSTANTIATE_TEST_SUITE_P(BothRoles, EarlyRematchTest,
                         ::testing::Values(EarlyInviteCase{"Owner", true}, EarlyInviteCase{"Guest", false}),
                         [](const ::testing::TestParamInfo<EarlyInviteCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace hf
