// The per-frame tile layout of a full row, and one scramble.
#include <benchmark/benchmark.h>

#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/puzzle_screen.hpp"
#include "scenes/widgets.hpp"

namespace {

using namespace hf;

void BM_RepositionObject15Tiles(benchmark::State& state) {
  log::SetQuiet(true);
  UserData::ResetForTests();
  {
    engine::Engine e;
    auto* canvas = scenes::MakeCanvas(e, "Canvas");
    WordScramble* ws = scenes::BuildPuzzleScreen(canvas, true);
    ws->quizPanel->SetActive(true);
    ws->quizType = QuizType::Marathon;
    ws->SoruDB = QuestionFile::Parse(
        "bench", R"({"data": [{"kelime": "extraordinarily", "kategori": "K", "tr": "olağanüstü"}]})");
    ws->ShowScramble(0);
    e.Frame(1.0 / 60);  // deltaTime of one frame
    if (ws->charObjects.size() != 15) state.SkipWithError("expected 15 tiles");
    for (auto _ : state) {
      ws->RepositionObject();
      benchmark::DoNotOptimize(ws->charObjects[14]->gameObject()->rect.position.x);
    }
  }
  UserData::ResetForTests();
}
BENCHMARK(BM_RepositionObject15Tiles);

void BM_Scramble(benchmark::State& state, const char* word) {
  engine::Engine e;
  e.Seed(1);
  const std::u16string chars = *puzzle::Characters(word);
  for (auto _ : state) {
    std::u16string s = puzzle::Scramble(chars);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK_CAPTURE(BM_Scramble, rabbit, "rabbit");
BENCHMARK_CAPTURE(BM_Scramble, fifteen_letters, "extraordinarily");
// Four characters of which the first three are two alike: the first pass
// draws again whenever it lands on the word itself.
BENCHMARK_CAPTURE(BM_Scramble, door, "door");

// The whole display of one question: old tiles out, reading, scramble, tiles
// made from the template, countdown started.
void BM_ShowScramble(benchmark::State& state) {
  log::SetQuiet(true);
  UserData::ResetForTests();
  {
    engine::Engine e;
    auto* canvas = scenes::MakeCanvas(e, "Canvas");
    WordScramble* ws = scenes::BuildPuzzleScreen(canvas, true);
    ws->quizPanel->SetActive(true);
    ws->quizType = QuizType::Marathon;
    ws->timeLimit = 1e9f;
    ws->SoruDB = QuestionFile::Parse("bench", R"({"data": [{"kelime": "rabbit", "kategori": "K", "tr": "tavşan"}]})");
    for (auto _ : state) {
      ws->ShowScramble(0);
      e.Frame(1.0 / 60);  // the old tiles are destroyed at the end of a frame
    }
  }
  UserData::ResetForTests();
}
BENCHMARK(BM_ShowScramble);

}  // namespace
