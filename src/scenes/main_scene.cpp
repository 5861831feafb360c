#include "scenes/main_scene.hpp"

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/account_screens.hpp"
#include "scenes/duel_result_screens.hpp"
#include "scenes/lobby_screens.hpp"
#include "scenes/menu_screens.hpp"
#include "scenes/puzzle_screen.hpp"
#include "scenes/review_screens.hpp"
#include "scenes/settings_screens.hpp"
#include "scenes/social_screens.hpp"
#include "scenes/widgets.hpp"
#include "ui/background_music.hpp"
#include "ui/screen_utilities.hpp"

namespace hf::scenes {

std::string MusicFor(const WordScramble* puzzle) {
  if (puzzle && IsActive(puzzle->quizPanel)) return puzzle->quizType == QuizType::Duel ? "duel" : "play";
  return "menu";
}

namespace {

// The menus have their calm piece and a running puzzle its livelier one; a
// question over the running puzzle (the leave question, a held countdown)
// ducks the music. The music's object outlives the scene, so that switching
// the language does not start the piece again: each main scene gives it
// its own rule.
void BuildBackgroundMusic(engine::Engine& e, WordScramble* puzzle, MenuController* menu) {
  BackgroundMusic* music = e.FindObjectOfType<BackgroundMusic>(true);
  if (!music) {
    GameObject* g = e.CreateObject("BackgroundMusic");
    e.DontDestroyOnLoad(g);
    music = g->AddComponent<BackgroundMusic>();
  }
  engine::Ref<WordScramble> p(puzzle);
  engine::Ref<MenuController> m(menu);
  music->pick = [p] { return MusicFor(p.get()); };
  music->duck = [p, m] {
    if (!p || !IsActive(p->quizPanel)) return false;
    return p->CountdownHeld() || (m && IsActive(m->leaveConfirm));
  };
}

}  // namespace

void BuildMainScene(engine::Engine& e, bool turkish) {
  // The controller fits the canvas to the screen when it wakes.
  GameObject* canvas = MakeCanvas(e, "Canvas");
  MakeFullPanel(canvas, "Background", palette::Background);

  // The controller comes first: the screens' components find it when they wake.
  GameObject* controller = e.CreateObject("LoginManager");
  controller->SetActive(false);
  auto* lm = controller->AddComponent<LoginManager>();
  lm->languageIndex = turkish ? 1 : 0;
  lm->updateIndex2 = HARFIYEN_VERSION;
  lm->canvas = canvas;
  controller->SetActive(true);

  // The screens are laid out for one stage size, kept whole on narrower screens.
  GameObject* stage = MakeStage(canvas);
  WordScramble* puzzle = BuildPuzzleScreen(stage, turkish);
  MenuController* menu = BuildMenuScreens(stage, puzzle, lm, turkish);
  BuildSocialScreens(stage, lm, turkish);
  BuildAccountScreens(stage, lm, turkish);
  BuildDuelResultScreens(stage, puzzle, turkish);
  BuildSettingsScreens(stage, lm, menu, turkish);
  BuildLoginBanner(stage, lm, turkish);
  BuildLobbyScreens(stage, lm, puzzle, menu, turkish);
  BuildReviewScreens(stage, puzzle, menu, turkish);
  // The leave and quit questions come up over every screen; an invitation
  // still comes up over them.
  menu->QuestionsToFront();
  if (lm->invitePanel) lm->invitePanel->SetAsLastSibling();
  // The long-lived components: the player state and the database component,
  // which starts with the first frame.
  UserData::Instance();
  DBManager::Instance();
  BuildBackgroundMusic(e, puzzle, menu);
  // A screen helper set up wrongly is reported now, not found out at play.
  ReportConfigurationErrors(*canvas);
}

}  // namespace hf::scenes
