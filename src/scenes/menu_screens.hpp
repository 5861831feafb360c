#pragma once
// The single-player screens of the main scene: the main menu, the level map
// and its level panel, the level result panels, the marathon panel and the
// heart panel, with the controller that binds their buttons.
#include <functional>
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {
class LoginManager;
class WordScramble;
class LevelHandler;
class Levelicon;
class HakPanel;
class MaratonHandler;
}  // namespace hf

namespace hf::scenes {

// What the screens' buttons do where no component of the game owns the
// control: moving between screens, and the heart check in front of every
// start (a start with no hearts opens the heart panel instead).
class MenuController : public engine::ComponentOf<MenuController> {
 public:
  HF_COMPONENT_NAME(MenuController)
  MenuController();
  MenuController(const MenuController&) = delete;

  bool turkish = true;
  ObjRef mainMenu, levelMap, levelPanel, heartPanel, marathonPanel, infoPanel;
  ObjRef playerName, playerLevel, playerPic, heartCount;
  ObjRef nextLevelButton;  // on the success panel; hidden after the last level
  // The back key's questions: leave the running level or marathon (it is
  // lost), quit the game from the main menu.
  ObjRef leaveConfirm, leaveText, quitConfirm;
  LevelHandler* levels = nullptr;
  Levelicon* levelIcon = nullptr;
  MaratonHandler* marathon = nullptr;
  WordScramble* puzzle = nullptr;

  void OpenLevels();
  void OpenLevelPanel();
  void PlayLevel();
  // The failure panel's retry: with a heart left it plays the failed level
  // again (the other five words after a first failure, a new draw after a
  // second); with none it opens the heart panel instead.
  void RetryLevel();
  void OpenMarathon();
  void PlayMarathon();
  void OpenHearts();
  void OpenDuels();
  // A promotion's way into the marathon or the duels: while the mode is
  // still locked for the player, the levels that open it instead.
  void OpenMarathonOrLevels();
  void OpenDuelsOrLevels();
  void BackToMenu();
  void BackToMap();
  // Hides every screen of the menu and the level results (a duel that
  // starts on any of them takes the whole screen).
  void HideAll();
  // Leaves a running level or marathon: its countdown and pending steps stop
  // and the heart it took stays spent.
  void LeaveQuiz();
  // Asks before leaving the running level, marathon, review or duel, in the
  // mode's own words (the puzzle's leave control and the back key alike).
  void AskLeave();
  // The quit question (the main menu's back key, the settings' quit).
  void AskQuit();
  // The back key: closes the panel on top; in a level or a marathon asks
  // before leaving it; on the map or the marathon screen goes back to the
  // main menu; on the main menu asks before quitting; on any other screen
  // goes back to the main menu. It never quits by itself.
  bool Back();
  // The questions go over every screen (built last, drawn on top).
  void QuestionsToFront();
  void OnDestroy() override;
  void Update() override;
  void Inspect(engine::Inspector& out) const override;
  // The player's strip (name, level and rank, picture) and the heart count
  // as UserData has them now; every frame while the menu is shown, and once
  // when the menu is built, so that its first frame shows them too.
  void ShowPlayer();
  // A level's or a marathon's result is on screen, with its controls.
  bool ResultShown() const;
  // Leaving a result: an interstitial earned on it shows first and `next`
  // runs once it has closed (true); false when none is due.
  bool AdvertBeforeLeaving(std::function<void()> next);

 private:
  bool HasHearts() const;
  int lastLevel_ = -1;
};

// Builds the screens under `canvas` and wires them to `puzzle`; `lm` is
// handed the lock covers and the heart panel it shows for the subsystems.
MenuController* BuildMenuScreens(engine::GameObject* canvas, WordScramble* puzzle, LoginManager* lm, bool turkish);

}  // namespace hf::scenes
