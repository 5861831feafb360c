#pragma once
// The account screens of the main scene: the first-login and profile panel
// with its picture picker, profile and log-in forms and warning pages, the
// flag picker, and the update and offline panels.
namespace hf {
class LoginManager;
}
namespace hf::engine {
class GameObject;
}

namespace hf::scenes {

// Builds the screens under `canvas`, hands them to `lm` and makes the main
// menu's player strip open the profile panel.
void BuildAccountScreens(engine::GameObject* canvas, LoginManager* lm, bool turkish);

}  // namespace hf::scenes
