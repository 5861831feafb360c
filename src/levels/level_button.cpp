#include "levels/level_button.hpp"

#include <cmath>
#include <sstream>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {
namespace {

// A decimal number without trailing zeros: 45 → "45", 22.5 → "22.5".
std::string Decimal(float v) {
  std::ostringstream ss;
  ss.precision(7);
  ss << v;
  return ss.str();
}

}  // namespace

LevelButton::LevelButton() {
  Operation("click", [this](const engine::Args& a) { click(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  Operation("setInfos", [this] { setInfos(); });
}

void LevelButton::Awake() { lm = LoginManager::instance; }

void LevelButton::setInfos() {
  UserData* u = UserData::Instance();
  const int L = u ? u->level : 0;
  auto* button = GetComponent<engine::Button>();
  // With a player level of 5, button 4 is done, button 5 is open but not done, and button 6 is
  // locked and can't be pressed. Missing user data counts as level 0.
  if (level < L) {
    if (auto* t = TextOf(levelText)) t->color = colorDone;
    SetActive(doneImage, true);
    SetActive(lockImage, false);
    if (button) button->interactable = true;
    return;
  }
  if (auto* t = TextOf(levelText)) t->color = colorFail;
  SetActive(doneImage, false);
  if (level == L) {
    SetActive(lockImage, false);
    if (button) button->interactable = true;
  } else {
    SetActive(lockImage, true);
    if (button) button->interactable = false;
  }
}

void LevelButton::click(bool autoOpen) {
  if (!lm) lm = LoginManager::instance;
  if (lm) {
    lm->gameLevel = level;
    lm->levelString = levelString;
    lm->levelTimeLimit = timeLimit;
  }
  const int q = level < 9 ? 3 : 5;
  const bool turkish = !lm || lm->languageIndex != 0;
  SetText(pLevelText, Str("levels.level_n", turkish, {std::to_string(level)}));
  SetText(pInfoText, Str("levels.button_info", turkish, {Decimal(timeLimit), std::to_string(q)}));
  if (auto* mine = GetComponent<engine::Image>()) SetSprite(pImage, mine->sprite);
  SetActive(levelGO, true);
  PlayAnimation(levelGO, autoOpen ? "PanelImageOpCD" : "PanelImageOpen");
}

void LevelButton::Inspect(engine::Inspector& out) const {
  out.Field("level", level);
  out.Field("levelString", levelString);
  out.Field("timeLimit", timeLimit);
}

// ---------------------------------------------------------------- LevelManager

LevelManager::LevelManager() {
  Operation("basla", [this] { basla(); });
  Operation("BaslaTek", [this](const engine::Args& a) { BaslaTek(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  Operation("StartLevel", [this] { StartLevel(); });
  Operation("Deactive", [this] { Deactive(); });
  Operation("Deactive2", [this] { Deactive2(); });
}

void LevelManager::Awake() {
  lm = LoginManager::instance;
  db = DBManager::Instance();
}

void LevelManager::Update() {
  if (!lm) lm = LoginManager::instance;
  if (lm) SetText(levelText, lm->levelString);
}

void LevelManager::basla() {
  UserData* u = UserData::Instance();
  const int L = u ? u->level : 0;
  for (auto& b : levelButtons)
    if (b)
      if (auto* lb = b->GetComponent<LevelButton>()) lb->setInfos();
  // Everything is hidden before one page is shown, so the page and arrows of an earlier call can't
  // stay on beside the new ones.
  for (auto& p : panels) SetActive(p, false);
  for (auto& b : buttons) SetActive(b, false);
  auto show = [&](size_t panel, std::initializer_list<size_t> arrows) {
    if (panel < panels.size() && panels[panel]) {
      SetActive(panels[panel], true);
      panels[panel]->rect.position = {0, 0, 0};
    }
    for (size_t a : arrows)
      if (a < buttons.size()) SetActive(buttons[a], true);
  };
  // A player level of 10 still opens page 0, while 11 opens page 1 with arrows 1 and 2. Above 30
  // it is the last page.
  if (L <= 10)
    show(0, {0});
  else if (L <= 20)
    show(1, {1, 2});
  else if (L <= 30)
    show(2, {3, 4});
  else
    show(3, {5});
}

void LevelManager::BaslaTek(bool wrongx) {
  wrong = wrongx;
  if (!lm) lm = LoginManager::instance;
  const int index = lm ? lm->gameLevel - 1 : -1;
  if (index >= 0 && index < static_cast<int>(levelButtons.size()) && levelButtons[index])
    if (auto* lb = levelButtons[index]->GetComponent<LevelButton>()) lb->click(true);
  Defer<&LevelManager::Deactive>(this, 3.0);
}

void LevelManager::Deactive() { Defer<&LevelManager::Deactive2>(this, 0.75); }

void LevelManager::Deactive2() { gameObject()->SetActive(false); }

void LevelManager::Inspect(engine::Inspector& out) const { out.Field("wrong", wrong); }

}  // namespace hf
