// The player's own duel room: its record, its creation behind the level
// gate, its state, the room listener's reaction to every State, and what a
// focus change does to the room.
#include <gtest/gtest.h>

#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"
#include "room_fixture.hpp"

namespace hf {
namespace {

// Adds nothing to the fixture and only gives these tests a suite name. SetUp runs anew before each
// test, so every test starts signed in at level 10 with invitations on and no room of its own.
class OwnRoom : public testing::RoomFixture {};

TEST_F(OwnRoom, CreationWritesTheWholeRecordAndReplacesTheRoomBefore) {
  const std::string first = MakeOwnRoom();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(room->roomId, first);
  EXPECT_EQ(room->playerId, "PlayerA");
  const db::Value rec = Read(RoomPath(first));
  EXPECT_EQ(rec["roomid"], first);
  EXPECT_EQ(rec["PlayerA"], "Ali");
  EXPECT_EQ(rec["PlayerAReady"], "false");
  EXPECT_EQ(rec["PlayerBReady"], "false");
  EXPECT_EQ(rec["picA"], 7);
  EXPECT_EQ(rec["lvlA"], 10);
  EXPECT_EQ(rec["State"], 0);
  EXPECT_EQ(rec["isBotting"], 0);
  EXPECT_EQ(rec["tarih"], "01-03-2024");
  // The board is the one just drawn, "s1".."s10".
  ASSERT_EQ(rec["Board"].size(), 10u);
  // Record keys count from 1 and the drawn array from 0, so i = 0 compares "s1" with indexsSoru[0]
  // and i = 9 compares "s10" with indexsSoru[9].
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rec["Board"]["s" + std::to_string(i + 1)], dbm->indexsSoru[i]);
  // Nine plain fields are checked above and Board is the tenth, so a field added to the record has
  // to be added to this test as well.
  EXPECT_EQ(rec.size(), 10u);
  EXPECT_TRUE(lm->isFocusOn);

  // Calling the creation again must not leave two records for one player: the new room gets a new
  // id and the old record is gone by the time the new one can be read.
  const std::string second = MakeOwnRoom();
  EXPECT_NE(second, first);
  EXPECT_TRUE(Read(RoomPath(first)).is_null());
  EXPECT_EQ(Read(RoomPath(second))["State"], 0);
}

TEST_F(OwnRoom, TheLevelGateAndTheInvitationsSwitch) {
  struct Case {
    int level;
    bool invitations;
    bool room;          // a room is made
    // Compared only when `room` is true; the 0 in the rows without a room is never read.
    int state;          // its State 1 s after creation
    bool duelCover;     // duelButon2 shown afterwards
    bool marathonCover;
  };
  const Case cases[] = {
      {4, true, false, 0, true, true},
      {7, true, false, 0, true, false},  // duelButon2 left as it was (shown)
      {10, true, true, 0, false, false},
      {10, false, true, 5, false, false},
      {35, false, true, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.invitations ? ", invitations on" : ", invitations off"));
    // New covers start out active on each pass. An expected false therefore proves that the
    // controller hid the cover, while an expected true can also mean that it was left alone, as
    // duelButon2 is at level 7.
    lm->duelButon2 = engine->CreateObject("duelButon2");
    lm->maratButon2 = engine->CreateObject("maratButon2");
    // An id left from the previous row would look like a freshly made room in the rows where the
    // level forbids one.
    room->myRoomid.clear();
    user->level = c.level;
    lm->isDuelInviteOn = c.invitations;
    lm->CreateRoom();
    // The two runs straddle the switch check one second after creation. At 0.9 s the room exists
    // with State 0 even when invitations are off; 0.2 s later the check has run and such a room
    // holds State 5.
    Run(0.9);
    ASSERT_EQ(!room->myRoomid.empty(), c.room);
    if (c.room) {
      EXPECT_EQ(Read(RoomPath(room->myRoomid))["State"], 0) << "open until the switch is checked";
    }
    Run(0.2);
    if (c.room) {
      EXPECT_EQ(Read(RoomPath(room->myRoomid))["State"], c.state);
    }
    EXPECT_EQ(IsActive(lm->duelButon2), c.duelCover);
    EXPECT_EQ(IsActive(lm->maratButon2), c.marathonCover);
    // Writing null deletes the whole list, so the next row starts without rooms.
    Write("Main/Rooms", db::Value());
  }
}

TEST_F(OwnRoom, NotSignedInNoRoomIsMade) {
  lm->LoginStatus = 0;
  lm->CreateRoom();
  // Longer than the 1.1 s in which a signed-in player's room appears, so an empty id means that
  // the request was refused and not that it is still on its way.
  Run(1.5);
  EXPECT_TRUE(room->myRoomid.empty());
  EXPECT_TRUE(Read("Main/Rooms").is_null());
}

