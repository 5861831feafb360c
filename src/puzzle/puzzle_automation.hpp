#pragma once
// Script support for the puzzle: the tile names "charObjects[i]" and the
// `solve` command.
namespace hf::engine {
class Automation;
}

namespace hf::puzzle {

void RegisterAutomation(engine::Automation& automation);

}  // namespace hf::puzzle
