/*
 * Checks the player record against a test database: the day keys and version learned at start,
 * creating and loading a record, and what happens on missing data, a failed read or an empty user
 * id. The tests seed and inspect the store with Write and Read, act through dbm, and run Frames
 * before checking what a load brought. The record tests start the database first and sign in
 * before loading, as the user id picks the record.
 */
#include "../support/game_fixture.hpp"

namespace hf {
namespace {

class PlayerRecordTest : public testing::GameFixture {};

TEST_F(PlayerRecordTest, DatabaseStartLearnsTheDayKeysAndTheVersion) {
  // Day keys follow the process's time zone, so it is pinned here; tzset makes the C library take
  // up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  Write("Main/Settings/Versiyon", "1.4");
  StartDatabase();
  EXPECT_EQ(dbm->todaysDate, "01-03-2024");
  EXPECT_EQ(dbm->days, (std::vector<std::string>{"29-02-2024", "28-02-2024", "27-02-2024", "26-02-2024", "25-02-2024"}));
  EXPECT_EQ(dbm->tarih, clockMs) << "the server timestamp is the store's clock";
  EXPECT_EQ(Read("TimeSetter/Time"), clockMs);
  EXPECT_EQ(dbm->currentVersion, "1.4");
  // Raised by the start, then taken by the controller's frame loop, which
  // runs the guest check once (see the account flow tests).
  EXPECT_FALSE(lm->isLogComplete);
}

TEST_F(PlayerRecordTest, DayKeysFollowTheLocalZone) {
  setenv("TZ", "Asia/Tokyo", 1);  // UTC+9: 01-03-2024 20:00 local
  tzset();
  EXPECT_EQ(DBManager::DayKey(clockMs + 5 * 3600 * 1000LL, 0), "02-03-2024") << "21:00 UTC is the next day in Tokyo";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(DBManager::DayKey(clockMs + 5 * 3600 * 1000LL, 0), "01-03-2024");
  // The second argument counts days back: one day before 1 March 2024 is the 29th, as 2024 is a
  // leap year.
  EXPECT_EQ(DBManager::DayKey(clockMs, 1), "29-02-2024");
}

TEST_F(PlayerRecordTest, CreateThenLoadRoundTrip) {
  StartDatabase();
  SignIn("uid1");
  dbm->CreateUser("Misafir123");
  db::Value rec = Read("Main/Scores/uid1");
  EXPECT_EQ(rec, (db::Value{{"Name", "Misafir123"}, {"Profile", 15}, {"Hak", 5}, {"Level", 0}, {"DuelPuan", 0},
                            {"DuelRekor", 0}, {"DuelSayısı", 0}, {"DuelSeri", 0}, {"Maraton", 0}}));
  EXPECT_FALSE(rec.contains("1v1AT"));
  EXPECT_EQ(user->hak, 5);
  EXPECT_EQ(lm->LoginStatus, 1);

  Write("Main/Scores/uid1/Level", 42);
  Write("Main/Scores/uid1/DuelSayısı", 7);
  user->level = 0;
  dbm->GetUserInformation();
  Frames(2);
  EXPECT_TRUE(lm->logSuccess);
  EXPECT_EQ(user->level, 42);
  EXPECT_EQ(user->duelSayisi, 7);
  EXPECT_EQ(user->username, "Misafir123");
}

TEST_F(PlayerRecordTest, LoadKeepsFieldsOfMissingKeysAndIgnoresAMissingRecord) {
  StartDatabase();
  SignIn("uid2");
  Write("Main/Scores/uid2", db::Value{{"Name", "Ece"}, {"Hak", 3}, {"Level", 12}});
  // The seeded record has no DuelSeri, so a 4 that survives shows the load skips absent keys
  // instead of zeroing them.
  user->duelSeri = 4;
  dbm->GetUserInformation();
  Frames(2);
  EXPECT_TRUE(lm->logSuccess);
  EXPECT_EQ(user->duelSeri, 4);
  EXPECT_EQ(user->hak, 3);
  EXPECT_EQ(user->username, "Ece");

  // The successful load left this true, so it is lowered to see whether a missing record raises
  // it.
  lm->logSuccess = false;
  SignIn("nobody");
  user->level = 5;
  dbm->GetUserInformation();
  Frames(2);
  EXPECT_FALSE(lm->logSuccess);
  EXPECT_EQ(user->level, 5);
  EXPECT_EQ(lm->LoginStatus, 1) << "set before any answer";
}

TEST_F(PlayerRecordTest, AFaultedReadChangesNothing) {
  StartDatabase();
  SignIn("uid3");
  Write("Main/Scores/uid3/Level", 9);
  // Level 9 is stored, so the 0 expected below shows that the failed read, not an empty record,
  // left the field alone.
  database->FailNext("Main/Scores/uid3", db::Operation::Read);
  dbm->GetUserInformation();
  Frames(2);
  EXPECT_EQ(user->level, 0);
  EXPECT_FALSE(lm->logSuccess);
  EXPECT_TRUE(log::Contains(log::Level::Info, "faulted"));
}

TEST_F(PlayerRecordTest, WritesNeedAUserId) {
  StartDatabase();
  user->userId.clear();
  user->hak = 4;
  dbm->HakGonder();
  dbm->SendLevel("Level", 3);
  dbm->ProfilResmiGuncelle();
  dbm->SendScoreDaily();
  EXPECT_TRUE(Read("Main/Scores").is_null());
  EXPECT_TRUE(Read("Main/Dailies").is_null());
  SignIn("uid4");
  dbm->HakGonder();
  dbm->SendLevel("Level", 12);
  // Compared as a whole record, so an extra key under this id would fail the test too.
  EXPECT_EQ(Read("Main/Scores/uid4"), (db::Value{{"Hak", 4}, {"Level", 12}}));
}

}  // namespace
}  // namespace hf
