#include <gtest/gtest.h>

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"
#include "levels/level_button.hpp"
#include "levels/level_handler.hpp"
#include "platform/engine/engine.hpp"

namespace hf {
namespace {
using engine::GameObject;

class LevelMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both singletons outlive a test, so they are reset before Instance is taken and again in
    // TearDown.
    UserData::ResetForTests();
    DBManager::ResetForTests();
    user = UserData::Instance();
    GameObject* lmObj = e.CreateObject("LoginManager");
    lm = lmObj->AddComponent<LoginManager>();
    GameObject* map = e.CreateObject("LevelMap");
    // Texts are read back with GetText, so these objects need a Text component; the image and
    // button slots are only switched on and off.
    auto text = [&](const std::string& name) {
      GameObject* g = e.CreateObject(name, map);
      g->AddComponent<engine::Text>();
      return ObjRef(g);
    };
    handler = map->AddComponent<LevelHandler>();
    for (int i = 0; i < 10; ++i) {
      handler->levelInfo.push_back(text("levelInfo[" + std::to_string(i) + "]"));
      handler->levelInfo2.push_back(text("levelInfo2[" + std::to_string(i) + "]"));
      handler->levelNo.push_back(text("levelNo[" + std::to_string(i) + "]"));
      handler->doneImages.push_back(e.CreateObject("doneImages[" + std::to_string(i) + "]", map));
      handler->lockImages.push_back(e.CreateObject("lockImages[" + std::to_string(i) + "]", map));
    }
    handler->headerText = text("headerText");
    handler->headerLevel = text("headerLevel");
    handler->levelHeader = text("levelHeader");
    handler->levelTimeInfo = text("levelTimeInfo");
    handler->buttonLeft = e.CreateObject("buttonLeft", map);
    handler->buttonRight = e.CreateObject("buttonRight", map);
    handler->baslaButon = e.CreateObject("baslaButon", map);
    handler->sonLevel = e.CreateObject("sonLevel", map);
  }
  void TearDown() override {
    // The engine stops before the resets, so components are taken down while the user data they
    // work with still exists.
    e.Shutdown();
    UserData::ResetForTests();
    DBManager::ResetForTests();
  }
  // "d" done, "l" locked, a number for the current level.
  std::vector<std::string> Marks() {
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
      bool done = IsActive(handler->doneImages[i]), locked = IsActive(handler->lockImages[i]);
      std::string no = GetText(handler->levelNo[i]);
      // A slot counts as done or locked only if the other image is hidden and the number is empty;
      // otherwise its number text is returned, which is empty for a slot with neither or both
      // images.
      out.push_back(done && !locked && no.empty() ? "d" : locked && !done && no.empty() ? "l" : no);
    }
    return out;
  }
  engine::Engine e;
  UserData* user;
  LoginManager* lm;
  LevelHandler* handler;
};

