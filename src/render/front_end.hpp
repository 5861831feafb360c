#pragma once
// The windowed front end: the game in an SDL window, and the automation
// script's `screenshot FILE`. No SDL here: the executable includes this.
#include <memory>
#include <optional>
#include <string>

namespace hf::engine {
class Engine;
class Automation;
class GameObject;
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

// What an automation script draws with: the software renderer (no display
// needed), made once for the whole script.
class ScriptRenderer {
 public:
  virtual ~ScriptRenderer() = default;
  // The current frame, at the engine's screen size, into a PNG; the error
  // text when it cannot be written.
  virtual std::optional<std::string> Screenshot(engine::Engine& engine, const std::string& file) = 0;
  // What a finger tapping the centre of `target` as drawn now would touch
  // (the object on top there); nullptr when `target` is not drawn.
  virtual engine::GameObject* TapTarget(engine::Engine& engine, engine::GameObject* target) = 0;
};
std::unique_ptr<ScriptRenderer> NewScriptRenderer(const std::string& fontPath);

// Registers `screenshot FILE` and the taps of `click` and `tap` where a
// finger would land, on one ScriptRenderer made at first use.
void RegisterAutomation(engine::Automation& automation, engine::Engine& engine, const std::string& fontPath);

// The front end as the game program loads it at run time (a module of its
// own, so that a run that draws nothing loads none of the display, sound and
// picture libraries): one table of entry points, found under the name
// kFrontEndEntry. kFrontEndVersion changes whenever the table does.
struct FrontEnd {
  int version;
  int (*runWindow)(engine::Engine& engine, const WindowOptions& options);
  void (*showStartError)(const std::string& text);
  std::unique_ptr<ScriptRenderer> (*newScriptRenderer)(const std::string& fontPath);
};
inline constexpr int kFrontEndVersion = 1;
inline constexpr const char* kFrontEndEntry = "harfiyen_front_end";

}  // namespace hf::render
