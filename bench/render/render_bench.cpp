// One frame of a busy screen: N objects (100, 400 or 1,600), a quarter of
// them texts with colour markup, drawn by the software renderer at
// 1500×720; and the engine's frame update of the same scene.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "render/renderer.hpp"

namespace {

using hf::engine::Color;
using hf::engine::GameObject;

// N objects under one canvas, a quarter of them texts: panels of 19
// children (20 at 400 objects); every 20 panels a new layer over the first,
// slightly offset, so all of them stay on screen.
void BuildBusyScene(hf::engine::Engine& e, int total) {
  // A quarter, rounded down: 25 of 100, 100 of 400, 400 of 1,600.
  const int wantTexts = total / 4;
  GameObject* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<hf::engine::Canvas>();
  canvas->AddComponent<hf::engine::CanvasScaler>()->referenceResolution = {1500, 720};
  auto pic = [&](GameObject* parent, const std::string& name, float x, float y, float w, float h, const std::string& sprite) {
    GameObject* g = e.CreateObject(name, parent);
    g->rect.setAnchoredPosition({x, y});
    g->rect.sizeDelta = {w, h};
    g->AddComponent<hf::engine::Image>()->sprite = sprite;
    return g;
  };
  GameObject* bg = pic(canvas, "Background", 0, 0, 0, 0, "bg/main");
  bg->rect.Stretch();
  const char* sprites[] = {"tile", "tile/selected", "heart", "mark/right", "avatar/3", "flag/tr", "levelicon/5", "star"};
  // The canvas and the background are the first two objects.
  int objects = 2, texts = 0;
  // A panel and its 19 children make 20 objects: 4 panels for a total of 100, 19 for 400 and 79
  // for 1,600. Small totals still get one.
  const int panels = std::max(1, (total - 2) / 20);
  for (int p = 0; p < panels && objects < total; ++p) {
    const int slot = p % 20, layer = p / 20;
    // Five columns by four rows; slot / 5 is an integer division that gives the row. Panel 23 has
    // slot 3 in layer 1, so it lies at x = -600 + 900 + 7 = 307 and y = 240 - 0 - 5 = 235.
    float px = -600.f + (slot % 5) * 300 + layer * 7, py = 240.f - (slot / 5) * 160 - layer * 5;
    GameObject* panel = pic(canvas, "Panel" + std::to_string(p), px, py, 280, 150, "panel");
    panel->GetComponent<hf::engine::Image>()->color = Color::Rgb(0x2C, 0x3E, 0x6B);
    ++objects;
    for (int i = 0; i < 19 && objects < total; ++i, ++objects) {
      float x = -120.f + (i % 7) * 40, y = 50.f - (i / 7) * 45;
      // Children 0, 4, 8, 12 and 16 are texts, five to a full panel. Four panels give 20 of the 25
      // wanted at 100 objects; the last strip adds the rest.
      if (texts < wantTexts && i % 4 == 0) {
        GameObject* g = e.CreateObject("Text" + std::to_string(texts), panel);
        g->rect.setAnchoredPosition({x + 60, y});
        g->rect.sizeDelta = {160, 36};
        auto* t = g->AddComponent<hf::engine::Text>();
        // The running number makes each string different, so no two texts of the scene are the
        // same.
        t->text = "Kelime <color=lime>" + std::to_string(texts) + "</color> öğren";
        t->fontSize = 22;
        ++texts;
      } else {
        // The 8 must match the length of sprites; adding p starts each panel at another picture.
        pic(panel, "Pic" + std::to_string(objects), x, y, 36, 36, sprites[(p + i) % 8]);
      }
    }
  }
  // Fill up the texts and objects in a last strip.
  while (texts < wantTexts || objects < total) {
    // At 100 objects the panels end at 2 + 4 * 20 = 82, so 18 are added here: the five missing
    // texts first, then 13 hearts. The totals 400 and 1,600 also leave 18.
    GameObject* g = e.CreateObject("Extra" + std::to_string(objects), canvas);
    g->rect.setAnchoredPosition({-700.f + (objects % 30) * 48, -330});
    g->rect.sizeDelta = {46, 30};
    if (texts < wantTexts) {
      auto* t = g->AddComponent<hf::engine::Text>();
      t->text = "<color=yellow>" + std::to_string(texts) + "</color>";
      t->fontSize = 20;
      ++texts;
    } else {
      g->AddComponent<hf::engine::Image>()->sprite = "heart";
    }
    ++objects;
  }
}

// Keeps the scene, the renderer under test and an SDL software renderer that draws into a surface
// in memory, so that no window is needed.
struct Fixture {
  explicit Fixture(int objects) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    hf::log::SetQuiet(true);
    BuildBusyScene(e, objects);
    // One frame runs before anything is measured, so the scene has been updated once when it is
    // first drawn.
    e.Frame(1.0 / 60);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1500, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    sw = SDL_CreateSoftwareRenderer(surface);
  }
  ~Fixture() {
    // The order matters: SDL textures belong to the SDL renderer that made them, so the object
    // that caches them goes first, then sw, and last the surface sw draws into.
    renderer.reset();
    SDL_DestroyRenderer(sw);
    SDL_FreeSurface(surface);
  }
  hf::engine::Engine e;
  std::unique_ptr<hf::render::Renderer> renderer = std::make_unique<hf::render::Renderer>();
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sw = nullptr;
};

void BM_DrawFrame(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  f.renderer->Draw(f.e, f.sw, 1500, 720);  // warm the picture and text caches
  for (auto _ : state) {
    f.renderer->Draw(f.e, f.sw, 1500, 720);
    // SDL may queue drawing commands; the flush brings their execution into the measured time.
    SDL_RenderFlush(f.sw);
  }
  state.counters["objects"] = static_cast<double>(f.e.ObjectCount());
  state.counters["textures"] = static_cast<double>(f.renderer->cachedTextures());
}
BENCHMARK(BM_DrawFrame)->ArgName("objects")->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// The first frame of a screen: every picture and text is made anew.
void BM_DrawFirstFrame(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Made and destroyed inside the timed loop, so its construction and the release of its
    // pictures count too, while the SDL renderer is kept.
    hf::render::Renderer fresh;
    fresh.Draw(f.e, f.sw, 1500, 720);
    SDL_RenderFlush(f.sw);
  }
}
BENCHMARK(BM_DrawFirstFrame)->ArgName("objects")->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// Times the layout on its own: nothing is drawn through sw here, and DoNotOptimize keeps the
// unused result from being optimised away.
void BM_Layout(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.renderer->Layout(f.e, 1500, 720));
}
BENCHMARK(BM_Layout)->ArgName("objects")->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  // The same point is asked for each time, so runs differ only in the number of objects.
  for (auto _ : state) benchmark::DoNotOptimize(f.renderer->HitTest(f.e, 1500, 720, 700, 300));
}
BENCHMARK(BM_HitTest)->ArgName("objects")->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

// The update without drawing, on the scene BM_DrawFrame draws, so the two costs can be compared at
// equal sizes.
void BM_EngineFrame(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) f.e.Frame(1.0 / 60);
  state.counters["objects"] = static_cast<double>(f.e.ObjectCount());
}
BENCHMARK(BM_EngineFrame)->ArgName("objects")->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

}  // namespace
