// The back key on every screen and panel, pressed the way a player presses
// it: an Escape key event and then the window's close event, through the
// window's own event loop. Each row reaches its screen by taps, as a player
// does; then Escape closes the panel on top or goes back one screen (only
// the main menu asks before quitting), what comes up is on top where a
// finger would land, and closing the window ends the game from anywhere.
#include <SDL.h>

#include "../support/main_scene_fixture.hpp"
#include "puzzle/word_scramble.hpp"
#include "render/front_end.hpp"

namespace hf::testing {
namespace {

// Presses Escape on the second frame of the window, looks at the screens a
// few frames later, and closes the window.
class EscapeProbe : public engine::ComponentOf<EscapeProbe> {
 public:
  HF_COMPONENT_NAME(EscapeProbe)
  std::function<void()> look;
  int frames = 0;
  bool quitBeforeClose = false;
  void Update() override {
    ++frames;
    if (frames == 2) Push(SDL_KEYDOWN);
    if (frames == 8) {
      quitBeforeClose = engine::engine().QuitRequested();
      if (look) look();
      Push(SDL_QUIT);  // the window's close button
    }
    if (frames > 600) engine::engine().Quit();  // never hang the run
  }

 private:
  static void Push(Uint32 type) {
    SDL_Event ev{};
    ev.type = type;
    if (type == SDL_KEYDOWN) ev.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&ev);
  }
};

struct Row {
  const char* name;
  std::string reach;      // script lines: the taps that bring the screen up
  std::string before;     // shown before Escape
  std::string gone;       // hidden after Escape ("" : nothing goes)
  std::string top;        // shown after Escape, and what a tap there reaches
  std::string textOf{};   // a text shown after Escape …
  std::string contains{};  // … holds this
  int level = 0;           // the player's level (the marathon opens at 5, duels at 10)
  friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

// Taps from the main menu to a running level, marathon and review.
const std::string kLevel = "click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 2\n";
const std::string kMarathon = "click MarathonButton\nwait 0.6\n";
const std::string kLobby = "click DuelButton\nwait 2\n";

const Row kRows[] = {
    {"MainMenuAsksBeforeQuitting", "", "MainMenu", "", "QuitConfirm/Card/QuitConfirmNo"},
    {"TheQuitQuestionCloses", "back\n", "QuitConfirm", "QuitConfirm", "MainMenu/LevelsButton"},
    {"LevelMapGoesToTheMenu", "click LevelsButton\nwait 0.6\n", "LevelMap", "LevelMap", "MainMenu/LevelsButton"},
    {"LevelPanelCloses", "click LevelsButton\nwait 0.6\nclick baslaButon\n", "LevelPanel", "LevelPanel",
     "LevelMap/baslaButon"},
    {"HeartPanelCloses", "click HeartsButton\n", "HakPanel", "HakPanel", "MainMenu/LevelsButton"},
    {"RunningLevelAsks", kLevel, "QuizPanel", "", "LeaveConfirm/Card/LeaveConfirmNo", "LeaveConfirm/Card/Text",
     "Seviyeden çıkılsın mı?"},
    {"TheLevelsLeaveQuestionCloses", kLevel + "click QuizLeave\n", "LeaveConfirm", "LeaveConfirm", "QuizPanel/QuizLeave"},
    {"LevelFailurePanelGoesToTheMap", kLevel + "wait 62\n", "failedPanel", "failedPanel", "LevelMap/baslaButon"},
    {"MarathonScreenGoesToTheMenu", kMarathon, "marathonPanel", "marathonPanel", "MainMenu/LevelsButton", "", "", 5},
    {"MarathonInfoCloses", kMarathon + "click InfoButton\n", "TecrubePanel", "TecrubePanel",
     "marathonPanel/ilk/MarathonStart", "", "", 5},
    {"RunningMarathonAsks", kMarathon + "click MarathonStart\nwait 2\n", "QuizPanel", "",
     "LeaveConfirm/Card/LeaveConfirmNo", "LeaveConfirm/Card/Text", "Maratondan çıkılsın mı?", 5},
    {"ReviewScreenGoesToTheMenu", "click ReviewButton\nwait 0.2\n", "ReviewPanel", "ReviewPanel",
     "MainMenu/LevelsButton"},
    {"DuelLobbyGoesToTheMenu", kLobby, "lobbyPanel", "lobbyPanel", "MainMenu/LevelsButton", "", "", 10},
    {"LeaderboardsGoToTheMenu", "click LeaderboardButton\nwait 0.5\n", "HighscorePanel", "HighscorePanel",
     "MainMenu/LevelsButton"},
    {"NewsGoesToTheMenu", "click NewsButton\nwait 0.5\n", "NewsPanel", "NewsPanel", "MainMenu/LevelsButton"},
    {"ProfileGoesToTheMenu", "click ProfileButton\nwait 0.5\n", "ProfilePanel", "ProfilePanel",
     "MainMenu/LevelsButton"},
    {"ProfileEditorGoesToTheProfile", "click ProfileButton\nwait 0.5\nclick ProfileEdit\nwait 0.5\n", "firstLog",
     "firstLog", "ProfilePanel/ProfileCard/ProfileEdit"},
    {"SettingsClose", "click SettingsButton\nwait 0.5\n", "SettingsPanel", "SettingsPanel", "MainMenu/LevelsButton"},
    {"SettingsQuitQuestionCloses", "click SettingsButton\nwait 0.5\nclick QuitButton\n", "QuitConfirm",
     "QuitConfirm", "QuitButton"},
};

class BackKeyTableTest : public MainSceneFixture, public ::testing::WithParamInterface<Row> {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void SetUp() override {
    MainSceneFixture::SetUp();
    // Taps land where a finger would: on whatever is drawn on top there.
    render::RegisterAutomation(*automation, *engine, "");
    Start();
    renderer_ = render::NewScriptRenderer("");
  }
  std::unique_ptr<render::ScriptRenderer> renderer_;
};

TEST_P(BackKeyTableTest, EscapeGoesBackOneStepAndTheWindowsCloseEndsTheGame) {
  const Row& row = GetParam();
  user->level = row.level;
  Advance(0.1);
  Run(row.reach);
  ASSERT_TRUE(Shown(row.before)) << row.before << " is up before Escape";

  // What the screens look like a few frames after Escape, in the window.
  bool goneHidden = true, topShown = false, topReached = false;
  std::string tapped, text;
  auto* probe = engine->CreateObject("EscapeProbe")->AddComponent<EscapeProbe>();
  probe->look = [&] {
    if (!row.gone.empty()) goneHidden = !Shown(row.gone);
    engine::GameObject* top = engine->FindIncludingInactive(row.top);
    topShown = top && top->activeInHierarchy();
    engine->screenWidth = 1500;
    engine->screenHeight = 720;
    engine::GameObject* hit = top ? renderer_->TapTarget(*engine, top) : nullptr;
    tapped = hit ? hit->name : "nothing";
    topReached = hit == top;
    if (!row.textOf.empty()) {
      engine::GameObject* t = engine->FindIncludingInactive(row.textOf);
      auto* tx = t ? t->GetComponent<engine::Text>() : nullptr;
      text = tx ? tx->text : "";
    }
  };
  render::WindowOptions window;
  window.vsync = false;
  EXPECT_EQ(render::RunWindow(*engine, window), 0);

  EXPECT_FALSE(probe->quitBeforeClose) << "Escape never quits at once";
  EXPECT_TRUE(goneHidden) << row.gone << " goes";
  EXPECT_TRUE(topShown) << row.top << " is shown";
  EXPECT_TRUE(topReached) << "a tap on " << row.top << " reaches " << tapped;
  if (!row.contains.empty()) {
    EXPECT_NE(text.find(row.contains), std::string::npos) << text;
  }
  EXPECT_TRUE(engine->QuitRequested()) << "the window's close button ends the game";
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, BackKeyTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf::testing