TEST_F(OwnRoom, ARoomWaitsForTheServersDay) {
  dbm->DBready = false;
  lm->CreateRoom();
  Run(1.1);
  EXPECT_TRUE(room->myRoomid.empty());
  // CreateRoom is not called again. The request made while DBready was false has to stay pending
  // and complete by itself once the flag is set.
  dbm->DBready = true;
  Run(1.1);
  ASSERT_FALSE(room->myRoomid.empty());
  EXPECT_EQ(Read(RoomPath(room->myRoomid))["tarih"], "01-03-2024");
  // Once the room is made the waiting must end; a retry that kept going would show up here as a
  // second record or a changed count.
  Run(2.0);
  EXPECT_EQ(Read("Main/Rooms").size(), 1u);
}

TEST_F(OwnRoom, StateChangesOnlyFromLevelTen) {
  const std::string id = MakeOwnRoom();
  dbm->MakeRoomAvailable(5);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
  // The level drops after the room was made, so this exercises the check inside MakeRoomAvailable
  // itself and not the one at creation. The refused call leaves the earlier 5 in place.
  user->level = 9;
  dbm->MakeRoomAvailable(0);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
}

// The listener on the own room, as the invited owner: one row per State a
// report can carry.
TEST_F(OwnRoom, ListenerReactsByState) {
  struct Case {
    const char* name;
    db::Value write;       // written over the own room
    bool invitation;       // the incoming invitation is shown
    // A value of -1 means that State is not compared, used where the written State is text.
    int stateAfter;        // the room's State once the reaction is done
    std::string opponent;  // RoomData's other player name afterwards
  };
  // Each write is merged into the fresh own room, so fields a row leaves out keep the owner's
  // values. {"State", 1} alone still has PlayerA "Ali" and is recognised as the player's own room,
  // and a null lvlA removes the level. Malformed or unknown reports must leave the opponent name
  // empty. The decline ends with "Ali" because the owner's reset puts its own data into the
  // other-player fields too.
  const Case cases[] = {
      {"an invitation from another player", InvitationFrom("Veli", "veliRoom", 12, 3), true, 1, "Veli"},
      {"the own open room", db::Value{{"State", 1}}, false, 1, ""},
      {"an invitation without a level",
       db::Value{{"State", 1}, {"PlayerA", "Veli"}, {"picA", 3}, {"roomid", "v"}, {"lvlA", nullptr}},
       false, 1, ""},
      {"an invitation with a text picture",
       db::Value{{"State", 1}, {"PlayerA", "Veli"}, {"picA", "three"}, {"lvlA", 12}, {"roomid", "v"}}, false, 1, ""},
      {"a decline: the owner reopens", db::Value{{"State", 2}, {"PlayerA", "Veli"}, {"picA", 3}, {"lvlA", 40}},
       false, 0, "Ali"},
      {"an unknown State", db::Value{{"State", 9}}, false, 9, ""},
      {"a text State", db::Value{{"State", "two"}}, false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Making a room replaces the previous one, so nothing written by an earlier row is merged into
    // this one.
    const std::string id = MakeOwnRoom();
    // Emptied so that a report which should be ignored is seen to leave it empty, instead of
    // showing the name from an earlier row.
    room->_otherUsername.clear();
    lm->invitePanel->SetActive(false);
    Update(RoomPath(id), c.write);
    EXPECT_EQ(Shown(lm->invitePanel), c.invitation);
    const db::Value rec = Read(RoomPath(id));
    if (c.stateAfter >= 0) {
      EXPECT_EQ(rec["State"], c.stateAfter);
    }
    EXPECT_EQ(room->_otherUsername, c.opponent);
    if (c.stateAfter == 0) {
      // The owner's reset: its own name, picture and level, flags cleared.
      EXPECT_EQ(rec["PlayerA"], "Ali");
      // The decline wrote picture 3 and level 40, so finding 7 and 10 proves that the reset
      // rewrote these fields.
      EXPECT_EQ(rec["picA"], 7);
      EXPECT_EQ(rec["lvlA"], 10);
      EXPECT_EQ(rec["PlayerAReady"], "false");
      EXPECT_EQ(rec["isBotting"], 0);
      EXPECT_EQ(room->_otherUserPic, 7);
    }
    if (c.invitation) {
      EXPECT_EQ(room->_otherUserPic, 3);
      EXPECT_EQ(room->_otherLevel, 12);
      // The record's roomid names the inviter's room and ends up in _otherUserId, while roomId
      // stays on the own room. Mixing up the two would send later writes to the wrong record.
      EXPECT_EQ(room->_otherUserId, "veliRoom");
      EXPECT_EQ(room->roomId, id);
      EXPECT_EQ(GetText(lm->inviteName), "Veli");
      EXPECT_EQ(GetText(lm->inviteLvl), "Level 12");
      // Drops the timed InviteEnd call, which could otherwise fire while a later row runs the
      // clock.
      lm->CancelInvoke("InviteEnd");
    }
  }
}

TEST_F(OwnRoom, BothReadyRequestsTheOpponentResultsOncePerDuel) {
  int requests = 0;
  // Counts the requests by handling the named operation here; the count is what shows a repeated
  // request.
  dbm->Operation("SetOtherInfos", [&requests] { ++requests; });
  const std::string id = MakeOwnRoom();
  Update(RoomPath(id), db::Value{{"State", 5}, {"PlayerAReady", "true"}});
  EXPECT_EQ(requests, 0);
  // Only the second flag is written; PlayerAReady is still "true" from the update before, and the
  // two together trigger the request.
  Update(RoomPath(id), db::Value{{"PlayerBReady", "true"}});
  EXPECT_TRUE(dbm->isOpResultGot);
  EXPECT_EQ(requests, 1);
  // Later reports of the same flags (a board entry written) change nothing.
  Update(RoomPath(id) + "/Board", db::Value{{"k5", 30}});
  Update(RoomPath(id), db::Value{{"State", 6}, {"PlayerA", "Ali"}});
  EXPECT_EQ(requests, 1);
}

TEST_F(OwnRoom, StateFourRequestsTheResultsAndMakesTheRoomBusy) {
  int requests = 0;
  dbm->Operation("SetOtherInfos", [&requests] { ++requests; });
  const std::string id = MakeOwnRoom();
  // Both ready flags are still "false" from creation, so the request counted here comes from State
  // 4 alone.
  Update(RoomPath(id), db::Value{{"State", 4}});
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
}

TEST_F(OwnRoom, ReportsAfterTheListenerIsClosedOrTheRoomRemovedDoNothing) {
  const std::string id = MakeOwnRoom();
  dbm->CloseListenRoom();
  Update(RoomPath(id), InvitationFrom("Veli", "v"));
  EXPECT_FALSE(Shown(lm->invitePanel));
  // Attached again, it reports what the room holds now.
  dbm->OpenListenRoom();
  database->Settle();
  Frames(1);
  EXPECT_TRUE(Shown(lm->invitePanel));
  lm->CancelInvoke("InviteEnd");
  // Hidden by hand so that the check after the removal can tell whether the report of the vanished
  // room shows the panel again.
  lm->invitePanel->SetActive(false);
  dbm->RemoveRoomSpecific(id);
  database->Settle();
  Frames(1);
  EXPECT_FALSE(Shown(lm->invitePanel));
  EXPECT_TRUE(Read(RoomPath(id)).is_null());
}

TEST_F(OwnRoom, RoomIdsFromRecordsNeverBecomePaths) {
  const std::string id = MakeOwnRoom();
  Write("Main/Rooms/other/State", db::Value(0));
  // Used as a path, "other/State" would delete one field of another room and an empty id could
  // reach the list itself. The checks below cover both the foreign field and the own room.
  for (const std::string bad : {"other/State", "", "a.b", "../x", "a[0]"}) dbm->RemoveRoomSpecific(bad);
  EXPECT_EQ(Read("Main/Rooms/other/State"), 0);
  EXPECT_EQ(Read(RoomPath(id))["State"], 0);
}

TEST_F(OwnRoom, FocusLossOutsideADuelRemovesTheRoomAndItsReturnMakesANewOne) {
  const std::string first = MakeOwnRoom();
  user->gameState = GameState::MainScene;
  lm->OnApplicationFocus(false);
  database->Settle();
  EXPECT_TRUE(Read(RoomPath(first)).is_null());
  // Nothing listens any more: an invitation written now is not seen.
  Update(RoomPath(first), InvitationFrom("Veli", "v"));
  EXPECT_FALSE(Shown(lm->invitePanel));
  // The invitation written by hand brought the removed record back, so it is deleted again before
  // focus returns.
  Write(RoomPath(first), db::Value());

  lm->OnApplicationFocus(true);
  Run(1.1);
  const std::string second = room->myRoomid;
  EXPECT_NE(second, first);
  EXPECT_EQ(Read(RoomPath(second))["State"], 0);
}

TEST_F(OwnRoom, FocusLossDuringADuelLeavesItAndTheRoomGoesASecondLater) {
  const std::string id = MakeOwnRoom();
  user->gameState = GameState::QuizDuel;
  lm->OnApplicationFocus(false);
  database->Settle();
  EXPECT_EQ(user->gameState, GameState::MainScene);
  // The leave is written into the duel room (the own one here) first.
  const db::Value rec = Read(RoomPath(id));
  // State 6 with the leaver's name in PlayerA is how the leave is recorded. It is read before the
  // clock moves on, because the record itself is gone 1.1 s later.
  EXPECT_EQ(rec["State"], 6);
  EXPECT_EQ(rec["PlayerA"], "Ali");
  Run(1.1);
  EXPECT_TRUE(Read(RoomPath(id)).is_null());
}

TEST_F(OwnRoom, FocusChangesAreIgnoredBeforeTheRoomOrBelowLevelTen) {
  // No room made yet: focus handling is not armed.
  lm->OnApplicationFocus(true);
  // Long enough for a room to appear if the focus return had been acted on.
  Run(1.1);
  EXPECT_TRUE(room->myRoomid.empty());
  const std::string id = MakeOwnRoom();
  user->level = 9;
  lm->OnApplicationFocus(false);
  database->Settle();
  EXPECT_EQ(Read(RoomPath(id))["State"], 0);
}

TEST_F(OwnRoom, FocusReturnDuringALevelEndsItOnANotice) {
  MakeOwnRoom();
  lm->quizLeftPanel = engine->CreateObject("quizLeftPanel");
  // Both panels are made here and hidden first, so seeing them active later proves that the focus
  // return opened them.
  lm->bgUyariPanel = engine->CreateObject("bgUyariPanel");
  lm->quizLeftPanel->SetActive(false);
  lm->bgUyariPanel->SetActive(false);
  user->gameState = GameState::QuizLevel;
  lm->OnApplicationFocus(false);
  lm->OnApplicationFocus(true);
  EXPECT_TRUE(Shown(lm->quizLeftPanel));
  EXPECT_TRUE(Shown(lm->bgUyariPanel));
  EXPECT_EQ(user->gameState, GameState::MainScene);
}

TEST(RoomDataResult, LogsTheOutcomeOnlyDuringPlayAndOnlyOnAChange) {
  struct Case {
    GameState state;
    std::string value;
    const char* logged;  // nullptr: nothing
  };
  const Case cases[] = {
      {GameState::Gameplay, "PlayerB", "Kazandın!"},
      {GameState::Gameplay, "PlayerA", "Kaybettin!"},
      {GameState::Gameplay, "draw", nullptr},
      {GameState::QuizDuel, "PlayerB", nullptr},
  };
  engine::Engine e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    UserData::ResetForTests();
    RoomData::ResetForTests();
    log::Clear();
    UserData::Instance()->gameState = c.state;
    RoomData* r = RoomData::Instance();
    // The outcome is judged against this side: the value "PlayerB" is a win, "PlayerA" a loss, and
    // "draw" matches neither and logs nothing.
    r->playerId = "PlayerB";
    r->Result(c.value);
    EXPECT_EQ(r->Result(), c.value);
    // Adds up both messages, so logging the wrong one, or both, is caught as well as logging
    // twice.
    auto outcomes = [] { return log::Count(log::Level::Info, "Kazandın!") + log::Count(log::Level::Info, "Kaybettin!"); };
    EXPECT_EQ(outcomes(), c.logged ? 1 : 0);
    if (c.logged) {
      EXPECT_EQ(log::Count(log::Level::Info, c.logged), 1);
    }
    // The same value again is no change.
    r->Result(c.value);
    EXPECT_EQ(outcomes(), c.logged ? 1 : 0);
  }
  e.Shutdown();
  UserData::ResetForTests();
  RoomData::ResetForTests();
}

TEST(RoomDataList, OnlyTheLatestListingFillsTheList) {
  engine::Engine e;
  RoomData::ResetForTests();
  RoomData* r = RoomData::Instance();
  // Each call returns a number for its own read and makes the earlier ones outdated. Here `late`
  // is accepted and `early`, although it finishes afterwards, is refused.
  const uint64_t early = r->BeginRoomList();
  const uint64_t late = r->BeginRoomList();
  EXPECT_TRUE(r->FinishRoomList(late, {Room("b", "Veli", 12, 3, 0, 0)}));
  // An overlapping read that finishes last changes nothing.
  EXPECT_FALSE(r->FinishRoomList(early, {Room("a", "Ayşe", 20, 1, 0, 0)}));
  EXPECT_EQ(r->RoomListCopy(), (std::vector<Room>{Room("b", "Veli", 12, 3, 0, 0)}));
  // Beginning a listing empties the list at once, so callers see no rows from the previous listing
  // while the new read is under way.
  r->BeginRoomList();
  EXPECT_TRUE(r->RoomListCopy().empty());
  e.Shutdown();
  RoomData::ResetForTests();
}

}  // namespace
}  // namespace hf
