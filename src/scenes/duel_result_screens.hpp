#pragma once
// The duel result screen and the notices of a duel left by either player.
#include "platform/engine/object.hpp"

namespace hf {
class WordScramble;
class OyunSonuDuel;
}  // namespace hf

namespace hf::scenes {

// Builds them under `stage` and hands them to the puzzle controller and the
// application controller.
OyunSonuDuel* BuildDuelResultScreens(engine::GameObject* stage, WordScramble* puzzle, bool turkish);

// Puts `control`, made by another screen group, at the end of the result
// screen's row of controls, as tall as the others.
void AddResultControl(engine::GameObject* resultScreen, engine::GameObject* control);

}  // namespace hf::scenes
