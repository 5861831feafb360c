/*
 * Paints anti-aliased shapes into 32-bit pixels that hold premultiplied colour until they are read
 * out. A shape call maps units to pixels through the current frame, then hands a distance function
 * and a pixel box to FillWith, or to FillConvex if its rows have one solid run; polygons have a
 * scan of their own. Clearing borrowed memory and applying a tint are both put off: uncleared_ and
 * tinted_ record the debt, and Prepare settles it before new paint is blended. ToArgb copies the
 * result out as straight alpha, while Finish converts in place and so must come last.
 */
#include "render/painter.hpp"

#include <algorithm>
#include <cmath>

namespace hf::render {
namespace {
constexpr float kPi = 3.14159265358979f;

float Len(float x, float y) { return std::sqrt(x * x + y * y); }

// Projects the point on the segment and clamps to its ends, which gives strokes round caps. Two
// equal points give ee = 0 and t = 0, leaving the distance to a. For a = (0,0), b = (10,0) and the
// point (13,4), t is 1.3 cut to 1 and the result is Len(3,4) = 5.
float SegmentDist(float px, float py, Pt a, Pt b) {
  float ex = b.x - a.x, ey = b.y - a.y, wx = px - a.x, wy = py - a.y;
  float ee = ex * ex + ey * ey;
  float t = ee > 0 ? std::clamp((wx * ex + wy * ey) / ee, 0.f, 1.f) : 0.f;
  return Len(wx - ex * t, wy - ey * t);
}

// Needs at least one vertex, as v[0] is read at once. d stays a squared distance until the return,
// so one square root serves the whole outline.
float PolygonSdf(const std::vector<Pt>& v, float px, float py) {
  float d = (px - v[0].x) * (px - v[0].x) + (py - v[0].y) * (py - v[0].y);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
    float wx = px - v[i].x, wy = py - v[i].y;
    float ee = ex * ex + ey * ey;
    float t = ee > 0 ? std::clamp((wx * ex + wy * ey) / ee, 0.f, 1.f) : 0.f;
    float bx = wx - ex * t, by = wy - ey * t;
    d = std::min(d, bx * bx + by * by);
    // The sign flips for an edge that spans the point's row and passes on one given side of it.
    // The lower end counts and the upper does not, so a vertex shared by two edges is not counted
    // twice.
    bool c1 = py >= v[i].y, c2 = py < v[j].y, c3 = ex * wy > ey * wx;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

float RoundRectSdf(float px, float py, float cx, float cy, float hw, float hh, float r) {
  r = std::min({r, hw, hh});
  float qx = std::fabs(px - cx) - (hw - r), qy = std::fabs(py - cy) - (hh - r);
  return Len(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
}
}  // namespace

Rgbaf Mix(Rgbaf a, Rgbaf b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Factors up to 1 scale the colour down; above 1 the excess is the share of white, so 1.07 goes 7%
// of the way and 2 or more gives white. Alpha is kept.
Rgbaf Shade(Rgbaf c, float f) {
  if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
  return Mix(c, {1, 1, 1, c.a}, std::min(f - 1, 1.f));
}

// px_ takes its address from own_, which works because own_ is declared, and so initialised,
// before it. The vector starts at zero, so uncleared_ stays false.
Painter::Painter(int width, int height)
    : w_(std::max(width, 1)),
      h_(std::max(height, 1)),
      win_{0, 0, w_, h_},
      own_(size_t(w_) * h_, 0u),
      px_(own_.data()),
      pitch_(w_) {}

// pixels addresses the window's first pixel, not the picture's. Nothing is written here; memory
// not known to be zero is just marked through uncleared_.
Painter::Painter(int width, int height, uint32_t* pixels, int pitchPixels, bool zeroed, Window window)
    : w_(std::max(width, 1)), h_(std::max(height, 1)), px_(pixels), pitch_(pitchPixels), uncleared_(!zeroed) {
  if (window.w <= 0 || window.h <= 0) window = {0, 0, w_, h_};
  const int x0 = std::clamp(window.x, 0, w_ - 1), y0 = std::clamp(window.y, 0, h_ - 1);
  win_ = {x0, y0, std::clamp(window.w, 1, w_ - x0), std::clamp(window.h, 1, h_ - y0)};
}

void Painter::Clear() {
  uncleared_ = false;
  for (int y = win_.y; y < win_.y + win_.h; ++y) std::fill_n(Row(y), win_.w, 0u);
}

void Painter::Span(int y, int x0, int x1, Rgbaf c) {
  if (x0 >= x1 || c.a <= 0) return;
  Prepare();
  // Shifted so that picture x indexes the row directly. The caller must have clipped x0 and x1 to
  // the window, as no check follows.
  uint32_t* row = Row(y) - win_.x;
  const Src s = SourceOf(c, 1);
  if (s.k <= 0) {
    // Opaque: every pixel of the run is the colour.
    std::fill(row + x0, row + x1, Over(0, s));
    return;
  }
  for (int x = x0; x < x1; ++x) row[x] = Over(row[x], s);
}
void Painter::SquareFrame(float units) {
  float side = static_cast<float>(std::min(w_, h_));
  SetFrame((w_ - side) / 2, (h_ - side) / 2, side / units);
}

void Painter::Fill(const Sdf& sdf, const Paint& paint, float x0, float y0, float x1, float y1) {
  FillWith(sdf, paint, x0, y0, x1, y1);
}

void Painter::FillAllGradient(Rgbaf top, Rgbaf bottom) {
  // Every pixel is written: nothing to clear, and a tint of what was there is gone.
  uncleared_ = tinted_ = false;
  tint_[0] = tint_[1] = tint_[2] = 1;
  for (int y = win_.y; y < win_.y + win_.h; ++y) {
    // The gradient runs over the picture's height, not the window's, so windows painted apart join
    // without a step.
    Rgbaf c = Mix(top, bottom, h_ > 1 ? (y + 0.5f) / h_ : 0);
    std::fill_n(Row(y), win_.w, c.a > 0 ? Over(0, SourceOf(c, 1)) : 0u);
  }
}

void Painter::Rect(float x, float y, float w, float h, Rgbaf c) { RoundRect(x, y, w, h, 0, c); }

void Painter::RoundRect(float x, float y, float w, float h, float r, Rgbaf c) {
  float X0 = X(x), Y0 = Y(y), W = S(w), H = S(h), R = S(r);
  float cx = X0 + W / 2, cy = Y0 + H / 2;
  FillConvex([=](float px, float py) { return RoundRectSdf(px, py, cx, cy, W / 2, H / 2, R); },
             [c](float) { return c; }, X0, Y0, X0 + W, Y0 + H);
}

void Painter::RoundRectGradient(float x, float y, float w, float h, float r, Rgbaf top, Rgbaf bottom) {
  float X0 = X(x), Y0 = Y(y), W = S(w), H = S(h), R = S(r);
  float cx = X0 + W / 2, cy = Y0 + H / 2;
  FillConvex([=](float px, float py) { return RoundRectSdf(px, py, cx, cy, W / 2, H / 2, R); },
             [=](float py) { return Mix(top, bottom, std::clamp((py - Y0) / std::max(H, 1.f), 0.f, 1.f)); }, X0, Y0,
             X0 + W, Y0 + H);
}

void Painter::Circle(float cx, float cy, float r, Rgbaf c) {
  float X0 = X(cx), Y0 = Y(cy), R = S(r);
  FillConvex([=](float px, float py) { return Len(px - X0, py - Y0) - R; }, [c](float) { return c; }, X0 - R, Y0 - R,
             X0 + R, Y0 + R);
}

// The distance is an estimate, exact when both radii are equal. With radii 20 and 10, a point 1
// pixel beyond the long end measures 0.05 * 10 = 0.5, so the edge is softer there. The floor of
// 0.01 prevents a division by zero.
void Painter::Ellipse(float cx, float cy, float rx, float ry, Rgbaf c) {
  float X0 = X(cx), Y0 = Y(cy), RX = std::max(S(rx), 0.01f), RY = std::max(S(ry), 0.01f);
  float m = std::min(RX, RY);
  FillConvex([=](float px, float py) { return (Len((px - X0) / RX, (py - Y0) / RY) - 1) * m; },
             [c](float) { return c; }, X0 - RX, Y0 - RY, X0 + RX, Y0 + RY);
}

// T is half the thickness, so the band straddles r: radius 38 with thickness 8 covers 34 to 42.
// The hole breaks the single run FillConvex relies on, hence FillWith.
void Painter::Ring(float cx, float cy, float r, float t, Rgbaf c) {
  float X0 = X(cx), Y0 = Y(cy), R = S(r), T = S(t) / 2;
  FillWith([=](float px, float py) { return std::fabs(Len(px - X0, py - Y0) - R) - T; }, [c](float, float) { return c; },
       X0 - R - T, Y0 - R - T, X0 + R + T, Y0 + R + T);
}

// The larger of the two distances describes the first disc minus the second. The cut can only take
// away, so the first circle's box is enough.
void Painter::Crescent(float cx, float cy, float r, float kx, float ky, float kr, Rgbaf c) {
  float X0 = X(cx), Y0 = Y(cy), R = S(r), KX = X(kx), KY = Y(ky), KR = S(kr);
  FillWith([=](float px, float py) { return std::max(Len(px - X0, py - Y0) - R, KR - Len(px - KX, py - KY)); },
       [c](float, float) { return c; }, X0 - R, Y0 - R, X0 + R, Y0 + R);
}

void Painter::Line(Pt a, Pt b, float t, Rgbaf c) { Polyline({a, b}, t, c); }

void Painter::Polyline(const std::vector<Pt>& pts, float t, Rgbaf c) {
  if (pts.size() < 2) return;
  std::vector<Pt> p;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const Pt& q : pts) {
    p.push_back({X(q.x), Y(q.y)});
    x0 = std::min(x0, p.back().x), y0 = std::min(y0, p.back().y);
    x1 = std::max(x1, p.back().x), y1 = std::max(y1, p.back().y);
  }
  float T = S(t) / 2;
  // The nearest segment decides, so a pixel is blended once and a translucent stroke does not
  // darken at its joints.
  FillWith(
      [p, T](float px, float py) {
        float d = 1e9f;
        for (size_t i = 1; i < p.size(); ++i) d = std::min(d, SegmentDist(px, py, p[i - 1], p[i]));
        return d - T;
      },
      [c](float, float) { return c; }, x0 - T, y0 - T, x1 + T, y1 + T);
}

void Painter::Arc(float cx, float cy, float r, float a0, float a1, float t, Rgbaf c) {
  std::vector<Pt> pts;
  // 12 chords per radian, at least 8: half a turn gives 37. The points stay in units because
  // Polyline does the mapping.
  int n = std::max(8, static_cast<int>(std::fabs(a1 - a0) * 12));
  for (int i = 0; i <= n; ++i) {
    float a = a0 + (a1 - a0) * i / n;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  Polyline(pts, t, c);
}

void Painter::Polygon(const std::vector<Pt>& pts, Rgbaf c) {
  if (pts.size() < 3 || c.a <= 0) return;
  Prepare();
  std::vector<Pt> p;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const Pt& q : pts) {
    p.push_back({X(q.x), Y(q.y)});
    x0 = std::min(x0, p.back().x), y0 = std::min(y0, p.back().y);
    x1 = std::max(x1, p.back().x), y1 = std::max(y1, p.back().y);
  }
  // An infinite coordinate must stop here, before the bounds are cast to int.
  if (!std::isfinite(x0 + y0 + x1 + y1)) return;
  const int ix0 = ClipX0(x0), iy0 = ClipY0(y0), ix1 = ClipX1(x1), iy1 = ClipY1(y1);
  // A negative width would turn into a huge size for nearEdge below.
  if (ix0 >= ix1) return;
  // A pixel centre more than half a pixel from every edge is wholly inside
  // or outside: only those near an edge of their row's band evaluate the
  // distance; the others take the row's crossings (the same even-odd rule).
  std::vector<uint8_t> nearEdge(size_t(ix1 - ix0));
  std::vector<float> crossings;
  constexpr float kSlack = 1e-3f;
  for (int y = iy0; y < iy1; ++y) {
    const float cy = y + 0.5f, lo = cy - 0.5f, hi = cy + 0.5f;
    std::fill(nearEdge.begin(), nearEdge.end(), 0);
    crossings.clear();
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i, ++i) {
      const Pt a = p[i], b = p[j];
      // The two tests agree only if the ends differ in y, so the division is never by zero.
      if ((cy >= a.y) == (cy < b.y)) crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
      if (std::max(a.y, b.y) < lo - kSlack || std::min(a.y, b.y) > hi + kSlack) continue;
      float xa = a.x, xb = b.x;
      // Cuts the edge to the part within this row's band; a level edge keeps its full width.
      if (a.y != b.y) {
        float t0 = std::clamp((lo - a.y) / (b.y - a.y), 0.f, 1.f), t1 = std::clamp((hi - a.y) / (b.y - a.y), 0.f, 1.f);
        xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
      }
      // Pixels whose centre lies within half a pixel of [xlo, xhi].
      float xlo = std::min(xa, xb) - 0.5f - kSlack, xhi = std::max(xa, xb) + 0.5f + kSlack;
      // Solves x + 0.5 >= xlo for x. An upright edge at x = 10 marks pixels 9 and 10, whose
      // centres are 9.5 and 10.5.
      int from = std::max(ix0, static_cast<int>(std::ceil(xlo - 0.5f)));
      int to = std::min(ix1 - 1, static_cast<int>(std::floor(xhi - 0.5f)));
      for (int x = from; x <= to; ++x) nearEdge[size_t(x - ix0)] = 1;
    }
    std::sort(crossings.begin(), crossings.end());
    size_t passed = 0;  // crossings left of the pixel centre
    int run = -1;       // start of the inside run being gathered
    for (int x = ix0; x < ix1; ++x) {
      const float cx = x + 0.5f;
      while (passed < crossings.size() && crossings[passed] < cx) ++passed;
      const bool inside = !nearEdge[size_t(x - ix0)] && (crossings.size() - passed) % 2 == 1;
      if (inside) {
        if (run < 0) run = x;
        continue;
      }
      if (run >= 0) Span(y, run, x, c), run = -1;
      if (nearEdge[size_t(x - ix0)]) {
        float cov = std::clamp(0.5f - PolygonSdf(p, cx, cy), 0.f, 1.f);
        if (cov > 0) Blend(x, y, c, cov);
      }
    }
    if (run >= 0) Span(y, run, ix1, c);
  }
}

// The 2n points alternate between outer and inner radius, starting with a tip that points straight
// up when rot is 0. For n = 5 they lie 36 degrees apart and the tips have even indices.
std::vector<Pt> Painter::StarPoints(float cx, float cy, float outer, float inner, int n, float rot) {
  std::vector<Pt> pts;
  for (int i = 0; i < n * 2; ++i) {
    float a = rot - kPi / 2 + i * kPi / n;
    float r = (i % 2 == 0) ? outer : inner;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

void Painter::Star(float cx, float cy, float outer, float inner, int n, float rot, Rgbaf c) {
  Polygon(StarPoints(cx, cy, outer, inner, n, rot), c);
}

std::vector<Pt> Painter::HeartPoints(float cx, float cy, float size) {
  // The classic parametric heart, 32 wide and 29 tall, centred.
  std::vector<Pt> pts;
  float k = size / 32.f;
  for (int i = 0; i < 72; ++i) {
    float t = 2 * kPi * i / 72;
    float x = 16 * std::pow(std::sin(t), 3.f);
    float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    // The curve's y runs from -17 to about 12, so adding 2.5 centres it; the minus turns it for y
    // pointing down.
    pts.push_back({cx + x * k, cy - (y + 2.5f) * k});
  }
  return pts;
}

void Painter::Heart(float cx, float cy, float size, Rgbaf c) { Polygon(HeartPoints(cx, cy, size), c); }

void Painter::MaskRoundRectPx(float x, float y, float w, float h, float r) {
  Prepare();
  float cx = x + w / 2, cy = y + h / 2;
  auto mask = [](uint32_t& p, float cov) {
    if (cov <= 0) {
      p = 0;
      return;
    }
    // Colour is premultiplied, so the four channels must shrink by the coverage together.
    auto ch = [&](int shift) { return static_cast<uint32_t>(((p >> shift) & 0xFF) * cov + 0.5f) << shift; };
    p = ch(24) | ch(16) | ch(8) | ch(0);
  };
  const int x0 = win_.x, x1 = win_.x + win_.w;
  for (int py = win_.y; py < win_.y + win_.h; ++py) {
    uint32_t* row = Row(py) - x0;
    // The pixels kept whole are one run of the row (the shape is convex).
    int left = x0;
    for (; left < x1; ++left) {
      float cov = std::clamp(0.5f - RoundRectSdf(left + 0.5f, py + 0.5f, cx, cy, w / 2, h / 2, r), 0.f, 1.f);
      if (cov >= 1) break;
      mask(row[left], cov);
    }
    // Stops at left, which is already handled; after a row with no fully kept pixel, left equals
    // x1 and nothing is masked twice.
    for (int right = x1 - 1; right > left; --right) {
      float cov = std::clamp(0.5f - RoundRectSdf(right + 0.5f, py + 0.5f, cx, cy, w / 2, h / 2, r), 0.f, 1.f);
      if (cov >= 1) break;
      mask(row[right], cov);
    }
  }
}

void Painter::Multiply(Rgbaf c) {
  Prepare();
  // Kept until the pixels are read out (or painted over), so the tint and
  // the straight-alpha conversion round once.
  tint_[0] *= std::clamp(c.r, 0.f, 1.f), tint_[1] *= std::clamp(c.g, 0.f, 1.f), tint_[2] *= std::clamp(c.b, 0.f, 1.f);
  tinted_ = true;
}

void Painter::ApplyTint() {
  tinted_ = false;
  const float r = tint_[0], g = tint_[1], b = tint_[2];
  tint_[0] = tint_[1] = tint_[2] = 1;
  for (int y = win_.y; y < win_.y + win_.h; ++y) {
    uint32_t* row = Row(y);
    for (int x = 0; x < win_.w; ++x) {
      uint32_t p = row[x];
      if (!p) continue;
      auto ch = [&](int shift, float k) { return static_cast<uint32_t>(((p >> shift) & 0xFF) * k + 0.5f) << shift; };
      row[x] = (p & 0xFF000000u) | ch(16, r) | ch(8, g) | ch(0, b);
    }
  }
}

void Painter::Silhouette() {
  tinted_ = false;  // a silhouette has no colour to tint
  tint_[0] = tint_[1] = tint_[2] = 1;
  Prepare();
  for (int y = win_.y; y < win_.y + win_.h; ++y) {
    uint32_t* row = Row(y);
    for (int x = 0; x < win_.w; ++x) {
      uint32_t a = row[x] >> 24;
      // Copies alpha to the four bytes: 0x80 gives 0x80808080, premultiplied white at that alpha.
      row[x] = a * 0x01010101u;
    }
  }
}

namespace {
// A premultiplied pixel in straight alpha.
inline uint32_t Straight(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto ch = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift; };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}
// The same with a tint on the colour, rounded once.
inline uint32_t StraightTinted(uint32_t p, const float* tint) {
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  const float k = 255.f / static_cast<float>(a);
  auto ch = [&](int shift, float t) {
    return std::min<uint32_t>(255, static_cast<uint32_t>(static_cast<float>((p >> shift) & 0xFF) * k * t + 0.5f)) << shift;
  };
  return (a << 24) | ch(16, tint[0]) | ch(8, tint[1]) | ch(0, tint[2]);
}
}  // namespace

// Leaves the pixels premultiplied and the tint pending, so painting may go on afterwards.
void Painter::ToArgb(uint32_t* out, int pitch) {
  if (uncleared_) Clear();
  for (int y = win_.y; y < win_.y + win_.h; ++y) {
    const uint32_t* row = Row(y);
    uint32_t* o = out + size_t(y - win_.y) * pitch;
    if (tinted_)
      for (int x = 0; x < win_.w; ++x) o[x] = StraightTinted(row[x], tint_);
    else
      for (int x = 0; x < win_.w; ++x) o[x] = Straight(row[x]);
  }
}

bool Painter::Finish() {
  if (uncleared_) Clear();
  // ANDs the pixels together; the low 24 bits start at 0, so the result stays 0xFF000000 just when
  // each alpha is 255.
  uint32_t all = 0xFF000000u;
  for (int y = win_.y; y < win_.y + win_.h; ++y) {
    uint32_t* row = Row(y);
    if (tinted_) {
      for (int x = 0; x < win_.w; ++x) {
        all &= row[x];
        row[x] = StraightTinted(row[x], tint_);
      }
      continue;
    }
    for (int x = 0; x < win_.w; ++x) {
      const uint32_t px = row[x];
      all &= px;
      if (px < 0xFF000000u) row[x] = Straight(px);
    }
  }
  tinted_ = false;
  tint_[0] = tint_[1] = tint_[2] = 1;
  return all == 0xFF000000u;
}

}  // namespace hf::render
