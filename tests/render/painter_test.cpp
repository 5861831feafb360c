// The painter against a plain per-pixel evaluation in floats: every pixel
// takes the coverage of its centre, clamp(0.5 − distance, 0, 1), blended
// over what is below. The painter's runs of fully covered pixels, its
// polygon rows and its 8-bit buffer must agree with that to within a level
// of rounding on every pixel, interior, edge and outside alike.
#include "render/painter.hpp"

#include <gtest/gtest.h>

#include "render/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace hf::render::testing {
namespace {

float Len(float x, float y) { return std::sqrt(x * x + y * y); }

float RoundRectDist(float px, float py, float x, float y, float w, float h, float r) {
  float hw = w / 2, hh = h / 2;
  r = std::min({r, hw, hh});
  float qx = std::fabs(px - (x + hw)) - (hw - r), qy = std::fabs(py - (y + hh)) - (hh - r);
  return Len(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
}

// Distance to the outline, negative inside by the even-odd rule.
float PolygonDist(const std::vector<Pt>& v, float px, float py) {
  float best = 1e9f;
  bool inside = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Pt a = v[j], b = v[i];
    float ex = b.x - a.x, ey = b.y - a.y, wx = px - a.x, wy = py - a.y;
    float ee = ex * ex + ey * ey;
    float t = ee > 0 ? std::clamp((wx * ex + wy * ey) / ee, 0.f, 1.f) : 0.f;
    best = std::min(best, Len(wx - ex * t, wy - ey * t));
    if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) * ex / ey) inside = !inside;
  }
  return inside ? -best : best;
}

struct Shape {
  std::string name;
  // Paints the shape (the frame is one unit per pixel).
  std::function<void(Painter&)> paint;
  std::function<float(float, float)> dist;
  std::function<Rgbaf(float)> colour;  // by pixel row centre
};

const Rgbaf kRed = Hex(0xE63946), kSeeThrough = Hex(0x3C6BC4, 0.37f);

std::vector<Shape> Shapes() {
  std::vector<Shape> s;
  for (Rgbaf c : {kRed, kSeeThrough}) {
    const std::string tag = c.a < 1 ? "_see_through" : "";
    s.push_back({"round_rect" + tag, [=](Painter& p) { p.RoundRect(10.3f, 7.6f, 171.2f, 93.5f, 21.7f, c); },
                 [](float x, float y) { return RoundRectDist(x, y, 10.3f, 7.6f, 171.2f, 93.5f, 21.7f); },
                 [=](float) { return c; }});
    s.push_back({"rect" + tag, [=](Painter& p) { p.Rect(-3.5f, 40.25f, 90.f, 3.6f, c); },
                 [](float x, float y) { return RoundRectDist(x, y, -3.5f, 40.25f, 90.f, 3.6f, 0); },
                 [=](float) { return c; }});
    s.push_back({"circle" + tag, [=](Painter& p) { p.Circle(97.4f, 61.1f, 55.3f, c); },
                 [](float x, float y) { return Len(x - 97.4f, y - 61.1f) - 55.3f; }, [=](float) { return c; }});
    s.push_back({"ellipse" + tag, [=](Painter& p) { p.Ellipse(120.5f, 50.2f, 70.f, 23.4f, c); },
                 [](float x, float y) { return (Len((x - 120.5f) / 70.f, (y - 50.2f) / 23.4f) - 1) * 23.4f; },
                 [=](float) { return c; }});
    const auto star = Painter::StarPoints(100.2f, 60.7f, 58.f, 24.f, 5, 0.3f);
    s.push_back({"star" + tag, [=](Painter& p) { p.Polygon(star, c); },
                 [=](float x, float y) { return PolygonDist(star, x, y); }, [=](float) { return c; }});
    const auto heart = Painter::HeartPoints(95.5f, 62.3f, 150.f);
    s.push_back({"heart" + tag, [=](Painter& p) { p.Polygon(heart, c); },
                 [=](float x, float y) { return PolygonDist(heart, x, y); }, [=](float) { return c; }});
  }
  // A shape reaching past every edge of the picture.
  s.push_back({"circle_past_the_edges", [](Painter& p) { p.Circle(100, 60, 105, kRed); },
               [](float x, float y) { return Len(x - 100, y - 60) - 105; }, [](float) { return kRed; }});
  // A gradient down the rows.
  const Rgbaf top = Hex(0xFFE08A), bottom = Hex(0xC77800, 0.6f);
  s.push_back({"gradient_round_rect",
               [=](Painter& p) { p.RoundRectGradient(20.5f, 10.5f, 160, 100, 30, top, bottom); },
               [](float x, float y) { return RoundRectDist(x, y, 20.5f, 10.5f, 160, 100, 30); },
               [=](float cy) { return Mix(top, bottom, std::clamp((cy - 10.5f) / 100, 0.f, 1.f)); }});
  return s;
}

