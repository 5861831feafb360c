// The duel lobby says it is loading until its list has come, instead of
// "no open rooms" for the seconds before the rows appear.
#include "../support/main_scene_fixture.hpp"

namespace hf::testing {
namespace {

class LobbyLoadingTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
  }
  int Rows() {
    int n = 0;
    for (int i = 0; i < 10; ++i) n += Shown("RoomRow[" + std::to_string(i) + "]") ? 1 : 0;
    return n;
  }
};

TEST_F(LobbyLoadingTest, TheLobbySaysItIsLoadingUntilItsRowsCome) {
  user->level = 10;
  Advance(0.1);
  Run("click DuelButton\n");
  // Frame by frame until the rows come: loading all along, never "empty".
  double waited = 0;
  for (; waited < 5 && Rows() == 0; waited += 1.0 / 60) {
    ASSERT_TRUE(Shown("LobbyLoading")) << "at " << waited << " s";
    ASSERT_FALSE(Shown("LobbyEmpty")) << "at " << waited << " s";
    Advance(1.0 / 60);
  }
  EXPECT_GT(waited, 0.5) << "the list takes a moment";
  ASSERT_GT(Rows(), 0) << "a quiet lobby fills with bots";
  EXPECT_FALSE(Shown("LobbyLoading"));
  EXPECT_FALSE(Shown("LobbyEmpty"));
}

}  // namespace
}  // namespace hf
