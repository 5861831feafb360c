/*
 * Builds a small scene in an engine, renders it to an SDL surface without a window, and reads
 * pixels back for comparison with expected colours. A test derived from the fixture adds objects
 * to the canvas, calls Render, and turns canvas units into pixel positions for the checks. The
 * scene lives in the engine and the drawing state in the renderer, both made anew for each test,
 * so textures cached by one test do not count in another.
 */
#pragma once
// Small scenes drawn headless, and the pixels they come out as.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "render/renderer.hpp"

namespace hf::render::testing {

using engine::Color;
using engine::GameObject;

// Channels run from 0 to 255 but are kept as int, so that differences between them can go
// negative.
struct Px {
  int r = 0, g = 0, b = 0, a = 0;
};

// The pitch is in bytes, so the row is found on a byte pointer before it is read as 32-bit pixels.
// The surface must be ARGB8888 and (x, y) inside it; nothing is checked here.
inline Px PixelAt(SDL_Surface* s, int x, int y) {
  auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
  uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF),
          static_cast<int>(v >> 24)};
}

// The tolerance is per channel and inclusive, and alpha is not compared.
inline bool Near(Px p, int r, int g, int b, int tol = 12) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Decides as Near does, but a failure prints the position and both colours, which a bare
// EXPECT_TRUE on Near would not.
inline ::testing::AssertionResult PixelIs(SDL_Surface* s, int x, int y, int r, int g, int b, int tol = 12) {
  Px p = PixelAt(s, x, y);
  if (Near(p, r, g, b, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << p.r << "," << p.g << "," << p.b
                                       << ", expected " << r << "," << g << "," << b;
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A fresh engine with one canvas of 400×200 reference units drawn at 400×200
// pixels, so one unit is one pixel; y up from the canvas's lower left.
class RenderTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object of the suite exists, so the dummy drivers are set before
  // a Renderer member is constructed. The last argument replaces values already in the
  // environment.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // A derived fixture that overrides this must call it first, as canvas is null until then. The
  // log and the main mixer are shared by the whole process and would otherwise carry over from the
  // test before.
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
    engine::AudioMixer::Main().Reset();
    canvas = e.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {kW, kH};
    canvas->rect.sizeDelta = {kW, kH};
    Flat(canvas, "Background", {0, 0}, {kW, kH}, Color::Black());
  }

  // A flat-coloured rectangle centred at `pos` (from the canvas centre, y up).
  GameObject* Flat(GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size, Color c,
                   const std::string& sprite = "panel/flat") {
    GameObject* g = e.CreateObject(name, parent);
    g->rect.setAnchoredPosition(pos);
    g->rect.sizeDelta = size;
    auto* img = g->AddComponent<engine::Image>();
    img->sprite = sprite;
    img->color = c;
    return g;
  }

  engine::Button* AddButton(GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size, Color c,
                            int* clicks) {
    GameObject* g = Flat(parent, name, pos, size, c);
    auto* b = g->AddComponent<engine::Button>();
    // The listener keeps the pointer, so the counter must outlive the last tap on the button.
    b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }

  engine::Text* AddText(GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                        const std::string& text, int fontSize, Color c = Color::White()) {
    GameObject* g = e.CreateObject(name, parent);
    g->rect.setAnchoredPosition(pos);
    g->rect.sizeDelta = size;
    auto* t = g->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = c;
    return t;
  }

  Surface Render(int w = static_cast<int>(kW), int h = static_cast<int>(kH)) {
    // The returned surface owns its pixels, so an earlier frame stays valid for comparison after
    // later ones are drawn.
    return Surface(renderer.RenderToSurface(e, w, h));
  }

  // Canvas units (centre origin, y up) to pixels of a kW×kH output.
  static int PxX(float x) { return static_cast<int>(kW / 2 + x); }
  // Pixel rows grow downwards, hence the minus: 30 units up is row 100 - 30 = 70. This holds for
  // 400×200 output without scaling; tests at other sizes work out their own positions.
  static int PxY(float y) { return static_cast<int>(kH / 2 - y); }

  static constexpr float kW = 400, kH = 200;
  // Declared before the renderer, so it is destroyed after it.
  engine::Engine e;
  Renderer renderer;
  GameObject* canvas = nullptr;
};

}  // namespace hf::render::testing
