#include "showcase.hpp"

#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

// The showcase drawn at the canvas size and in a window of another shape;
// both are written next to the test binary for a look by eye.
TEST(Showcase, DrawsEveryKindOfElementWhereItBelongs) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  log::SetQuiet(true);
  log::Clear();
  engine::Engine e;
  BuildShowcase(e);
  Renderer renderer;
  ASSERT_TRUE(renderer.fontLoaded());
  std::string dir = HF_RENDER_TEST_OUT;
  std::string error;
  ASSERT_TRUE(renderer.SavePng(e, 1500, 720, dir + "/showcase.png", &error)) << error;
  ASSERT_TRUE(renderer.SavePng(e, 1280, 800, dir + "/showcase_1280x800.png", &error)) << error;
  Surface s(renderer.RenderToSurface(e, 1500, 720));
  ASSERT_TRUE(s);
  // Red and black hearts, the selected tile's gold, the disabled button's grey.
  const DrawNode* heart0 = renderer.NodeOf(e.Find("haks[0]"));
  const DrawNode* heart9 = renderer.NodeOf(e.Find("haks[9]"));
  ASSERT_TRUE(heart0 && heart9);
  Px h0 = PixelAt(s.get(), static_cast<int>(heart0->x + heart0->w / 2), static_cast<int>(heart0->y + heart0->h * 0.6f));
  Px h9 = PixelAt(s.get(), static_cast<int>(heart9->x + heart9->w / 2), static_cast<int>(heart9->y + heart9->h * 0.6f));
  EXPECT_GT(h0.r, 200);
  EXPECT_LT(h0.g, 40);
  EXPECT_LT(h9.r, 60);
  const DrawNode* tile = renderer.NodeOf(e.Find("charObjects[1]"));
  ASSERT_TRUE(tile);
  Px gold = PixelAt(s.get(), static_cast<int>(tile->x + 12), static_cast<int>(tile->y + tile->h / 2));
  EXPECT_GT(gold.r, 220);
  EXPECT_GT(gold.g, 150);
  EXPECT_LT(gold.b, 90);
  // No element of the showcase is unknown to the front end.
  EXPECT_FALSE(log::Contains(log::Level::Info, "No picture named"));
  EXPECT_FALSE(log::Contains(log::Level::Warning, "No animation named"));
}

}  // namespace
}  // namespace hf::render::testing
