#pragma once
// The duel screens of the main scene: the lobby with its room rows, the
// create control, the invitations switch and the outgoing invitation panel;
// the incoming invitation prompt with its countdown; the duel start screen
// with its failure panel; and the notice shown when a level was left by a
// focus loss.
#include "platform/engine/object.hpp"

namespace hf {
class LoginManager;
class WordScramble;
}  // namespace hf

namespace hf::scenes {

class MenuController;

void BuildLobbyScreens(engine::GameObject* stage, LoginManager* lm, WordScramble* puzzle, MenuController* menu,
                       bool turkish);

}  // namespace hf::scenes