TEST_F(LevelMapTest, MapPagesByLevel) {
  using V = std::vector<std::string>;
  // L is the number of finished levels and the page is L / 10, except that 150 / 10 = 15 stays on
  // 14, the last page. There the start button gives way to sonLevel.
  struct Case {
    int L, page;
    V marks;
    bool left, right, start;
  } cases[] = {
      {0, 0, {"1", "l", "l", "l", "l", "l", "l", "l", "l", "l"}, false, true, true},
      {10, 1, {"d", "d", "d", "d", "d", "d", "d", "d", "d", "d"}, true, true, true},
      {149, 14, {"d", "d", "d", "d", "d", "d", "d", "d", "d", "150"}, true, false, true},
      {150, 14, {"d", "d", "d", "d", "d", "d", "d", "d", "d", "d"}, true, false, false},
  };
  for (const auto& c : cases) {
    user->level = c.L;
    handler->Basla();
    SCOPED_TRACE("L=" + std::to_string(c.L));
    EXPECT_EQ(handler->pageIndex, c.page);
    if (c.L == 10) {
      // The map opens on the page of the next level: page 1, level 11 current.
      EXPECT_EQ(Marks(), (V{"11", "l", "l", "l", "l", "l", "l", "l", "l", "l"}));
      // SetInfos draws whatever page pageIndex names, whereas Basla chooses the page from the
      // level first.
      handler->pageIndex = 0;
      handler->SetInfos();
      EXPECT_EQ(Marks(), c.marks) << "page 0 is finished";
      // Page 1 is drawn again because the arrow checks below expect the page on which the map
      // opened.
      handler->pageIndex = 1;
      handler->SetInfos();
    } else {
      EXPECT_EQ(Marks(), c.marks);
    }
    EXPECT_EQ(IsActive(handler->buttonLeft), c.left);
    EXPECT_EQ(IsActive(handler->buttonRight), c.right);
    EXPECT_EQ(IsActive(handler->baslaButon), c.start);
    EXPECT_EQ(IsActive(handler->sonLevel), !c.start);
  }
  // The last row leaves the map on page 14, so these texts belong to levels 141 to 150.
  EXPECT_EQ(GetText(handler->headerText), "Litterateurs");
  EXPECT_EQ(GetText(handler->headerLevel), "(Leveller 141-150)");
  EXPECT_EQ(GetText(handler->levelInfo[4]), "Most Difficult Words - 5");
  EXPECT_EQ(GetText(handler->levelInfo2[9]), "(Karışık Kelimeler)");
}

TEST_F(LevelMapTest, NextLevelTurksThePageAfterHalfASecondWithoutArrowsMeanwhile) {
  // 35 finished levels open page 35 / 10 = 3, a middle page where both arrows would normally show.
  user->level = 35;
  handler->Basla();
  ASSERT_EQ(handler->pageIndex, 3);
  handler->NextLevel(1);
  // 0.45 s is just short of the half second, so the old header remains; another 0.1 s brings the
  // total to 0.55 and the page turns.
  e.Advance(0.45);
  EXPECT_FALSE(IsActive(handler->buttonLeft));
  EXPECT_FALSE(IsActive(handler->buttonRight));
  EXPECT_EQ(GetText(handler->headerLevel), "(Leveller 31-40)");
  e.Advance(0.1);
  EXPECT_EQ(handler->pageIndex, 4);
  EXPECT_EQ(GetText(handler->headerLevel), "(Leveller 41-50)");
  EXPECT_TRUE(IsActive(handler->buttonLeft));
  EXPECT_TRUE(IsActive(handler->buttonRight));
  // The current level is 36, so all ten levels from 41 to 50 are still locked.
  EXPECT_EQ(Marks(), (std::vector<std::string>(10, "l")));
}

TEST_F(LevelMapTest, LevelPanelTexts) {
  struct Case {
    int L;
    const char* header;
    const char* time;
    int count;
  } cases[] = {
      {0, "Level 1: <color=lime>Numbers/Sayılar</color>", "60 saniyede 5 kelimeyi bul!", 5},
      {9, "Level 10: <color=lime>Mixed Words/Karışık Kelimeler</color>", "100 saniyede 10 kelimeyi bul!", 10},
      {10, "Level 11: <color=lime>Jobs/Meslekler</color>", "45 saniyede 5 kelimeyi bul!", 5},
      {74, "Level 75: <color=lime>Math - 4/Matematik</color>", "45 saniyede 5 kelimeyi bul!", 5},
  };
  for (auto c : cases) {
    user->level = c.L;
    handler->LevelData();
    EXPECT_EQ(GetText(handler->levelHeader), c.header);
    EXPECT_EQ(GetText(handler->levelTimeInfo), c.time);
    EXPECT_EQ(handler->soruSayisi, c.count);
  }
  user->level = 150;
  handler->LevelData();
  EXPECT_EQ(GetText(handler->levelHeader), cases[3].header) << "nothing past the last level";
}

