#pragma once
// Draws an engine's scene tree through an SDL renderer (a window's, or the
// software renderer over a surface for screenshots and tests).
//
// Every root object with a Canvas is drawn, in Canvas::sortingOrder, then
// root order; inside a canvas, parents before children and children in
// drawing order, so a later sibling is on top. A canvas is laid out on its
// CanvasScaler's reference resolution, scaled uniformly to fit the output
// and centred (letterboxed). On each object: shadow, outline, its picture,
// a slider, an input field's text, then its text.
//
// Included by render code and tests only (it names SDL types).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui.hpp"
#include "render/text_render.hpp"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace hf::render {

// One object as it is drawn this frame.
struct DrawNode {
  engine::GameObject* object = nullptr;
  float x = 0, y = 0, w = 0, h = 0;  // output pixels, y down, after animations
  float unit = 1;                    // output pixels per canvas unit (without animation scale)
  float rasterW = 0, rasterH = 0;    // pixel size before animation scale
  float alpha = 1;                   // animations and disabled buttons, down the tree
  bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// How a button's state changes its picture's colour: towards grey
// (saturation), darker or lighter (brightness), and how transparent the
// button and its label become.
struct ButtonLook {
  float saturation = 1;
  float brightness = 1;
  float subtreeAlpha = 1;
};
engine::Color ApplyLook(engine::Color c, const ButtonLook& look);
ButtonLook LookOf(const engine::Button& b);

class Renderer {
 public:
  // `fontPath` empty: $HARFIYEN_FONT, then DejaVu Sans.
  explicit Renderer(const std::string& fontPath = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool fontLoaded() const;

  // The draw list of a frame of size w×h (also sets each Animation's length
  // from the table).
  std::vector<DrawNode> Layout(engine::Engine& engine, int w, int h);
  // Draws the frame into `target`, whose output is w×h pixels.
  void Draw(engine::Engine& engine, SDL_Renderer* target, int w, int h);
  // Makes, within `budgetSeconds`, what the screens not shown yet will draw:
  // the pictures and texts of every object, hidden ones included, laid out
  // as they will show at w×h, without drawing anything. Meant for the idle
  // time after a frame; a pass goes on where the last call stopped, and a
  // new one starts when objects come or go, the size changes, or the last
  // is a second old, so what it made stays cached while its objects exist.
  // It makes nothing new once the cache holds 64 MB. True when the pass is
  // complete.
  bool Warm(engine::Engine& engine, SDL_Renderer* target, int w, int h, double budgetSeconds);
  // Software-renders a frame into a new ARGB surface (the caller frees it).
  SDL_Surface* RenderToSurface(engine::Engine& engine, int w, int h);
  // Renders a frame and writes it as PNG; false with `error` set on failure.
  bool SavePng(engine::Engine& engine, int w, int h, const std::string& path, std::string* error);

  // The object a tap at (x, y) reaches: the topmost drawn, visible picture
  // that takes taps (an Image with raycastTarget, a Button, an InputField or
  // a Slider), then up to the first object that handles taps (a Button,
  // InputField, Slider or a game component). Null when nothing takes it or
  // the topmost picture belongs to nothing that handles taps.
  engine::GameObject* HitTest(engine::Engine& engine, int w, int h, float x, float y);
  // The node of an object in the last layout (nullptr when not drawn).
  const DrawNode* NodeOf(const engine::GameObject* obj) const;

  // Cached textures and their pixels' bytes (for tests and benchmarks).
  size_t cachedTextures() const;
  size_t cachedTextureBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Delivers a tap to an object as the pointer does: every enabled component
// of it hears OnPointerClick (a Button presses itself when interactable).
void DeliverTap(engine::GameObject* target);

}  // namespace hf::render
