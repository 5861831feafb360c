#pragma once
// The leaderboards, profile and news screens, the login banner, and their
// buttons on the main menu.
#include "platform/engine/object.hpp"

namespace hf {
class LoginManager;
}

namespace hf::scenes {

// Builds the screens under `stage` (the main menu must be built already:
// its buttons for these screens go on it).
void BuildSocialScreens(engine::GameObject* stage, LoginManager* lm, bool turkish);
// Builds the login banner; built last, so that it shows over every screen.
void BuildLoginBanner(engine::GameObject* stage, LoginManager* lm, bool turkish);

}  // namespace hf::scenes
