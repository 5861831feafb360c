#pragma once
// Script support for the shared components: `state` (the signed-in player
// as JSON) and `set Component.field VALUE` (the few fields a script may
// start the player at).
namespace hf::engine {
class Automation;
}

namespace hf::core {

void RegisterAutomation(engine::Automation& automation);

}  // namespace hf::core
