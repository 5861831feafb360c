// A new player's first start lists them in today's marathon table, with the
// day keys known before the guest account exists.
#include "../support/main_scene_fixture.hpp"

namespace hf {
namespace {

class FirstDayTest : public testing::MainSceneFixture {};

TEST_F(FirstDayTest, TheFirstStartListsTheNewGuestInTodaysTable) {
  Start();
  ASSERT_FALSE(user->userId.empty());
  database->Settle();
  EXPECT_EQ(Read("Main/Dailies/01-03-2024/" + user->userId),
            (db::Value{{"Name", user->username}, {"Profile", 15}, {"Today", 0}}));
  EXPECT_EQ(Read("Main/Dailies/01-03-2024").size(), 1u) << "one entry, the new guest's";

  // The next start finds the entry and keeps it as it is.
  const std::string uid = user->userId;
  Restart();
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(Read("Main/Dailies/01-03-2024/" + uid + "/Today"), 0);
  EXPECT_EQ(Read("Main/Dailies/01-03-2024").size(), 1u);
}

TEST_F(FirstDayTest, TodaysBestSurvivesTheNextStart) {
  Start();
  const std::string uid = user->userId;
  Write("Main/Dailies/01-03-2024/" + uid + "/Today", 7);
  Restart();
  EXPECT_EQ(user->todayR, 7);
  EXPECT_EQ(Read("Main/Dailies/01-03-2024/" + uid + "/Today"), 7) << "not reset to 0";
}

}  // namespace
}  // namespace hf
