#pragma once
// The settings panel (opened from the main menu), the start-up promotions,
// the rating prompt and the house-advert banner of the main menu.
#include <functional>

#include "platform/engine/object.hpp"

namespace hf {
class LoginManager;
}

namespace hf::scenes {

class MenuController;

// An animation moment: runs `action` each time its object is shown.
class OnShown : public engine::ComponentOf<OnShown> {
 public:
  HF_COMPONENT_NAME(OnShown)
  explicit OnShown(std::function<void()> action = {}) : action(std::move(action)) {}
  std::function<void()> action;
  void OnEnable() override {
    if (action) action();
  }
};

// Builds the screens under `stage` and binds them to the controller `lm`
// and the menu `menu` (the promotions take the player to its modes).
void BuildSettingsScreens(engine::GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish);

}  // namespace hf::scenes
