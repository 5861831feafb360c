// A marathon word shows its meaning on screen, as a level's does: the text
// is drawn in its box, in yellow, not only set.
#include <SDL.h>

#include "../support/main_scene_fixture.hpp"
#include "puzzle/word_scramble.hpp"
#include "render/renderer.hpp"

namespace hf::testing {
namespace {

class MarathonMeaningTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
  }
};

// Pixels of the meaning's yellow inside the rectangle the meaning is drawn in.
int YellowPixels(render::Renderer& r, engine::Engine& e, engine::GameObject* text, int w, int h) {
  SDL_Surface* s = r.RenderToSurface(e, w, h);
  if (!s) return -1;
  int n = 0;
  if (const render::DrawNode* node = r.NodeOf(text)) {
    SDL_Surface* px = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    for (int y = std::max(0, static_cast<int>(node->y)); y < std::min(h, static_cast<int>(node->y + node->h)); ++y)
      for (int x = std::max(0, static_cast<int>(node->x)); x < std::min(w, static_cast<int>(node->x + node->w)); ++x) {
        const uint32_t v = static_cast<const uint32_t*>(px->pixels)[y * px->pitch / 4 + x];
        const int red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
        if (red > 200 && green > 200 && blue < 90) ++n;
      }
    SDL_FreeSurface(px);
  }
  SDL_FreeSurface(s);
  return n;
}

TEST_F(MarathonMeaningTest, TheMeaningIsDrawnOnScreen) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  user->level = 5;
  user->hak = 5;
  Advance(0.1);
  Run("click MarathonButton\nwait 0.6\nclick MarathonStart\nwait 3\n");
  WordScramble* ws = WordScramble::main.get();
  ASSERT_NE(ws, nullptr);
  ASSERT_EQ(ws->quizType, QuizType::Marathon);
  const std::string text = ws->kat2 ? ws->kat2->text : "";
  ASSERT_EQ(text.rfind("Anlamı: <color=yellow> ", 0), 0u) << text;
  engine::GameObject* meaning = ws->kat2->gameObject();
  EXPECT_TRUE(meaning->activeInHierarchy()) << "shown";
  render::Renderer r;
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1500, 720}, std::pair{1920, 1080}}) {
    engine->screenWidth = w;
    engine->screenHeight = h;
    EXPECT_GT(YellowPixels(r, *engine, meaning, w, h), 50) << "drawn at " << w << "x" << h;
  }
}

// The start view keeps its rules clear: the run's "Words" come with the end
// view only, where there is a run to list.
TEST_F(MarathonMeaningTest, TheWordsButtonShowsOnlyAtTheRunsEnd) {
  user->level = 5;
  user->hak = 5;
  Advance(0.1);
  Run("click MarathonButton\nwait 0.6\n");
  auto shown = [&](const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    return g && g->activeInHierarchy();
  };
  ASSERT_TRUE(shown("marathonPanel/ilk/Rules"));
  EXPECT_FALSE(shown("MarathonRecapButton"));
  Run("click MarathonStart\nwait 40\n");
  ASSERT_TRUE(shown("marathonPanel/son"));
  EXPECT_TRUE(shown("MarathonRecapButton"));
  Run("click MarathonRecapButton\n");
  EXPECT_TRUE(shown("RecapPanel"));
}

}  // namespace
}  // namespace hf
