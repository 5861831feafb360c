// What the puzzle and its result panels show: a level's end celebrates the
// heart given back and what it unlocked, a duel's questions not reached yet
// are faint (not failures), and the solved check stands clear of the jokers.
#include "../support/main_scene_fixture.hpp"
#include "puzzle/word_scramble.hpp"
#include "render/renderer.hpp"

namespace hf::testing {
namespace {

class ResultPanelsTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    ws = WordScramble::main.get();
    ASSERT_NE(ws, nullptr);
  }
  void PlayLevelToItsEnd() {
    Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 1\n");
    const int count = ws->soruSayisi;
    for (int q = 0; q < count; ++q) Run(q + 1 < count ? "solve\nwait 2.5\n" : "solve\nwait 1.5\n");
    ASSERT_TRUE(IsActive(ws->başarıPanel));
  }
  WordScramble* ws = nullptr;
};

TEST_F(ResultPanelsTest, ALevelsEndSaysTheHeartCameBackAndWhatOpened) {
  struct Case {
    int32_t level;          // levels done before
    const char* unlocked;   // "" : nothing
  };
  for (const Case& c : {Case{0, ""}, Case{4, "Maraton açıldı!"}, Case{9, "Düello açıldı!"}}) {
    SCOPED_TRACE(c.level);
    user->level = c.level;
    user->hak = 5;
    PlayLevelToItsEnd();
    const std::string notes = TextAt("başarıPanel/Card/LevelEndNotes");
    EXPECT_NE(notes.find("hakkın geri geldi"), std::string::npos) << notes;
    if (*c.unlocked) {
      EXPECT_NE(notes.find(c.unlocked), std::string::npos) << notes;
    } else {
      EXPECT_EQ(notes.find("açıldı"), std::string::npos) << notes;
    }
    Run("back\nwait 0.2\nback\nwait 0.2\n");
  }
}

TEST_F(ResultPanelsTest, ADuelsQuestionsNotReachedYetAreFaint) {
  ws->quizPanel->SetActive(true);
  ws->quizType = QuizType::Duel;
  for (size_t i = 0; i < ws->besliIcons.size(); ++i)
    ws->besliIcons[i]->GetComponent<engine::Image>()->sprite = ws->yanlisSprite;
  Advance(0.05);
  ws->besliIcons[0]->GetComponent<engine::Image>()->sprite = ws->defaultSprite;  // the first is on screen
  Advance(0.05);
  auto alpha = [&](size_t i) { return ws->besliIcons[i]->GetComponent<engine::Image>()->color.a; };
  EXPECT_EQ(alpha(0), 1.f);
  for (size_t i = 1; i < 5; ++i) EXPECT_LT(alpha(i), 0.5f) << i;
  // Played and then passed: a real "wrong" for now, drawn in full.
  ws->besliIcons[0]->GetComponent<engine::Image>()->sprite = ws->yanlisSprite;
  ws->besliIcons[1]->GetComponent<engine::Image>()->sprite = ws->defaultSprite;
  Advance(0.05);
  EXPECT_EQ(alpha(0), 1.f);
  EXPECT_EQ(alpha(1), 1.f);
  EXPECT_LT(alpha(2), 0.5f);
  ws->quizType = QuizType::Level;
  Advance(0.05);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(alpha(i), 1.f) << "other modes are drawn as they are";
}

TEST_F(ResultPanelsTest, TheSolvedCheckStandsClearOfTheJokers) {
  const engine::RectTransform& check = ws->cont->rect;
  const float checkBottom = check.anchoredPosition().y - check.sizeDelta.y / 2;
  for (engine::Button* joker : {ws->anlamJoker.get(), ws->katJoker.get(), ws->pasJoker.get()}) {
    const engine::RectTransform& j = joker->gameObject()->rect;
    EXPECT_GE(checkBottom, j.anchoredPosition().y + j.sizeDelta.y / 2) << joker->gameObject()->name;
  }
}

// Layout: the time-up panel's texts stay inside its card with room, and its
// missed-word strip clear below; the chosen tab is lit, not greyed; a record
// row's label keeps clear of its picture.
TEST_F(ResultPanelsTest, PanelsKeepTheirTextsClearOfTheirEdges) {
  auto rect = [&](const std::string& path) { return engine->FindIncludingInactive(path)->rect; };
  const auto card = rect("failedPanel/Card");
  const auto info2 = rect("failedPanel/Card/info2");
  EXPECT_GE(card.sizeDelta.y / 2 - (info2.anchoredPosition().y + info2.sizeDelta.y / 2), 16.f);
  const auto strip = rect("failedPanel/MissedStrip");
  EXPECT_LE(strip.anchoredPosition().y + strip.sizeDelta.y / 2, -card.sizeDelta.y / 2 - 4.f);
  for (int i = 0; i < 5; ++i) {
    const auto pic = rect("images[" + std::to_string(i) + "]");
    const auto label = rect("texts[" + std::to_string(i) + "]");
    EXPECT_GE((label.anchoredPosition().x - label.sizeDelta.x / 2) - (pic.anchoredPosition().x + pic.sizeDelta.x / 2),
              16.f) << i;
  }
}

TEST_F(ResultPanelsTest, TheChosenTabIsLitNotGreyed) {
  Run("click LeaderboardButton\nwait 0.5\n");
  auto* chosen = engine->FindIncludingInactive("LevelB")->GetComponent<engine::Button>();
  auto* other = engine->FindIncludingInactive("DuelB")->GetComponent<engine::Button>();
  ASSERT_FALSE(chosen->interactable) << "the board shown is the chosen tab";
  ASSERT_TRUE(other->interactable);
  EXPECT_EQ(render::LookOf(*chosen).saturation, 1.f);
  EXPECT_EQ(render::LookOf(*chosen).subtreeAlpha, 1.f);
  const engine::Color lit = chosen->gameObject()->GetComponent<engine::Image>()->color;
  const engine::Color plain = other->gameObject()->GetComponent<engine::Image>()->color;
  EXPECT_NE(lit.r, plain.r) << "the chosen tab stands out";
  Run("click DuelB\nwait 0.2\n");
  EXPECT_EQ(other->gameObject()->GetComponent<engine::Image>()->color.r, lit.r);
}

}  // namespace
}  // namespace hf
