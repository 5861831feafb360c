// Selecting today's due cards and the day counts from a large deck.
#include "learning/deck.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using hf::learning::Card;
using hf::learning::Deck;

// A fixed day instead of the clock's, so that the due cards do not change with the date of the
// run.
constexpr int32_t kToday = 20820;

Deck MakeDeck(int n) {
  Deck deck;
  std::mt19937 rng(7);
  // Of the 91 offsets 31 are zero or less, so about a third of the cards fall on or before kToday.
  std::uniform_int_distribution<int> offset(-30, 60);
  for (int i = 0; i < n; ++i) {
    Card c;
    c.word = "word" + std::to_string(i);
    c.anlam = "kelime";
    c.memory = {5, 5};
    c.dueDay = kToday + offset(rng);
    c.lastDay = c.dueDay - 5;
    c.reviews = 1;
    // Ninety cards to each first number keep the pairs distinct: card 95 gets (2, 5).
    deck.Put(hf::learning::CardKey(i / 90 + 1, i % 90), c);
  }
  return deck;
}

void BM_DueToday(benchmark::State& state) {
  const Deck deck = MakeDeck(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto due = deck.Due(kToday);
    benchmark::DoNotOptimize(due);
  }
  state.counters["cards"] = static_cast<double>(deck.Size());
  // Asked once more outside the timed loop, only for the counter.
  state.counters["due"] = static_cast<double>(deck.Due(kToday).size());
}
BENCHMARK(BM_DueToday)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DueCounts(benchmark::State& state) {
  const Deck deck = MakeDeck(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(deck.Counts(kToday));
}
BENCHMARK(BM_DueCounts)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
