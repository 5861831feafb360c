#pragma once
#include <string>

namespace hf::engine {
class Engine;
}
namespace hf {
class WordScramble;
}

namespace hf::scenes {

// The main scene in one of its two language variants.
void BuildMainScene(engine::Engine& e, bool turkish);

// The background music's piece for what is on screen: "play" while a level,
// the marathon or a review runs, "duel" in a duel, "menu" everywhere else.
std::string MusicFor(const WordScramble* puzzle);

}  // namespace hf::scenes
