/*
 * Builds a canvas and its stage for three screen sizes and checks that the stage shrinks evenly to
 * fit the canvas width.
 */
#include <gtest/gtest.h>

#include "core/screen_fit.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {
namespace {

TEST(StageFit, TheStageStaysWholeOnEveryReferenceResolution) {
  struct Case {
    int w, h;
    // For 1920 x 1080 the canvas is 720 * 1920 / 1080 = 1280 wide, so the scale is 1280 / 1500.
    float canvasWidth, scale;
  } cases[] = {{2340, 1080, 1500, 1.f}, {2000, 1000, 1440, 1440.f / 1500}, {1920, 1080, 1280, 1280.f / 1500}};
  for (auto c : cases) {
    engine::Engine e;
    e.screenWidth = c.w;
    e.screenHeight = c.h;
    GameObject* canvas = MakeCanvas(e, "Canvas");
    FitCanvas(canvas);
    GameObject* stage = MakeStage(canvas);
    EXPECT_EQ(canvas->rect.sizeDelta.x, c.canvasWidth) << c.w;
    EXPECT_FLOAT_EQ(stage->rect.localScale.x, c.scale) << c.w;
    EXPECT_FLOAT_EQ(stage->rect.localScale.y, c.scale) << c.w;
    EXPECT_LE(kStageSize.x * stage->rect.localScale.x, canvas->rect.sizeDelta.x + 0.01f);
  }
}

}  // namespace
}  // namespace hf::scenes
