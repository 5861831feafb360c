#pragma once
// A small anti-aliased 2D painter into an 8-bit ARGB buffer (premultiplied
// while painting). Shapes are filled by signed distance: every pixel takes
// the coverage of its centre, so edges are smooth at any size. Convex shapes
// (rectangles, rounded rectangles, circles, ellipses) evaluate the distance
// only at their edges: the fully covered span of a row between them is
// filled directly. Coordinates are in "units" mapped to pixels by the
// current frame (SetFrame), y pointing down.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace hf::render {

struct Rgbaf {
  float r = 1, g = 1, b = 1, a = 1;
};
inline constexpr Rgbaf Hex(uint32_t rgb, float a = 1) {
  return {((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, a};
}
Rgbaf Mix(Rgbaf a, Rgbaf b, float t);
Rgbaf Shade(Rgbaf c, float factor);  // factor < 1 darker, > 1 lighter (towards white)

struct Pt {
  float x = 0, y = 0;
};

class Painter {
 public:
  // Paints into its own buffer.
  Painter(int width, int height);
  // A part of the picture: the pixels x..x+w-1, y..y+h-1 of it.
  struct Window {
    int x, y, w, h;
  };
  // Paints `window` of a width×height picture (all of it when the window is
  // empty) into the caller's memory: rows of `pitchPixels` 32-bit pixels,
  // the window's width of them used. `zeroed`: the memory is already all
  // zero (else it is cleared first). The picture looks as it would in full;
  // only the window's pixels are painted.
  Painter(int width, int height, uint32_t* pixels, int pitchPixels, bool zeroed, Window window = {0, 0, 0, 0});
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  int width() const { return w_; }
  int height() const { return h_; }
  const Window& window() const { return win_; }

  // Units → pixels: px = x0 + u * scale (both axes).
  void SetFrame(float x0, float y0, float scale) { fx_ = x0, fy_ = y0, fs_ = scale; }
  // A square frame of `units` units centred in the picture (icons, faces).
  void SquareFrame(float units);

  // Signed distance in pixels (negative inside) of a pixel centre.
  using Sdf = std::function<float(float, float)>;
  using Paint = std::function<Rgbaf(float, float)>;  // colour at a pixel centre
  void Fill(const Sdf& sdf, const Paint& paint, float x0, float y0, float x1, float y1);
  // Fill with the shape and colour inlined (the shapes below use it).
  template <class Shape, class Colour>
  void FillWith(const Shape& sdf, const Colour& paint, float x0, float y0, float x1, float y1);
  // A convex shape whose colour changes only down the rows (`rowPaint(cy)`):
  // the distance is evaluated from each end of a row inwards up to the
  // first fully covered pixel, and the span between is filled at once.
  template <class Shape, class RowColour>
  void FillConvex(const Shape& sdf, const RowColour& rowPaint, float x0, float y0, float x1, float y1);

  // The whole picture: one colour, or a vertical gradient (fast paths).
  void FillAll(Rgbaf c) { FillAllGradient(c, c); }
  void FillAllGradient(Rgbaf top, Rgbaf bottom);
  void Rect(float x, float y, float w, float h, Rgbaf c);
  void RoundRect(float x, float y, float w, float h, float r, Rgbaf c);
  // Vertical gradient from `top` to `bottom`.
  void RoundRectGradient(float x, float y, float w, float h, float r, Rgbaf top, Rgbaf bottom);
  void Circle(float cx, float cy, float r, Rgbaf c);
  void Ellipse(float cx, float cy, float rx, float ry, Rgbaf c);
  void Ring(float cx, float cy, float r, float thickness, Rgbaf c);
  // A circle with a second circle cut out (crescents).
  void Crescent(float cx, float cy, float r, float cutX, float cutY, float cutR, Rgbaf c);
  void Line(Pt a, Pt b, float thickness, Rgbaf c);
  void Polyline(const std::vector<Pt>& pts, float thickness, Rgbaf c);
  // An arc of a circle from angle a0 to a1 (radians, 0 = right, clockwise on screen).
  void Arc(float cx, float cy, float r, float a0, float a1, float thickness, Rgbaf c);
  void Polygon(const std::vector<Pt>& pts, Rgbaf c);
  void Star(float cx, float cy, float outer, float inner, int points, float rotation, Rgbaf c);
  void Heart(float cx, float cy, float size, Rgbaf c);
  static std::vector<Pt> HeartPoints(float cx, float cy, float size);
  static std::vector<Pt> StarPoints(float cx, float cy, float outer, float inner, int points, float rotation);

  // Keeps only what lies inside the rounded rectangle (pixel coordinates).
  void MaskRoundRectPx(float x, float y, float w, float h, float r);
  // Multiplies every pixel by the colour (a tint).
  void Multiply(Rgbaf c);
  // Every covered pixel white, alpha kept (silhouettes for outline and shadow).
  void Silhouette();

  // Straight-alpha 8-bit ARGB (0xAARRGGBB) of the window, row by row.
  void ToArgb(uint32_t* out, int pitchPixels);
  // Turns the painter's own pixels into straight-alpha ARGB in place (the
  // painter is done then). True when every pixel is fully opaque.
  bool Finish();

 private:
  float X(float u) const { return fx_ + u * fs_; }
  float Y(float u) const { return fy_ + u * fs_; }
  float S(float u) const { return u * fs_; }
  // The window's part of picture row y (index it by x − window.x).
  uint32_t* Row(int y) const { return px_ + size_t(y - win_.y) * pitch_; }
  // Pixel bounds of a shape's box, within the window.
  int ClipX0(float x) const { return std::max(win_.x, static_cast<int>(std::floor(x - 1))); }
  int ClipY0(float y) const { return std::max(win_.y, static_cast<int>(std::floor(y - 1))); }
  int ClipX1(float x) const { return std::min(win_.x + win_.w, static_cast<int>(std::ceil(x + 1))); }
  int ClipY1(float y) const { return std::min(win_.y + win_.h, static_cast<int>(std::ceil(y + 1))); }
  // A colour at a coverage, premultiplied and scaled to 0..255.
  struct Src {
    float r, g, b, a, k;  // k = 1 - alpha
  };
  static Src SourceOf(Rgbaf c, float coverage) {
    float a = std::clamp(c.a, 0.f, 1.f) * coverage, s = a * 255;
    return {std::clamp(c.r, 0.f, 1.f) * s, std::clamp(c.g, 0.f, 1.f) * s, std::clamp(c.b, 0.f, 1.f) * s, s, 1 - a};
  }
  static uint32_t Over(uint32_t d, const Src& s) {
    auto ch = [&](int shift, float v) {
      return static_cast<uint32_t>(v + static_cast<float>((d >> shift) & 0xFF) * s.k + 0.5f) << shift;
    };
    return ch(24, s.a) | ch(16, s.r) | ch(8, s.g) | ch(0, s.b);
  }
  // The caller's memory is cleared before the first thing painted that
  // does not cover every pixel.
  void Prepare() {
    if (uncleared_) Clear();
    if (tinted_) ApplyTint();
  }
  void Clear();
  void ApplyTint();
  void Blend(int x, int y, Rgbaf c, float coverage) {
    if (c.a * coverage <= 0) return;
    uint32_t& p = Row(y)[x - win_.x];
    p = Over(p, SourceOf(c, coverage));
  }
  // Covers x0..x1-1 of row y with `c` at full coverage.
  void Span(int y, int x0, int x1, Rgbaf c);

  int w_, h_;
  Window win_{0, 0, 0, 0};
  std::vector<uint32_t> own_;
  uint32_t* px_ = nullptr;  // premultiplied ARGB while painting
  int pitch_ = 0;
  bool uncleared_ = false;
  bool tinted_ = false;  // tint_ not yet applied to the pixels
  float tint_[3] = {1, 1, 1};
  float fx_ = 0, fy_ = 0, fs_ = 1;
};

template <class Shape, class Colour>
void Painter::FillWith(const Shape& sdf, const Colour& paint, float x0, float y0, float x1, float y1) {
  Prepare();
  const int ix0 = ClipX0(x0), iy0 = ClipY0(y0), ix1 = ClipX1(x1), iy1 = ClipY1(y1);
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      float d = sdf(cx, cy);
      float cov = std::clamp(0.5f - d, 0.f, 1.f);
      if (cov > 0) Blend(x, y, paint(cx, cy), cov);
    }
}

template <class Shape, class RowColour>
void Painter::FillConvex(const Shape& sdf, const RowColour& rowPaint, float x0, float y0, float x1, float y1) {
  Prepare();
  const int ix0 = ClipX0(x0), iy0 = ClipY0(y0), ix1 = ClipX1(x1), iy1 = ClipY1(y1);
  for (int y = iy0; y < iy1; ++y) {
    float cy = y + 0.5f;
    const Rgbaf c = rowPaint(cy);
    if (c.a <= 0) continue;
    // The fully covered pixels of a row of a convex shape are one run: find
    // its ends from outside, painting the edge pixels met on the way.
    int left = ix0;
    for (; left < ix1; ++left) {
      float cov = std::clamp(0.5f - sdf(left + 0.5f, cy), 0.f, 1.f);
      if (cov >= 1) break;
      if (cov > 0) Blend(left, y, c, cov);
    }
    if (left == ix1) continue;
    int right = ix1 - 1;
    for (; right > left; --right) {
      float cov = std::clamp(0.5f - sdf(right + 0.5f, cy), 0.f, 1.f);
      if (cov >= 1) break;
      if (cov > 0) Blend(right, y, c, cov);
    }
    Span(y, left, right + 1, c);
  }
}

}  // namespace hf::render