TEST_F(LevelMapTest, LeveliconShowsTheNextLevelsIconAndTheHeartButtonAtZero) {
  GameObject* panel = e.CreateObject("LevelPanel");
  auto* li = panel->AddComponent<Levelicon>();
  li->icon = {e.CreateObject("icon[0]", panel), e.CreateObject("icon[1]", panel)};
  for (auto& i : li->icon) i->AddComponent<engine::Image>();
  li->hakButon = e.CreateObject("hakButon", panel);
  // The finished count is also the zero-based row of the next level: 3 means level 4 with icon 6.
  // Levels 10 and 121 have no icon and use picture 0.
  for (auto [L, want] : {std::pair{0, "levelicon/2"}, {9, "levelicon/0"}, {120, "levelicon/0"}, {3, "levelicon/6"}}) {
    user->level = L;
    li->Beginicon();
    EXPECT_EQ(ImageOf(li->icon[0])->sprite, want) << L;
    EXPECT_EQ(ImageOf(li->icon[1])->sprite, want) << L;
  }
  user->hak = 1;
  // The heart button is refreshed by the frame update, so a frame must run after each change of
  // the count.
  e.Frame(0.016);
  EXPECT_FALSE(IsActive(li->hakButon));
  user->hak = 0;
  e.Frame(0.016);
  EXPECT_TRUE(IsActive(li->hakButon)) << "shown from the first frame at 0";
  user->hak = -1;
  e.Frame(0.016);
  EXPECT_TRUE(IsActive(li->hakButon));
}

