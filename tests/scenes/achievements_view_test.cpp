// The achievements view through the screens: opened from the profile, its
// six lines and points for a player's figures, its two pages, and the way
// back to the profile.
#include "../support/main_scene_fixture.hpp"
#include "core/user_data.hpp"

namespace hf::testing {
namespace {

class AchievementsViewTest : public MainSceneFixture {
 protected:
  // The figures of a returning player's record.
  void Figures() {
    user->level = 35;
    user->maraton = 64;
    user->duelSayisi = 12;
    user->duelPoints = 7;
    user->duelRecord = 180;
  }
  bool Tappable(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    auto* b = g ? g->GetComponent<engine::Button>() : nullptr;
    return b && b->interactable;
  }
  void Open() { Run("click ProfileButton\nwait 0.5\nclick AchievementsButton\nwait 0.3\n"); }
  static std::string Line(int i) {
    const std::string s = "s" + std::to_string(i);
    return std::string("AchievementsPanel/") + (i <= 3 ? "hafPage/" : "cmPage/") + s + "Row/" + s;
  }
};

TEST_F(AchievementsViewTest, TheProfilesControlShowsTheSixAchievementsOnTwoPages) {
  Start();
  Figures();
  Open();
  ASSERT_TRUE(Shown("AchievementsPanel"));
  // The game's page first: the title recomputed by the profile from level 35.
  EXPECT_EQ(TextAt(Line(1)), "Geçilen seviyeler: 35 / 150");
  EXPECT_EQ(TextAt(Line(2)), "Unvan: " + user->seviyeText + " (3 / 14)");
  EXPECT_EQ(TextAt(Line(3)), "<color=lime>Maraton rekoru: 64 / 50 kelime ✓</color>");
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Shown(Line(i)), i <= 3) << Line(i);
  // 23 + 21 + 100 + 12 + 7 + 60.
  EXPECT_EQ(TextAt("AchievementsPanel/puanText"), "Başarım puanın: 223 / 600");
  EXPECT_EQ(TextAt("AchievementsPanel/hafButton/Text"), "Oyun");
  EXPECT_EQ(TextAt("AchievementsPanel/cmButton/Text"), "Düello");

  Run("click cmButton\n");
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Shown(Line(i)), i > 3) << Line(i);
  EXPECT_EQ(TextAt(Line(4)), "Oynanan düellolar: 12 / 100");
  EXPECT_EQ(TextAt(Line(5)), "Düello puanı: 7 / 100");
  EXPECT_EQ(TextAt(Line(6)), "En iyi düello skoru: 180 / 300");
  // The chosen page's tab is the lit one and takes no tap; the other one
  // brings its page back.
  EXPECT_FALSE(Tappable("AchievementsPanel/cmButton"));
  EXPECT_TRUE(Tappable("AchievementsPanel/hafButton"));
  Run("click hafButton\n");
  EXPECT_FALSE(Tappable("AchievementsPanel/hafButton"));
  EXPECT_TRUE(Shown(Line(1)));
  EXPECT_FALSE(Shown(Line(4)));
}

TEST_F(AchievementsViewTest, TheBackKeyAndTheBackControlReturnToTheProfile) {
  Start();
  for (const std::string& way : {std::string("back\n"), std::string("click AchievementsPanelBack\n")}) {
    Open();
    ASSERT_TRUE(Shown("AchievementsPanel")) << way;
    Run(way + "wait 0.2\n");
    EXPECT_FALSE(Shown("AchievementsPanel")) << way;
    EXPECT_TRUE(Shown("ProfilePanel")) << way;
    Run("click ProfilePanelBack\nwait 0.3\n");
  }
}

TEST_F(AchievementsViewTest, InEnglishAndFollowingThePlayerEachTimeItOpens) {
  Start("MainSceneEn");
  Open();
  EXPECT_EQ(TextAt(Line(1)), "Levels passed: 0 / 150");
  EXPECT_EQ(TextAt("AchievementsPanel/puanText"), "Your achievement points: 0 / 600");
  Run("back\nwait 0.2\n");
  Figures();
  Run("click AchievementsButton\nwait 0.3\n");
  EXPECT_EQ(TextAt(Line(1)), "Levels passed: 35 / 150");
  EXPECT_EQ(TextAt("AchievementsPanel/cmButton/Text"), "Duels");
}

}  // namespace
}  // namespace hf::testing
