#pragma once
// The achievements view, opened from the profile screen.
#include "platform/engine/object.hpp"

namespace hf::scenes {

// Builds the view under `stage`, hidden; the back control and the back key
// return to the screen beneath it.
engine::GameObject* BuildAchievements(engine::GameObject* stage, bool turkish);

}  // namespace hf::scenes