TEST_F(LevelMapTest, LevelButtonMarksAndPanelText) {
  GameObject* b = e.CreateObject("LevelButton4");
  b->AddComponent<engine::Button>();
  // The button's own picture is set here because a click copies it to the panel's pImage.
  b->AddComponent<engine::Image>()->sprite = "levelicon/6";
  auto* lb = b->AddComponent<LevelButton>();
  lb->level = 4;
  lb->timeLimit = 60;
  lb->levelString = "Things";
  lb->doneImage = e.CreateObject("done", b);
  lb->lockImage = e.CreateObject("lock", b);
  lb->levelGO = e.CreateObject("levelGO");
  lb->pInfoText = e.CreateObject("pInfoText", lb->levelGO.get());
  lb->pInfoText->AddComponent<engine::Text>();
  lb->pLevelText = e.CreateObject("pLevelText", lb->levelGO.get());
  lb->pLevelText->AddComponent<engine::Text>();
  lb->pImage = e.CreateObject("pImage", lb->levelGO.get());
  lb->pImage->AddComponent<engine::Image>();
  // The panel starts closed, so finding it active later proves that click opened it.
  lb->levelGO->SetActive(false);

  struct Case {
    int L;
    bool done, lock, usable;
  } cases[] = {{5, true, false, true}, {4, false, false, true}, {3, false, true, false}};
  for (auto c : cases) {
    user->level = c.L;
    lb->setInfos();
    EXPECT_EQ(IsActive(lb->doneImage), c.done) << c.L;
    EXPECT_EQ(IsActive(lb->lockImage), c.lock) << c.L;
    EXPECT_EQ(b->GetComponent<engine::Button>()->interactable, c.usable) << c.L;
  }
  lm->languageIndex = 1;
  // The argument selects the opening animation: false plays PanelImageOpen, true plays
  // PanelImageOpCD.
  lb->click(false);
  EXPECT_EQ(GetText(lb->pInfoText), "60 sanİyede 3 soruyu\ndoğru cevapla!");
  EXPECT_EQ(GetText(lb->pLevelText), "Level 4");
  // A click also stores the chosen level and its name in the login manager.
  EXPECT_EQ(lm->gameLevel, 4);
  EXPECT_EQ(lm->levelString, "Things");
  EXPECT_TRUE(IsActive(lb->levelGO));
  EXPECT_EQ(ImageOf(lb->pImage)->sprite, "levelicon/6");
  EXPECT_EQ(lb->levelGO->GetComponent<engine::Animation>()->current, "PanelImageOpen");
  lm->languageIndex = 0;
  // Level 4 with 60 seconds asked for 3 questions; level 12 with 45 seconds asks for 5, in English
  // this time.
  lb->timeLimit = 45;
  lb->level = 12;
  lb->click(true);
  EXPECT_EQ(GetText(lb->pInfoText), "to complete level, In 45 seconds\nAnswer all 5 questions correctly!");
  EXPECT_EQ(lb->levelGO->GetComponent<engine::Animation>()->current, "PanelImageOpCD");
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

TEST_F(LevelMapTest, FortyButtonPanelPicksThePageAndOpensTheCurrentLevelByItself) {
  GameObject* root = e.CreateObject("LevelManager");
  auto* mgr = root->AddComponent<LevelManager>();
  for (int p = 0; p < 4; ++p) {
    mgr->panels.emplace_back(e.CreateObject("panels[" + std::to_string(p) + "]", root));
    // The panels start away from the origin so that the position check below can show that the
    // chosen one was moved there.
    mgr->panels.back()->rect.position = {300, 40, 0};
  }
  for (int b = 0; b < 6; ++b) mgr->buttons.emplace_back(e.CreateObject("buttons[" + std::to_string(b) + "]", root));
  for (int i = 0; i < 40; ++i) {
    GameObject* g = e.CreateObject("levelButtons[" + std::to_string(i) + "]", root);
    g->AddComponent<engine::Button>();
    auto* lb = g->AddComponent<LevelButton>();
    // Levels count from 1 and the list from 0, so level 3 is found at levelButtons[2].
    lb->level = i + 1;
    lb->timeLimit = 45;
    lb->levelGO = e.CreateObject("levelGO" + std::to_string(i), root);
    lb->levelGO->SetActive(false);
    mgr->levelButtons.emplace_back(g);
  }
  struct Case {
    int L;
    int panel;
    std::vector<int> arrows;
  } cases[] = {{10, 0, {0}}, {11, 1, {1, 2}}, {30, 2, {3, 4}}, {31, 3, {5}}};
  for (const auto& c : cases) {
    user->level = c.L;
    mgr->basla();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(IsActive(mgr->panels[p]), p == c.panel) << c.L;
    for (int b = 0; b < 6; ++b)
      EXPECT_EQ(IsActive(mgr->buttons[b]), std::count(c.arrows.begin(), c.arrows.end(), b) == 1) << c.L;
    EXPECT_EQ(mgr->panels[c.panel]->rect.position, (engine::Vec3{0, 0, 0}));
  }
  user->level = 2;
  // The game level differs from the user's level to show which one BaslaTek opens: button 3, not
  // button 2.
  lm->gameLevel = 3;
  mgr->BaslaTek(true);
  EXPECT_TRUE(mgr->wrong);
  auto* third = mgr->levelButtons[2]->GetComponent<LevelButton>();
  EXPECT_TRUE(IsActive(third->levelGO));
  EXPECT_EQ(third->levelGO->GetComponent<engine::Animation>()->current, "PanelImageOpCD");
  // 3.5 s lies before the closing time of 3 + 0.75 = 3.75 s, and the next 0.4 s takes the total to
  // 3.9, past it.
  e.Advance(3.5);
  EXPECT_TRUE(root->activeSelf()) << "closes 3 s and then 0.75 s later";
  e.Advance(0.4);
  EXPECT_FALSE(root->activeSelf());
}

TEST_F(LevelMapTest, EndingPanelShowsOneOfItsTwoParts) {
  GameObject* root = e.CreateObject("Ending");
  auto* h = root->AddComponent<PuzzleEndingHandler>();
  h->mainGO = e.CreateObject("mainGO", root);
  h->resGO = e.CreateObject("resGO", root);
  h->panel = e.CreateObject("panel", root);
  // The panel starts hidden, so its active state after the first click shows that resClick opens
  // it as well as choosing the part.
  h->panel->SetActive(false);
  h->resClick();
  EXPECT_TRUE(IsActive(h->resGO));
  EXPECT_FALSE(IsActive(h->mainGO));
  EXPECT_TRUE(IsActive(h->panel));
  // The panel is still open here, so this click must swap the parts, hiding the one shown before.
  h->mainClick();
  EXPECT_TRUE(IsActive(h->mainGO));
  EXPECT_FALSE(IsActive(h->resGO));
}

}  // namespace
}  // namespace hf
