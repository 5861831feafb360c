// The engine's frame update over scenes of 100, 400 and 1,600 objects, with
// and without a large hidden part (closed panels, screens kept for later),
// and typed component lookup. Per-object figures are in the counters.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace {

using hf::engine::Engine;
using hf::engine::GameObject;

// A component that runs every frame.
class Ticker : public hf::engine::ComponentOf<Ticker> {
 public:
  HF_COMPONENT_NAME(Ticker)
  void Update() override { ++ticks; }
  long ticks = 0;
};

// A component that only holds data (most of a screen: pictures, texts).
class Holder : public hf::engine::ComponentOf<Holder> {
 public:
  HF_COMPONENT_NAME(Holder)
  int value = 0;
};

class Other : public hf::engine::ComponentOf<Other> {
 public:
  HF_COMPONENT_NAME(Other)
};

// `objects` active objects four levels deep (root, screen, panels of 20,
// rows of 5), one in ten with a Ticker, every one with two data components;
// plus `hidden` objects of the same shape below inactive screens.
void Build(Engine& e, int objects, int hidden) {
  GameObject* root = e.CreateObject("Root");
  auto fill = [&](int count, bool active, const std::string& prefix) {
    GameObject* screen = e.CreateObject(prefix + "Screen", root);
    GameObject* panel = nullptr;
    GameObject* row = nullptr;
    for (int i = 0; i < count; ++i) {
      GameObject* g = nullptr;
      if (i % 20 == 0) {
        g = panel = e.CreateObject(prefix + "Panel" + std::to_string(i), screen);
      } else if (i % 5 == 1 || !row) {
        g = row = e.CreateObject(prefix + "Row" + std::to_string(i), panel);
      } else {
        g = e.CreateObject(prefix + "Item" + std::to_string(i), row);
      }
      g->AddComponent<Holder>();
      g->AddComponent<Other>();
      if (i % 10 == 3) g->AddComponent<Ticker>();
    }
    if (!active) screen->SetActive(false);
  };
  fill(objects - 2, true, "");
  if (hidden > 0) fill(hidden - 1, false, "Closed");
}

void BM_EngineUpdate(benchmark::State& state) {
  hf::log::SetQuiet(true);
  Engine e;
  const int objects = static_cast<int>(state.range(0));
  const int hidden = static_cast<int>(state.range(1));
  Build(e, objects, hidden);
  e.Frame(1.0 / 60);
  for (auto _ : state) e.Frame(1.0 / 60);
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["hidden"] = static_cast<double>(hidden);
  state.counters["ns_per_object"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineUpdate)
    ->Args({100, 0})
    ->Args({400, 0})
    ->Args({1600, 0})
    ->Args({400, 4000})
    ->Args({1600, 16000})
    ->Unit(benchmark::kMicrosecond);

// GetComponent of the second of three components, hit and miss.
void BM_GetComponent(benchmark::State& state) {
  hf::log::SetQuiet(true);
  Engine e;
  GameObject* g = e.CreateObject("G");
  g->AddComponent<Holder>();
  g->AddComponent<Ticker>();
  const bool hit = state.range(0) != 0;
  for (auto _ : state) {
    if (hit)
      benchmark::DoNotOptimize(g->GetComponent<Ticker>());
    else
      benchmark::DoNotOptimize(g->GetComponent<Other>());
  }
}
BENCHMARK(BM_GetComponent)->Arg(1)->Arg(0);

}  // namespace