class PainterShapes : public ::testing::TestWithParam<std::tuple<Shape, bool>> {};

TEST_P(PainterShapes, MatchThePerPixelEvaluationToWithinRounding) {
  const auto& [shape, onBackground] = GetParam();
  constexpr int W = 203, H = 121;
  const Rgbaf bgTop = Hex(0x2B4785), bgBottom = Hex(0x16213F);
  Painter p(W, H);
  if (onBackground) p.FillAllGradient(bgTop, bgBottom);
  shape.paint(p);
  std::vector<uint32_t> out(size_t(W) * H);
  p.ToArgb(out.data(), W);

  int worst = 0, covered = 0, edges = 0;
  std::string where;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      // The reference, premultiplied in floats.
      float r = 0, g = 0, b = 0, a = 0;
      if (onBackground) {
        Rgbaf c = Mix(bgTop, bgBottom, (y + 0.5f) / H);
        r = c.r, g = c.g, b = c.b, a = 1;
      }
      const float cov = std::clamp(0.5f - shape.dist(cx, cy), 0.f, 1.f);
      if (cov >= 1) ++covered;
      if (cov > 0 && cov < 1) ++edges;
      const Rgbaf c = shape.colour(cy);
      const float k = c.a * cov;
      r = c.r * k + r * (1 - k), g = c.g * k + g * (1 - k), b = c.b * k + b * (1 - k), a = k + a * (1 - k);
      // The painter's pixel, premultiplied back (what it adds when drawn).
      const uint32_t v = out[size_t(y) * W + x];
      const float A = (v >> 24) / 255.f;
      const float got[4] = {((v >> 16) & 0xFF) * A, ((v >> 8) & 0xFF) * A, (v & 0xFF) * A, A * 255};
      const float want[4] = {r * 255, g * 255, b * 255, a * 255};
      for (int i = 0; i < 4; ++i) {
        int d = static_cast<int>(std::lround(std::fabs(got[i] - want[i])));
        if (d > worst) worst = d, where = std::to_string(x) + "," + std::to_string(y);
      }
    }
  EXPECT_LE(worst, 1) << shape.name << " at " << where;
  // The fixture shows both kinds of pixel.
  EXPECT_GT(covered, 0) << shape.name;
  EXPECT_GT(edges, 0) << shape.name;
}

