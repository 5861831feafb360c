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
// until the game quits (the window's close button quits; Escape is the back
// key, Engine::Back). Returns the exit status.
int RunWindow(engine::Engine& engine, const WindowOptions& options);

// Makes the character type of the locale the window's input method starts
// in UTF-8, whatever the environment says. The input method turns key
// presses into text in that locale's encoding, and SDL opens it under the
// environment's locale: under "C" or "POSIX" every letter outside ASCII would
// be lost ("Ayşe Gül" arriving as "Aye Gl"). Only the character type is
// changed (LC_CTYPE, or LC_ALL when that is what is set). Returns the
// locale now in force for it.
std::string UseUtf8TextInput();

// Tells the player, in a message box, why the game cannot start (nothing
// when no display can show one). Returns once the box is closed.
void ShowStartError(const std::string& text);

// Registers `screenshot FILE`: the current frame, at the engine's screen
// size, rendered by the software renderer into a PNG (no display needed).
void RegisterAutomation(engine::Automation& automation, engine::Engine& engine, const std::string& fontPath);

}  // namespace hf::render
