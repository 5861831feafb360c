#pragma once
// The window and the software renderer, loaded at run time. The module
// harfiyen-front-end.so carries every library that drawing, the window and
// its sound need (the display, picture and font libraries; the sound mixer
// follows when the window opens its sound), so a headless run loads none of
// them until its script first draws: a `screenshot`, or a `click` (which
// looks at what is drawn where the finger lands). A module or library that
// cannot be loaded is one clear error, never a crash.
#include <string>

namespace hf::engine {
class Automation;
class Engine;
}  // namespace hf::engine
namespace hf::render {
struct FrontEnd;
}

namespace hf::apps {

// The front end, loaded at the first call (later calls give the same);
// nullptr, with *error saying why, when it cannot be loaded. It is looked for
// at $HARFIYEN_FRONT_END when that is set, else beside the program (a build
// tree), else in the library folder of the installation.
const render::FrontEnd* LoadFrontEnd(std::string* error);

// The script commands that draw (`screenshot`, and the tap check of `click`):
// the front end is loaded at their first use.
void RegisterDrawing(engine::Automation& automation, engine::Engine& engine, const std::string& fontPath);

}  // namespace hf::apps