INSTANTIATE_TEST_SUITE_P(Painter, PainterShapes, ::testing::Combine(::testing::ValuesIn(Shapes()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_on_background" : "");
                         });

TEST(Painter, PaintsIntoTheCallersMemoryOnlyWithinItsWidthAndTellsWhetherAllIsOpaque) {
  constexpr int W = 40, H = 30, Pitch = 48;
  constexpr uint32_t kGarbage = 0x5A5A5A5Au;
  std::vector<uint32_t> mem(size_t(Pitch) * H, kGarbage);
  {
    // Memory not zeroed: what the shape does not cover comes out empty.
    Painter p(W, H, mem.data(), Pitch, false);
    p.Circle(20, 15, 8, kRed);
    EXPECT_FALSE(p.Finish());
  }
  EXPECT_EQ(mem[0], 0u);
  EXPECT_EQ(mem[size_t(H - 1) * Pitch + W - 1], 0u);
  EXPECT_EQ(mem[size_t(15) * Pitch + 20], 0xFFE63946u);
  for (int y = 0; y < H; ++y)
    for (int x = W; x < Pitch; ++x) ASSERT_EQ(mem[size_t(y) * Pitch + x], kGarbage) << x << "," << y;
  {
    // A picture that starts by covering everything needs no clearing.
    std::fill(mem.begin(), mem.end(), kGarbage);
    Painter p(W, H, mem.data(), Pitch, false);
    p.FillAllGradient(Hex(0x2B4785), Hex(0x16213F));
    p.Circle(20, 15, 8, kSeeThrough);
    EXPECT_TRUE(p.Finish());
  }
  EXPECT_EQ(mem[0] >> 24, 0xFFu);
  EXPECT_NE(mem[0], kGarbage);
  for (int y = 0; y < H; ++y) ASSERT_EQ(mem[size_t(y) * Pitch + W], kGarbage);
}

TEST(Painter, ATintAndTheStraightAlphaConversionRoundOnce) {
  // A see-through picture tinted: each channel within a level of the exact
  // value, as the colour is scaled and divided by alpha in one step.
  const Rgbaf tint{0.3f, 0.8f, 0.55f, 1};
  const Rgbaf c = Hex(0xFFFFFF, 0.35f);
  Painter p(16, 8);
  p.Rect(0, 0, 16, 8, c);
  p.Multiply(tint);
  std::vector<uint32_t> out(16 * 8);
  p.ToArgb(out.data(), 16);
  const uint32_t v = out[3 * 16 + 5];
  EXPECT_NEAR(static_cast<int>(v >> 24), 0.35 * 255, 1);
  EXPECT_NEAR(static_cast<int>((v >> 16) & 0xFF), 0.3 * 255, 1);
  EXPECT_NEAR(static_cast<int>((v >> 8) & 0xFF), 0.8 * 255, 1);
  EXPECT_NEAR(static_cast<int>(v & 0xFF), 0.55 * 255, 1);
  // Painting after a tint tints only what was there before.
  p.Rect(0, 0, 8, 8, kRed);
  p.ToArgb(out.data(), 16);
  EXPECT_EQ(out[3 * 16 + 2], 0xFFE63946u);
  const uint32_t kept = out[3 * 16 + 12];
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(static_cast<int>((kept >> shift) & 0xFF), static_cast<int>((v >> shift) & 0xFF), 1) << shift;
}

}  // namespace
}  // namespace hf::render::testing

namespace hf::render::testing {
namespace {

// A part of a picture painted alone is exactly that part of the whole.
TEST(Painter, APartPaintedAloneIsThatPartOfTheWhole) {
  struct Case {
    const char* id;
    int w, h;
    Rgbaf tint;
    Painter::Window part;
  };
  const Case cases[] = {
      {"bg/main", 290, 142, {1, 1, 1, 1}, {70, 35, 150, 72}},     // the middle of a background
      {"bg/levels", 290, 142, {1, 1, 1, 1}, {0, 0, 40, 142}},     // a strip at its left edge
      {"panel", 120, 80, {0.3f, 0.5f, 0.9f, 1}, {100, 60, 20, 20}},  // a corner
      {"avatar/7", 64, 64, {1, 1, 1, 1}, {10, 5, 30, 50}},        // a mask and crescents
      {"heart", 70, 70, {0.9f, 0.2f, 0.3f, 1}, {5, 20, 60, 13}},    // a polygon
      {"tile/selected", 60, 60, {0.5f, 0.9f, 0.5f, 1}, {3, 3, 50, 8}},  // tinted
  };
  for (const Case& c : cases) {
    Painter whole(c.w, c.h);
    DrawPicture(c.id, whole, 1, c.tint, nullptr);
    std::vector<uint32_t> all(size_t(c.w) * c.h);
    whole.ToArgb(all.data(), c.w);

    const int pitch = c.part.w + 3;
    std::vector<uint32_t> mem(size_t(pitch) * c.part.h, 0xDEADBEEFu);
    Painter part(c.w, c.h, mem.data(), pitch, false, c.part);
    EXPECT_EQ(part.width(), c.w);
    DrawPicture(c.id, part, 1, c.tint, nullptr);
    part.Finish();
    int wrong = 0;
    for (int y = 0; y < c.part.h; ++y)
      for (int x = 0; x < c.part.w; ++x)
        if (mem[size_t(y) * pitch + x] != all[size_t(y + c.part.y) * c.w + x + c.part.x]) ++wrong;
    EXPECT_EQ(wrong, 0) << c.id;
    EXPECT_EQ(mem[size_t(c.part.w)], 0xDEADBEEFu) << c.id << ": nothing past the part's width";
  }
}

}  // namespace
}  // namespace hf::render::testing
