#pragma once
// A screen that shows a bit of everything the front end draws: Turkish
// texts, colour markup, a row of letter tiles, hearts, avatars, flags, level
// icons, marks and buttons in their states.
#include "platform/engine/engine.hpp"

namespace hf::render::testing {

// Builds the showcase on a 1500×720 canvas named "Canvas".
void BuildShowcase(engine::Engine& e);

}  // namespace hf::render::testing
