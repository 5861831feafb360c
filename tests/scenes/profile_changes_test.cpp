// The profile editor's changes: a flag holds only once confirmed, the
// profile screen under the editor shows a new picture and name at once, and
// a rename says that it is done.
#include "../support/main_scene_fixture.hpp"
#include "core/spawn_manager_config.hpp"

namespace hf::testing {
namespace {

class ProfileChangesTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    Run("click ProfileButton\nwait 0.5\nclick ProfileEdit\nwait 0.5\n");
  }
  std::string Sprite(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    auto* img = g ? g->GetComponent<engine::Image>() : nullptr;
    return img ? img->sprite : "";
  }
  static std::string Flag(int k) { return "Flag[" + std::to_string(SpawnManagerConfig::kFaceCount + k) + "]"; }
};

TEST_F(ProfileChangesTest, AFlagNotConfirmedLeavesThePictureAsItWas) {
  const int32_t before = user->profilePic;
  // "Vazgeç" on the question, the back key, and the picker's close.
  for (const std::string& undo : {std::string("click FlagCancel\nclick FlagClose\n"), std::string("back\n")}) {
    Run("click FlagButton\nwait 0.6\nclick " + Flag(1) + "\n");
    ASSERT_TRUE(Shown("selectPanel"));
    Run(undo);
    EXPECT_EQ(user->profilePic, before) << undo;
    EXPECT_FALSE(Shown("FlagSelectPanel"));
  }
  Run("back\nwait 0.5\n");  // the editor closes and writes the picture
  EXPECT_EQ(user->profilePic, before);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Profile"), before);
}

TEST_F(ProfileChangesTest, TheProfileScreenShowsAConfirmedFlagAtOnce) {
  Run("click FlagButton\nwait 0.6\nclick " + Flag(2) + "\nclick FlagConfirm\nwait 0.1\n");
  EXPECT_EQ(user->profilePic, SpawnManagerConfig::kFaceCount + 2);
  Run("back\nwait 0.1\n");
  ASSERT_TRUE(Shown("ProfilePanel"));
  EXPECT_EQ(Sprite("ProfilePanel/ProfileCard/icon"), SpawnManagerConfig::Default().Avatar(user->profilePic));
}

TEST_F(ProfileChangesTest, ARenameSaysItIsDoneAndTheProfileShowsTheNewName) {
  Type(lm->u1, "Yeni Ad");
  Run("click UsernameGuncelleButton\n");
  for (int frame = 0; frame < 600 && user->username != "Yeni Ad"; ++frame) Advance(1.0 / 60);
  ASSERT_EQ(user->username, "Yeni Ad");
  Advance(0.1);
  EXPECT_TRUE(Shown("firstLog/NameChanged"));
  EXPECT_EQ(TextAt("firstLog/NameChanged/Text"), "Adın değişti: <color=yellow>Yeni Ad</color>");
  Run("wait 5\n");
  EXPECT_FALSE(Shown("firstLog/NameChanged")) << "for a few seconds";
  Run("back\nwait 0.1\n");
  EXPECT_EQ(TextAt("ProfilePanel/ProfileCard/oyuncuAdi"), "Yeni Ad");
}

TEST_F(ProfileChangesTest, TheEditorsProfileStepFillsTheProfileScreenAfterItsWait) {
  // The editor's ProfilAc: 1.7 s later the profile screen under it shows the
  // player as it is now; a hidden profile screen is left to fill itself.
  ASSERT_TRUE(Shown("ProfilePanel"));
  user->duelPoints = 777;
  handler->ProfilAc();
  Advance(1.6);
  EXPECT_NE(TextAt("ProfilePanel/duelPCard/duelP"), "777") << "not before the wait is over";
  Advance(0.2);
  EXPECT_EQ(TextAt("ProfilePanel/duelPCard/duelP"), "777");

  engine->FindIncludingInactive("ProfilePanel")->SetActive(false);
  ASSERT_FALSE(lm->isProfileOn);
  user->duelPoints = 778;
  handler->ProfilAc();
  Advance(2.0);
  EXPECT_FALSE(lm->isProfileOn) << "a hidden profile screen is not filled";
  EXPECT_EQ(TextAt("ProfilePanel/duelPCard/duelP"), "777");
}

}  // namespace
}  // namespace hf
