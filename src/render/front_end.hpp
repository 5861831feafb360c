#pragma once
// The windowed front end: the game in an SDL window, and the automation
// script's `screenshot FILE`. No SDL here: the executable includes this.
#include <string>

namespace hf::engine {
class Engine;
class Automation;
}  // namespace hf::engine

namespace hf::render {

struct WindowOptions {
  int width = 1500;
  int height = 720;
  std::string fontPath;  // empty: $HARFIYEN_FONT, then DejaVu Sans
  bool vsync = true;
};

// Opens the window and runs the real-clock frame loop at 60 frames a second
// until the game quits (Escape and the window's close button quit). Returns
// the exit status.
int RunWindow(engine::Engine& engine, const WindowOptions& options);

// Tells the player, in a message box, why the game cannot start (nothing
// when no display can show one). Returns once the box is closed.
void ShowStartError(const std::string& text);

// Registers `screenshot FILE`: the current frame, at the engine's screen
// size, rendered by the software renderer into a PNG (no display needed).
void RegisterAutomation(engine::Automation& automation, engine::Engine& engine, const std::string& fontPath);

}  // namespace hf::render
