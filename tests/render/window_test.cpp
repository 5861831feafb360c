#include <SDL.h>

#include "render/front_end.hpp"
#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

// Counts the frames it sees and, on the frame named, presses Escape the way
// the keyboard would (an SDL event), or quits the game itself.
class FrameProbe : public engine::ComponentOf<FrameProbe> {
 public:
  HF_COMPONENT_NAME(FrameProbe)
  int frames = 0;
  int escapeAt = -1;
  int quitAt = -1;
  int closeAt = -1;
  int widthSeen = 0;
  void Update() override {
    ++frames;
    widthSeen = engine::engine().screenWidth;
    if (frames == escapeAt) {
      SDL_Event ev{};
      ev.type = SDL_KEYDOWN;
      ev.key.keysym.sym = SDLK_ESCAPE;
      SDL_PushEvent(&ev);
    }
    if (frames == closeAt) {
      SDL_Event ev{};
      ev.type = SDL_QUIT;  // the window's close button
      SDL_PushEvent(&ev);
    }
    if (frames == quitAt) engine::engine().Quit();
    if (frames > 600) engine::engine().Quit();  // never hang the test run
  }
};

TEST_F(RenderTest, WindowLoopRunsFramesUntilEscapeQuits) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->escapeAt = 3;
  WindowOptions o;
  o.width = 640;
  o.height = 360;
  o.vsync = false;
  EXPECT_EQ(RunWindow(e, o), 0);
  EXPECT_TRUE(e.QuitRequested());
  EXPECT_GE(probe->frames, 3);
  EXPECT_LT(probe->frames, 10);
  EXPECT_EQ(probe->widthSeen, 640);  // the engine knows the window's size
}

TEST_F(RenderTest, EscapeIsTheBackKeyWhenTheScreensTakeIt) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->escapeAt = 2;
  probe->quitAt = 6;
  int backs = 0;
  e.SetBackHandler([&] {
    ++backs;
    return true;
  });
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(probe->frames, 6) << "the game went on until it quit itself";
}

TEST_F(RenderTest, WindowCloseButtonQuits) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->closeAt = 2;
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  EXPECT_TRUE(e.QuitRequested());
  EXPECT_LT(probe->frames, 6);
}

TEST_F(RenderTest, WindowLoopEndsWhenTheGameQuits) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->quitAt = 2;
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  EXPECT_EQ(probe->frames, 2);
}

}  // namespace
}  // namespace hf::render::testing
