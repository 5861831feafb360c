// The game's own screens drawn by the software renderer at the default
// 1500×720: the main menu, a level in play, and the first frame of each
// (nothing cached yet). The game runs headless on the embedded services.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "render/renderer.hpp"
#include "test_paths.hpp"
#include "scenes/game.hpp"

namespace {

namespace fs = std::filesystem;

struct Screens {
  explicit Screens(bool level) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    hf::log::SetQuiet(true);
    dir = fs::temp_directory_path() / ("hf_screens_bench_" + std::to_string(::getpid()) + "_" +
                                       std::to_string(std::random_device{}()));
    hf::GameOptions o;
    o.headless = true;
    o.dataDir = dir;
    o.noAds = true;
    o.seed = 7;
    o.contentDir = HF_BENCH_CONTENT;
    game = std::make_unique<hf::Game>(o);
    game->Start();
    game->engine().Advance(2.0);
    if (level) {
      StartLevel();
      game->engine().Advance(2.5);
    }
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1500, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    sw = SDL_CreateSoftwareRenderer(surface);
  }
  ~Screens() {
    renderer.reset();
    SDL_DestroyRenderer(sw);
    SDL_FreeSurface(surface);
    game.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void StartLevel() {
    auto* ws = game->engine().FindComponentByName("WordScramble");
    ws->RunOperation("ShowPuzzlePanel");
    ws->RunOperation("SetQuizType", {"3"});
    ws->RunOperation("SetTimeLimit", {"100"});
    ws->RunOperation("SetDuelBoard", {"2", "92", "3", "94", "5"});
    ws->RunOperation("startGame");
  }
  void Draw(hf::render::Renderer& r) {
    r.Draw(game->engine(), sw, 1500, 720);
    SDL_RenderFlush(sw);
  }
  fs::path dir;
  std::unique_ptr<hf::Game> game;
  std::unique_ptr<hf::render::Renderer> renderer = std::make_unique<hf::render::Renderer>();
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sw = nullptr;
};

// A frame of a screen already shown (the engine frame between draws keeps
// the clock and animations going, as in play).
void BM_ScreenFrame(benchmark::State& state) {
  Screens s(state.range(0) != 0);
  s.Draw(*s.renderer);
  for (auto _ : state) {
    state.PauseTiming();
    s.game->engine().Frame(1.0 / 60);
    state.ResumeTiming();
    s.Draw(*s.renderer);
  }
  state.counters["objects"] = static_cast<double>(s.game->engine().ObjectCount());
  state.counters["textures"] = static_cast<double>(s.renderer->cachedTextures());
  state.counters["texture_MB"] = static_cast<double>(s.renderer->cachedTextureBytes()) / (1 << 20);
}
BENCHMARK(BM_ScreenFrame)->ArgName("level")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first frame of a screen: every picture and text made anew.
void BM_ScreenFirstFrame(benchmark::State& state) {
  Screens s(state.range(0) != 0);
  for (auto _ : state) {
    hf::render::Renderer fresh;
    s.Draw(fresh);
  }
}
BENCHMARK(BM_ScreenFirstFrame)->ArgName("level")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first frame of a level as the player meets it: the renderer has drawn
// the main menu (warm:1 — and warmed the hidden screens in idle frames, 4 ms
// at a time, as the window does), then the level starts and its first frame
// is drawn.
void BM_LevelFirstShown(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  int idleFrames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Screens>(false);
    s->Draw(*s->renderer);
    if (warm)
      for (idleFrames = 1; !s->renderer->Warm(s->game->engine(), s->sw, 1500, 720, 0.004); ++idleFrames) {
      }
    s->StartLevel();
    s->game->engine().Frame(1.0 / 60);
    state.ResumeTiming();
    s->Draw(*s->renderer);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["idle_frames"] = idleFrames;
}
BENCHMARK(BM_LevelFirstShown)->ArgName("warm")->Arg(0)->Arg(1)->Iterations(12)->Unit(benchmark::kMillisecond);

// One idle-time pass when everything is made already (what a frame pays
// every second to keep the hidden screens' textures).
void BM_WarmPassCached(benchmark::State& state) {
  Screens s(false);
  s.Draw(*s.renderer);
  while (!s.renderer->Warm(s.game->engine(), s.sw, 1500, 720, 1.0)) {
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 60; ++i) s.Draw(*s.renderer);  // a second of frames: the next pass is due
    state.ResumeTiming();
    s.renderer->Warm(s.game->engine(), s.sw, 1500, 720, 1.0);
  }
  state.counters["textures"] = static_cast<double>(s.renderer->cachedTextures());
  state.counters["texture_MB"] = static_cast<double>(s.renderer->cachedTextureBytes()) / (1 << 20);
}
BENCHMARK(BM_WarmPassCached)->Iterations(20)->Unit(benchmark::kMillisecond);

// The slowest of the 90 frames (1.5 s) after a level starts from a warmed
// menu: the opening animations and the screens drawn on top of each other.
void BM_LevelStartWorstFrame(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Screens s(false);
    s.Draw(*s.renderer);
    while (!s.renderer->Warm(s.game->engine(), s.sw, 1500, 720, 0.004)) {
    }
    s.StartLevel();
    worst = 0;
    for (int i = 0; i < 90; ++i) {
      s.game->engine().Frame(1.0 / 60);
      const auto t0 = std::chrono::steady_clock::now();
      s.Draw(*s.renderer);
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(BM_LevelStartWorstFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
