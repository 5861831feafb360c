// A returning player of level 10 or more: the start's menu, the profile
// component it shows, recomputes the title and opens the duel room.
#include "accounts_fixture.hpp"
#include "account/save_kull.hpp"
#include "core/screen.hpp"
#include "platform/auth/account_store.hpp"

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

namespace hf {
namespace {

// A returning player whose sign-in the account service does not know (a
// server at another address, a session expired or revoked) and new guests
// whose drawn e-mail is taken.
class SavedSignInTest : public testing::AccountsFixture {
 protected:
  // A first run: the guest is made, reaches level 12, and quits.
  void FirstRun() {
    Start();
    uid = user->userId;
    name = user->username;
    local = am->regUserName;
    ASSERT_FALSE(uid.empty());
    user->level = 12;
    dbm->SendLevel("Level", 12);
    lm->SaveLogin();
  }

  // The run ends and the next one starts after `before` has run on the fresh
  // services (faults to inject, the service's state).
  void Again(const std::function<void()>& before = {}) {
    Close();
    Open();
    if (before) before();
    Start();
  }

  size_t Records() {
    const db::Value scores = Read("Main/Scores");
    return scores.is_object() ? scores.size() : 0;
  }

  std::optional<SaveKull> Saved() { return SaveFile::Read(SaveFile::In(folder.path())); }

  std::string uid, name, local;
};

TEST_F(SavedSignInTest, AReturningPlayerTheServiceDoesNotKnowSignsInWithTheSavedCredentials) {
  FirstRun();
  // The service has no sign-in for this game any more (another address, an
  // expired session): the save file still holds the e-mail and password.
  Again([this] { accounts->SignOut(); });
  Advance(3);
  EXPECT_EQ(CurrentUid(), uid) << "the same account, not a new guest";
  EXPECT_EQ(am->SavedSignIns(), 1);
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(user->username, name);
  EXPECT_EQ(user->level, 12);
  EXPECT_EQ(Records(), 1u) << Read("Main/Scores").dump();
  ASSERT_TRUE(Saved());
  EXPECT_EQ(Saved()->savedEmail.value_or(""), local);
}

TEST_F(SavedSignInTest, ASessionTheServiceEndsDuringTheRunIsSignedInAgain) {
  FirstRun();
  Advance(2);
  EXPECT_EQ(am->SavedSignIns(), 0) << "a new guest signs up, it does not sign in";
  accounts->SignOut();  // as when the server revokes the session
  Advance(3);
  EXPECT_EQ(CurrentUid(), uid);
  EXPECT_EQ(am->SavedSignIns(), 1);
  accounts->SignOut();  // and once more: each session ended is signed in again
  Advance(3);
  EXPECT_EQ(CurrentUid(), uid);
  EXPECT_EQ(am->SavedSignIns(), 2);
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(user->level, 12);
  EXPECT_EQ(Records(), 1u) << Read("Main/Scores").dump();
}

TEST_F(SavedSignInTest, AServiceThatCannotBeAskedMakesNoGuestAndIsAskedAgain) {
  FirstRun();
  Again([this] {
    accounts->SignOut();
    accounts->FailNext(auth::AccountOp::SignIn, auth::Status::Failed, "timed out");
  });
  Advance(1);
  EXPECT_FALSE(accounts->CurrentAccount().has_value());
  EXPECT_EQ(am->SavedSignIns(), 0) << "a failed try is no sign-in";
  EXPECT_EQ(Records(), 1u) << "no guest for a network failure";
  ASSERT_TRUE(Saved());
  EXPECT_EQ(Saved()->savedEmail.value_or(""), local) << "the credentials are kept";
  Advance(LoginManager::kSavedSignInRetry + 1);
  EXPECT_EQ(CurrentUid(), uid) << "the sign-in is tried again";
  EXPECT_EQ(am->SavedSignIns(), 1);
  EXPECT_EQ(user->level, 12);
  EXPECT_EQ(Records(), 1u);
}

TEST_F(SavedSignInTest, ARefusedPasswordLeadsToAGuestWhichReplacesTheSaveOnlyOnceItExists) {
  FirstRun();
  // Another device changed the password; this game's saved one is refused.
  std::promise<auth::AuthResult> changed;
  accounts->ChangePassword("anotherpasswordzudivu", [&](const auth::AuthResult& r) { changed.set_value(r); });
  ASSERT_TRUE(changed.get_future().get().ok());
  // The guest cannot be made at first: the old credentials stay saved.
  Again([this] {
    accounts->SignOut();
    accounts->FailNext(auth::AccountOp::Create);
  });
  Advance(3);
  EXPECT_FALSE(accounts->CurrentAccount().has_value());
  EXPECT_EQ(Records(), 1u);
  ASSERT_TRUE(Saved());
  EXPECT_EQ(Saved()->savedEmail.value_or(""), local) << "nothing replaced them";
  EXPECT_EQ(am->regUserName, local);
  // The next start: refused again, and now the guest is made and saved.
  Again();
  Advance(3);
  ASSERT_TRUE(accounts->CurrentAccount().has_value());
  EXPECT_NE(CurrentUid(), uid);
  EXPECT_EQ(Records(), 2u);
  ASSERT_TRUE(Saved());
  EXPECT_NE(Saved()->savedEmail.value_or(""), local);
  EXPECT_EQ(Saved()->userid.value_or(""), CurrentUid());
}

TEST_F(SavedSignInTest, AGuestWhoseDrawnEmailIsTakenDrawsAgain) {
  for (int i = 0; i < LoginManager::kGuestDraws - 1; ++i)
    accounts->FailNext(auth::AccountOp::Create, auth::Status::Failed, auth::texts::kEmailInUse);
  Start();
  Advance(2);
  ASSERT_TRUE(accounts->CurrentAccount().has_value()) << "the last draw is free";
  EXPECT_EQ(user->userId, CurrentUid());
  EXPECT_EQ(lm->LoginStatus, 1);
  EXPECT_EQ(Records(), 1u);
  EXPECT_FALSE(IsActive(lm->deviceOffPanel));
}

TEST_F(SavedSignInTest, AGuestGivesUpAfterItsDrawsWithTheOfflinePanel) {
  for (int i = 0; i < LoginManager::kGuestDraws + 1; ++i)
    accounts->FailNext(auth::AccountOp::Create, auth::Status::Failed, auth::texts::kEmailInUse);
  Start();
  Advance(5);
  EXPECT_FALSE(accounts->CurrentAccount().has_value());
  EXPECT_EQ(Records(), 0u);
  EXPECT_TRUE(IsActive(lm->deviceOffPanel));
  Advance(10);
  EXPECT_FALSE(accounts->CurrentAccount().has_value());
  // The draws are bounded: the one fault left still waits for a sign-up.
  std::promise<auth::AuthResult> probe;
  accounts->CreateAccount("probe@harfiyen.invalid", "probepassword",
                          [&](const auth::AuthResult& r) { probe.set_value(r); });
  EXPECT_EQ(probe.get_future().get().error, auth::texts::kEmailInUse);
}

}  // namespace
}  // namespace hf
