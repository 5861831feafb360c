// The markup parser on texts of n bytes: plain words, many '<' without a
// closing '>', and deeply nested colour tags. Each should grow linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/markup.hpp"

namespace {

void BM_PlainText(benchmark::State& state) {
  std::string s;
  while (s.size() < static_cast<size_t>(state.range(0))) s += "Anlami: elma ";
  for (auto _ : state) benchmark::DoNotOptimize(hf::text::Parse(s));
  state.SetComplexityN(state.range(0));
}

void BM_OpenersWithoutClose(benchmark::State& state) {
  const std::string s(static_cast<size_t>(state.range(0)), '<');
  for (auto _ : state) benchmark::DoNotOptimize(hf::text::Parse(s));
  state.SetComplexityN(state.range(0));
}

void BM_NestedUnreadableColours(benchmark::State& state) {
  std::string s = "<color=red>";
  for (int64_t i = 0; i < state.range(0) / 9; ++i) s += "<color=?>";
  s += "x";
  for (auto _ : state) benchmark::DoNotOptimize(hf::text::Parse(s));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_PlainText)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_OpenersWithoutClose)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_NestedUnreadableColours)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();

}  // namespace
