#pragma once
// The puzzle screen of the main scene: the header, the progress marks, the
// countdown, the meaning box, the row of letter tiles with its frame, the
// solved highlight and the duel's jokers, wired to the puzzle controller.
namespace hf {
class WordScramble;
namespace engine {
class GameObject;
}
}  // namespace hf

namespace hf::scenes {

// Creates every object of the puzzle screen under `canvas`; the panel stays
// hidden until a mode starts. Returns the controller.
WordScramble* BuildPuzzleScreen(engine::GameObject* canvas, bool turkish);

}  // namespace hf::scenes
