/*
 * Declares the button that knows one level's number, title and time, and the manager that
 * refreshes the buttons and switches pages. They share the chosen level through LoginManager
 * rather than by calling back to each other.
 */
#pragma once
// The forty-button level panel: one LevelButton per level, four pages.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

class LoginManager;
class DBManager;

class LevelButton : public engine::ComponentOf<LevelButton> {
 public:
  HF_COMPONENT_NAME(LevelButton)
  LevelButton();
  // Compared with the player's level: below it the button is done, equal to it open, above it
  // locked.
  int32_t level = 0;
  engine::Ref<engine::GameObject> doneImage;
  engine::Ref<engine::GameObject> lockImage;
  engine::Ref<engine::GameObject> levelGO;
  engine::Color colorDone = engine::Color::Green();
  engine::Color colorFail = engine::Color::White();
  engine::Ref<engine::GameObject> levelText;
  engine::Ref<engine::GameObject> pLevelText;
  engine::Ref<engine::GameObject> pContText;
  engine::Ref<engine::GameObject> pInfoText;
  LoginManager* lm = nullptr;
  engine::Ref<engine::GameObject> pImage;
  std::string levelString;
  // May hold a fraction of a second; the panel text then prints it without trailing zeros.
  float timeLimit = 0;

  void Awake() override;
  void click(bool autoOpen);
  void setInfos();
  void Inspect(engine::Inspector& out) const override;
};

class LevelManager : public engine::ComponentOf<LevelManager> {
 public:
  HF_COMPONENT_NAME(LevelManager)
  LevelManager();
  // Ordered by level, since BaslaTek takes the button of level n from index n - 1. Null entries
  // are skipped.
  std::vector<engine::Ref<engine::GameObject>> levelButtons;  // 40
  std::vector<engine::Ref<engine::GameObject>> panels;        // 4
  std::vector<engine::Ref<engine::GameObject>> buttons;       // 6 page arrows
  LoginManager* lm = nullptr;
  DBManager* db = nullptr;
  // Keeps the argument of the last BaslaTek call, which Inspect reports.
  bool wrong = false;
  engine::Ref<engine::GameObject> levelText;
  engine::Ref<engine::GameObject> hakPanel;
  engine::Ref<engine::GameObject> levelPanel;
  engine::Ref<engine::GameObject> quizManagerGO;
  engine::Ref<engine::GameObject> loginUyari;

  void Awake() override;
  void Update() override;
  void basla();
  void BaslaTek(bool wrongx);
  void StartLevel() {}
  void Deactive();
  void Deactive2();
  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
