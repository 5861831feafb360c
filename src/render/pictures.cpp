/*
 * Turns a picture id such as "panel" or "flag/tr" into drawing calls on a Painter. DrawPicture
 * picks the routine by name or prefix; coordinates are pixels for surfaces, a 100-unit square for
 * icons and faces, and 20 units of height for flags. Panels, buttons, frames, hearts and most
 * symbols mix the tint into their colours, while the other known pictures are painted plain and
 * multiplied at the end. Lettering is not painted but returned through texts as boxes in pixels.
 * IsKnownPicture answers for an id without touching the caller's painter and must be kept in step
 * with DrawPicture.
 */
#include "render/pictures.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace hf::render {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr Rgbaf kWhite{1, 1, 1, 1};
constexpr Rgbaf kInk = Hex(0x22263A);

// Multiplies the colour channels and keeps a's alpha; b's alpha is ignored, so a tint cannot make
// a layer more or less transparent.
Rgbaf Times(Rgbaf a, Rgbaf b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a}; }
// The weights add up to 1, so white gives 1 and black 0. HeartPic uses the result to pick out very
// dark tints.
float Luma(Rgbaf c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
Rgbaf Alpha(Rgbaf c, float a) { return {c.r, c.g, c.b, a}; }

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Accepts the text only if the whole of it is a decimal int. "12" and "-3" pass; "", "+5", "12a"
// and a value too large for int give nullopt. The check of ptr is what rejects "12a", as
// from_chars reports success after reading 12.
std::optional<int> Number(std::string_view s) {
  int n = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return n;
}

// ---------------------------------------------------------------- surfaces

void Panel(Painter& p, float u, Rgbaf t) {
  float w = p.width(), h = p.height();
  p.SetFrame(0, 0, 1);
  // u scales sizes given in pixels, and the cap at half of each side keeps the corners valid on
  // small panels. On a 200 by 100 panel with u = 1 the radius is 22; on one 30 high it is 15.
  float r = std::min({22 * u, w / 2, h / 2});
  p.RoundRect(0, 0, w, h, r, Shade(t, 0.78f));
  // The border is the darker shape showing around a second, smaller one. It is never thinner than
  // one pixel, and the inner radius is r - b so that both corners share a centre: 22 outside and
  // 20 inside at u = 1.
  float b = std::max(1.f, 2 * u);
  p.RoundRectGradient(b, b, w - 2 * b, h - 2 * b, std::max(0.f, r - b), Shade(t, 1.07f), Shade(t, 0.93f));
}

void FlatPanel(Painter& p, Rgbaf t) { p.FillAll(t); }

void RoundPanel(Painter& p, Rgbaf t) {
  float w = p.width(), h = p.height();
  p.SetFrame(0, 0, 1);
  p.RoundRectGradient(0, 0, w, h, std::min(w, h) / 2, Shade(t, 1.06f), Shade(t, 0.94f));
}

void ButtonFace(Painter& p, float u, Rgbaf t) {
  float w = p.width(), h = p.height();
  p.SetFrame(0, 0, 1);
  float r = std::min({18 * u, w / 2, h / 2});
  // The lip is the strip of the dark shape left uncovered below the face, which is painted lip
  // pixels shorter. Its cap keeps low buttons from becoming mostly lip: at h = 40 and u = 1 it is
  // min(6, 4.8) = 4.8.
  float lip = std::min(6 * u, h * 0.12f);
  p.RoundRect(0, 0, w, h, r, Shade(t, 0.68f));
  p.RoundRectGradient(0, 0, w, h - lip, r, Shade(t, 1.18f), t);
  // A soft shine across the top.
  p.RoundRectGradient(r * 0.6f, std::max(1.f, 3 * u), w - r * 1.2f, (h - lip) * 0.4f, r * 0.5f, Alpha(kWhite, 0.22f),
                      Alpha(kWhite, 0));
}

void Frame(Painter& p, float u, Rgbaf t) {
  float w = p.width(), h = p.height();
  p.SetFrame(0, 0, 1);
  float r = std::min({26 * u, w / 2, h / 2});
  float b = std::max(1.5f, 4 * u);
  // This shape is painted in full and shows as a border of width b. The dark field over it has
  // alpha 0.92, so a little of the border colour comes through while the result stays opaque.
  p.RoundRect(0, 0, w, h, r, Alpha(Shade(t, 0.9f), 1));
  p.RoundRect(b, b, w - 2 * b, h - 2 * b, std::max(0.f, r - b), Hex(0x141C33, 0.92f));
  p.RoundRectGradient(b, b, w - 2 * b, (h - 2 * b) * 0.6f, std::max(0.f, r - b), Alpha(kWhite, 0.06f), Alpha(kWhite, 0));
}

void Tile(Painter& p, float u, bool selected) {
  float w = p.width(), h = p.height();
  p.SetFrame(0, 0, 1);
  float r = std::min(w, h) * 0.18f;
  float lip = std::max(2.f, std::min(w, h) * 0.09f);
  Rgbaf top = selected ? Hex(0xFFE08A) : Hex(0xFFFBF0);
  Rgbaf bottom = selected ? Hex(0xFFB703) : Hex(0xF3E3C0);
  Rgbaf edge = selected ? Hex(0xC77800) : Hex(0xC4A56E);
  p.RoundRect(0, 0, w, h, r, edge);
  p.RoundRectGradient(0, 0, w, h - lip, r, top, bottom);
  if (selected) {
    float b = std::max(1.5f, 3 * u);
    // A bright rim: white ring just inside the face.
    Painter::Sdf ring = [=](float x, float y) {
      // Distance to a rounded rectangle set b pixels inside the face, worked out in pixels because
      // Fill passes pixel centres and takes its box in pixels too. The corner radius shrinks by b
      // to stay parallel to the face.
      float cx = w / 2, cy = (h - lip) / 2, hw = w / 2 - b, hh = (h - lip) / 2 - b, rr = std::max(0.f, r - b);
      float qx = std::fabs(x - cx) - (hw - rr), qy = std::fabs(y - cy) - (hh - rr);
      float d = std::sqrt(std::max(qx, 0.f) * std::max(qx, 0.f) + std::max(qy, 0.f) * std::max(qy, 0.f)) +
                std::min(std::max(qx, qy), 0.f) - rr;
      // Taking the absolute value turns the solid shape into a band around its outline, 0.6 b to
      // each side. With u = 1, b is 3 and the rim is 3.6 pixels wide, from 1.2 to 4.8 pixels
      // inside the face.
      return std::fabs(d) - b * 0.6f;
    };
    p.Fill(ring, [](float, float) { return Alpha(kWhite, 0.85f); }, 0, 0, w, h);
  } else {
    p.RoundRectGradient(r * 0.5f, h * 0.05f, w - r, (h - lip) * 0.3f, r * 0.5f, Alpha(kWhite, 0.55f), Alpha(kWhite, 0));
  }
}

// A name missing from the table gets the "main" colours, which is why IsKnownPicture accepts
// whatever follows "bg/". "solved" is handled before the lookup, as it leaves its round corners
// clear instead of covering the picture.
void Background(Painter& p, std::string_view which) {
  struct Bg {
    uint32_t top, bottom, blob;
  };
  // Built on the first call and kept. The keys are views of string literals, which last as long as
  // the program.
  static const std::map<std::string_view, Bg> kinds = {
      {"main", {0x2B4785, 0x16213F, 0x3C6BC4}},   {"quiz", {0x1D6A8A, 0x11304A, 0x2C9CC4}},
      {"duel", {0x6E2F78, 0x261440, 0xB04AA8}},   {"marathon", {0x1F8062, 0x0F3A31, 0x36C290}},
      {"levels", {0x8A5424, 0x3A2312, 0xD28A3C}}, {"profile", {0x3D3F8F, 0x1A1B45, 0x6C6FE0}},
  };
  float w = p.width(), h = p.height();
  if (which == "solved") {
    // The glow behind a solved row: a soft rounded band, tinted by the caller.
    p.SetFrame(0, 0, 1);
    float r = std::min(w, h) * 0.3f;
    p.RoundRectGradient(0, 0, w, h, r, Hex(0xFFFFFF, 0.55f), Hex(0xFFFFFF, 0.35f));
    float b = std::min(w, h) * 0.06f;
    p.RoundRectGradient(b, b, w - 2 * b, h - 2 * b, std::max(0.f, r - b), Hex(0xFFFFFF, 0.95f), Hex(0xD8D8D8, 0.9f));
    return;
  }
  auto it = kinds.find(which);
  // "main" must stay in the table, as at throws for a missing key.
  Bg bg = it == kinds.end() ? kinds.at("main") : it->second;
  p.SetFrame(0, 0, 1);
  // Overwrites each pixel of the window, so it has to come before the circles, and borrowed memory
  // need not be cleared first.
  p.FillAllGradient(Hex(bg.top), Hex(bg.bottom));
  // Soft round shapes, like tiles scattered far behind.
  float s = std::min(w, h);
  // Centres are shares of width and height, but radii follow the shorter side, so the shapes stay
  // circles in a wide or tall picture.
  p.Circle(w * 0.12f, h * 0.18f, s * 0.22f, Hex(bg.blob, 0.10f));
  p.Circle(w * 0.88f, h * 0.82f, s * 0.30f, Hex(bg.blob, 0.10f));
  p.Circle(w * 0.72f, h * 0.12f, s * 0.10f, Hex(bg.blob, 0.08f));
}

// ---------------------------------------------------------------- hearts, marks

void HeartPic(Painter& p, Rgbaf t, bool empty) {
  p.SquareFrame(100);
  // The pale, larger heart underneath leaves a rim, so a nearly black tint still has a visible
  // outline, as does the empty heart. Black has luma 0 and takes this path; pure red, at 0.299,
  // does not.
  if (empty || Luma(t) < 0.12f) {
    p.Heart(50, 52, 92, Hex(0xD5DBEA, 0.55f));
    p.Heart(50, 52, 80, empty ? Hex(0x1B2238, 0.9f) : Times(t, kWhite));
    return;
  }
  // The darker heart goes first; the one on top is 84 wide against 92 and one unit higher, so the
  // rim left over is thicker below.
  p.Heart(50, 52, 92, Shade(t, 0.72f));
  p.Heart(50, 51, 84, t);
  p.Ellipse(33, 32, 9, 6, Alpha(kWhite, 0.45f));
}

void Mark(Painter& p, std::string_view kind) {
  p.SquareFrame(100);
  if (kind == "right") {
    // The light disc is smaller and two units higher than the dark one, so the rim is 1 unit at
    // the top (4 to 5) and 5 at the bottom (91 to 96).
    p.Circle(50, 50, 46, Hex(0x2E9E28));
    p.Circle(50, 48, 43, Hex(0x4CD137));
    p.Polyline({{29, 50}, {44, 65}, {72, 35}}, 11, kWhite);
  } else if (kind == "wrong") {
    p.Circle(50, 50, 46, Hex(0xB0222E));
    p.Circle(50, 48, 43, Hex(0xE63946));
    p.Line({33, 31}, {67, 65}, 11, kWhite);
    p.Line({67, 31}, {33, 65}, 11, kWhite);
  } else {
    p.Circle(50, 50, 40, Hex(0x000000, 0.25f));
    p.Ring(50, 50, 38, 8, Hex(0xA8B3CF));
  }
}

// ---------------------------------------------------------------- faces

void Avatar(Painter& p, int n) {
  // Maps n to 0..23, negative values too: -1 % 24 is -1, and adding 24 before the second remainder
  // gives 23. The tables below are indexed from n, so it must not be negative.
  n = ((n % 24) + 24) % 24;
  static const uint32_t bgs[8] = {0xFF8A80, 0x80D8FF, 0xB9F6CA, 0xFFD180, 0xEA80FC, 0xA7FFEB, 0xFFF59D, 0x82B1FF};
  static const uint32_t skins[4] = {0xFFDBAC, 0xF1C27D, 0xC68642, 0x8D5524};
  static const uint32_t hairs[5] = {0x2C1B10, 0x6B3E26, 0xE0B04A, 0xB5452B, 0x1A1A1A};
  static const uint32_t shirts[6] = {0x3A86FF, 0xFF006E, 0x8338EC, 0xFB5607, 0x06A77D, 0xFFBE0B};
  Rgbaf bg = Hex(bgs[n % 8]);
  Rgbaf skin = Hex(skins[(n * 5 / 3) % 4]);
  Rgbaf hair = Hex(hairs[(n * 7 + 3) % 5]);
  // n / 6 shifts the shirt by one each time the six styles repeat, so n = 0, 6, 12 and 18 share
  // style 0 but take shirts 0, 1, 2 and 3.
  Rgbaf shirt = Hex(shirts[(n + n / 6) % 6]);
  int style = n % 6;
  p.SquareFrame(100);
  p.Circle(50, 50, 50, bg);
  p.Circle(50, 50, 44, Shade(bg, 1.12f));
  // Shoulders.
  p.Ellipse(50, 98, 34, 24, shirt);
  p.Rect(44, 70, 12, 10, Shade(skin, 0.9f));
  // Hair behind the head (long hair, bun).
  if (style == 2) p.RoundRect(24, 34, 52, 46, 18, hair);
  // The bun and the long hair come before the head circle, which covers their inner part. Painted
  // after it, the long hair would hide the face.
  if (style == 3) p.Circle(50, 18, 10, hair);
  // Head and ears.
  p.Circle(27, 50, 5, Shade(skin, 0.92f));
  p.Circle(73, 50, 5, Shade(skin, 0.92f));
  p.Circle(50, 48, 23, skin);
  // Hair on top.
  switch (style) {
    case 0:  // short
      // The cut circle sits lower than the hair circle and leaves a cap of hair: at the middle it
      // runs from 40 - 24 = 16 down to 52 - 22 = 30. The other styles move or resize the cut.
      p.Crescent(50, 40, 24, 50, 52, 22, hair);
      break;
    case 1:  // spiky
      p.Crescent(50, 40, 23, 50, 50, 21, hair);
      for (int i = 0; i < 5; ++i) {
        float x = 32 + i * 9;
        p.Polygon({{x - 5, 31}, {x + 1, 16.f + (i % 2) * 4}, {x + 6, 31}}, hair);
      }
      break;
    case 2:  // long, with a fringe
      p.Crescent(50, 38, 25, 56, 54, 22, hair);
      break;
    case 3:  // bun
      p.Crescent(50, 40, 24, 50, 51, 22, hair);
      break;
    case 4:  // cap
      p.Crescent(50, 40, 24, 50, 46, 22, shirt);
      p.RoundRect(48, 30, 30, 6, 3, Shade(shirt, 0.8f));
      p.Circle(50, 20, 3, Shade(shirt, 1.3f));
      break;
    default:  // curly
      for (int i = 0; i < 7; ++i) {
        // Angles run from pi to 2 pi in steps of 30 degrees. With y pointing down the sine is not
        // positive there, so the seven curls arch over the head.
        float a = kPi + i * kPi / 6;
        p.Circle(50 + 22 * std::cos(a), 44 + 20 * std::sin(a), 8, hair);
      }
      break;
  }
  // Eyes, cheeks and a smile.
  bool glasses = n % 5 == 3;
  bool wink = n % 7 == 4;
  Rgbaf eye = Hex(0x2B2B2B);
  p.Circle(41, 49, 3.4f, eye);
  if (wink)
    p.Arc(59, 50, 3.5f, kPi * 1.1f, kPi * 1.9f, 2.4f, eye);
  else
    p.Circle(59, 49, 3.4f, eye);
  p.Circle(42.2f, 47.8f, 1.1f, kWhite);
  if (!wink) p.Circle(60.2f, 47.8f, 1.1f, kWhite);
  if (glasses) {
    p.Ring(41, 49, 7, 2.2f, Hex(0x333344));
    p.Ring(59, 49, 7, 2.2f, Hex(0x333344));
    p.Line({48, 49}, {52, 49}, 2.2f, Hex(0x333344));
  }
  p.Circle(35, 58, 4.2f, Hex(0xFF6F91, 0.35f));
  p.Circle(65, 58, 4.2f, Hex(0xFF6F91, 0.35f));
  if (n % 4 == 1) {
    p.Circle(50, 59, 5, Hex(0x7A2E2E));  // a happy open mouth
    // The skin patch ends at y = 58 and hides the top of the dark disc (54 to 64), leaving the
    // lower part as the mouth.
    p.Rect(44, 53, 12, 5, skin);
  } else {
    p.Arc(50, 53, 9, kPi * 0.2f, kPi * 0.8f, 2.8f, Hex(0x7A2E2E));
  }
  // The mask works in pixels, so the centred square of SquareFrame is worked out again. A radius
  // of s / 2 makes it a circle and erases what lies outside, such as the shoulders below y = 100,
  // so it must be the last step.
  float s = static_cast<float>(std::min(p.width(), p.height()));
  p.MaskRoundRectPx((p.width() - s) / 2, (p.height() - s) / 2, s, s, s / 2);
}

// ---------------------------------------------------------------- flags
// Drawn in units with the flag 20 units high and W units wide.

struct FlagCtx {
  Painter& p;
  // Follows from the picture's shape: 300 by 200 pixels gives unit = 10 and W = 30.
  float W;
  void H(std::initializer_list<std::pair<uint32_t, float>> bands) {  // horizontal, weights
    // Weights are relative to their sum, so 1, 2, 1 gives bands of 5, 10 and 5 units.
    float total = 0;
    for (auto& b : bands) total += b.second;
    float y = 0;
    for (auto& b : bands) {
      float hh = 20 * b.second / total;
      // Each band is 0.05 units larger above and below so that neighbours overlap; two soft edges
      // that just meet would let the ground show through as a thin line. It also runs half a unit
      // past the sides, so the soft ends are cut off.
      p.Rect(-0.5f, y - 0.05f, W + 1, hh + 0.1f, Hex(b.first));
      y += hh;
    }
  }
  // The same for columns, which run from -0.5 to 20.5. Weights 2 and 3 put the seam at 0.4 W.
  void V(std::initializer_list<std::pair<uint32_t, float>> bands) {  // vertical, weights
    float total = 0;
    for (auto& b : bands) total += b.second;
    float x = 0;
    for (auto& b : bands) {
      float ww = W * b.second / total;
      p.Rect(x - 0.05f, -0.5f, ww + 0.1f, 21, Hex(b.first));
      x += ww;
    }
  }
  void Fill(uint32_t c) { p.Rect(-0.5f, -0.5f, W + 1, 21, Hex(c)); }
  void Nordic(uint32_t c, float thick, float x) {  // cross centred on x from the hoist
    // The upright arm is centred on x and the level one on y = 10. A second call with a thinner
    // cross gives an edged one: 2.3 over 4.6 leaves 1.15 units on each side.
    p.Rect(x - thick / 2, -0.5f, thick, 21, Hex(c));
    p.Rect(-0.5f, 10 - thick / 2, W + 1, thick, Hex(c));
  }
  void CrescentStar(float cx, float cy, float r, float dx, float cutR, float starX, float starR, uint32_t c) {
    p.Crescent(cx, cy, r, cx + dx, cy, cutR, Hex(c));
    p.Star(starX, cy, starR, starR * 0.4f, 5, -kPi / 2, Hex(c));
  }
  // Each layer leaves a margin of the one below, so the order is fixed: field, white diagonals,
  // red diagonals at 0.35 of their width, white cross, red cross. With h = 20 the white bars are
  // 6.67 thick and the red ones 4.
  void UnionJack(float x, float y, float w, float h) {
    Painter& q = p;
    q.Rect(x, y, w, h, Hex(0x012169));
    float t = h * 0.2f;
    q.Line({x, y}, {x + w, y + h}, t, kWhite);
    q.Line({x + w, y}, {x, y + h}, t, kWhite);
    q.Line({x, y}, {x + w, y + h}, t * 0.35f, Hex(0xC8102E));
    q.Line({x + w, y}, {x, y + h}, t * 0.35f, Hex(0xC8102E));
    q.Rect(x + w / 2 - h / 6, y, h / 3, h, kWhite);
    q.Rect(x, y + h / 3, w, h / 3, kWhite);
    q.Rect(x + w / 2 - h / 10, y, h / 5, h, Hex(0xC8102E));
    q.Rect(x, y + h * 0.4f, w, h / 5, Hex(0xC8102E));
  }
};

// The outline is a table around (0, 0), with the right side mirrored on the left. s is the
// distance from the centre to the top point; the stem ends 0.75 s below the centre.
void MapleLeaf(Painter& p, float cx, float cy, float s, Rgbaf c) {
  static const float pts[][2] = {{0, -1},        {0.15f, -0.7f},  {0.3f, -0.78f},  {0.25f, -0.35f}, {0.55f, -0.6f},
                                 {0.6f, -0.45f}, {0.95f, -0.5f},  {0.85f, -0.2f},  {0.95f, -0.1f},  {0.55f, 0.2f},
                                 {0.6f, 0.35f},  {0.08f, 0.3f},   {0.1f, 0.75f},   {-0.1f, 0.75f},  {-0.08f, 0.3f},
                                 {-0.6f, 0.35f}, {-0.55f, 0.2f},  {-0.95f, -0.1f}, {-0.85f, -0.2f}, {-0.95f, -0.5f},
                                 {-0.6f, -0.45f}, {-0.55f, -0.6f}, {-0.25f, -0.35f}, {-0.3f, -0.78f}, {-0.15f, -0.7f}};
  std::vector<Pt> v;
  for (auto& q : pts) v.push_back({cx + q[0] * s, cy + q[1] * s});
  p.Polygon(v, c);
}

using FlagFn = std::function<void(FlagCtx&)>;

// Built once, on the first call, and shared from then on. A new flag needs just an entry here,
// since Flag and IsKnownPicture do not list the codes.
const std::map<std::string_view, FlagFn>& Flags() {
  static const std::map<std::string_view, FlagFn> flags = {
      {"tr",
       [](FlagCtx& f) {
         f.Fill(0xE30A17);
         // Positions along the flag stretch with k, which is 1 at W = 30, while radii do not, so
         // the shapes stay round in other proportions.
         float k = f.W / 30;
         f.p.Crescent(10 * k, 10, 5, 11.25f * k, 10, 4, kWhite);
         // Rotation 0 points the first tip up; -kPi / 2 turns it to the left, towards the
         // crescent.
         f.p.Star(15.3f * k, 10, 2.5f, 1.0f, 5, -kPi / 2, kWhite);
       }},
      {"az",
       [](FlagCtx& f) {
         f.H({{0x00B5E2, 1}, {0xEF3340, 1}, {0x509E2F, 1}});
         float c = f.W / 2;
         f.p.Crescent(c - 0.8f, 10, 3, c, 10, 2.4f, kWhite);
         f.p.Star(c + 1.9f, 10, 1.3f, 0.6f, 8, 0, kWhite);
       }},
      {"cy",
       [](FlagCtx& f) {
         f.Fill(0xFFFFFF);
         float c = f.W / 2;
         f.p.Polygon({{c - 6, 8}, {c - 2, 6}, {c + 3, 5.5f}, {c + 7, 4.5f}, {c + 5, 7.5f}, {c + 1, 9.5f}, {c - 4, 10}},
                     Hex(0xD57800));
         f.p.Arc(c - 2, 9, 5, kPi * 0.55f, kPi * 0.9f, 1.1f, Hex(0x4E5B31));
         f.p.Arc(c + 2, 9, 5, kPi * 0.1f, kPi * 0.45f, 1.1f, Hex(0x4E5B31));
       }},
      {"kz",
       [](FlagCtx& f) {
         f.Fill(0x00AFCA);
         float c = f.W / 2;
         f.p.Star(c, 8, 5, 3.6f, 24, 0, Hex(0xFEC50C));
         f.p.Circle(c, 8, 3, Hex(0xFEC50C));
         f.p.Arc(c, 17, 6, kPi * 1.15f, kPi * 1.85f, 1.3f, Hex(0xFEC50C));
         for (int i = 0; i < 6; ++i) f.p.Rect(1.2f, 1 + i * 3.2f, 1.6f, 2, Hex(0xFEC50C));
       }},
      {"uz",
       [](FlagCtx& f) {
         // The weights add up to 20, the flag's height, so each one is also its band's height in
         // units.
         f.H({{0x1EB5E5, 6.4f}, {0xCE1126, 0.6f}, {0xFFFFFF, 6}, {0xCE1126, 0.6f}, {0x1EB53A, 6.4f}});
         f.p.Crescent(4, 3.2f, 2.3f, 5, 3.2f, 2, kWhite);
         for (int i = 0; i < 3; ++i) f.p.Star(7.5f + i * 1.6f, 3.2f, 0.6f, 0.25f, 5, 0, kWhite);
       }},
      {"kg",
       [](FlagCtx& f) {
         f.Fill(0xE8112D);
         float c = f.W / 2;
         f.p.Star(c, 10, 6.2f, 4.4f, 40, 0, Hex(0xFFEF00));
         f.p.Circle(c, 10, 3.7f, Hex(0xFFEF00));
         f.p.Ring(c, 10, 3, 0.6f, Hex(0xE8112D));
         f.p.Line({c - 2.4f, 8.8f}, {c + 2.4f, 8.8f}, 0.5f, Hex(0xE8112D));
         f.p.Line({c - 2.4f, 11.2f}, {c + 2.4f, 11.2f}, 0.5f, Hex(0xE8112D));
       }},
      {"gb", [](FlagCtx& f) { f.UnionJack(0, 0, f.W, 20); }},
      {"us",
       [](FlagCtx& f) {
         for (int i = 0; i < 13; ++i)
           f.p.Rect(-0.5f, i * 20.f / 13 - 0.05f, f.W + 1, 20.f / 13 + 0.1f, Hex(i % 2 ? 0xFFFFFF : 0xB22234));
         float cw = f.W * 0.42f, ch = 20.f * 7 / 13;
         f.p.Rect(-0.5f, -0.5f, cw + 0.5f, ch + 0.5f, Hex(0x3C3B6E));
         // Odd rows shift by cw / 12, half a column; taking off cw / 24 throughout shares the
         // shift between both kinds of row, so the pattern stays centred.
         for (int r = 0; r < 5; ++r)
           for (int c = 0; c < 6; ++c)
             f.p.Star(cw * (c + 0.5f) / 6 + (r % 2) * cw / 12 - cw / 24, ch * (r + 0.5f) / 5, 0.55f, 0.22f, 5, 0, kWhite);
       }},
      {"ie", [](FlagCtx& f) { f.V({{0x169B62, 1}, {0xFFFFFF, 1}, {0xFF883E, 1}}); }},
      {"ca",
       [](FlagCtx& f) {
         f.V({{0xD52B1E, 1}, {0xFFFFFF, 2}, {0xD52B1E, 1}});
         MapleLeaf(f.p, f.W / 2, 9.8f, 6.5f, Hex(0xD52B1E));
       }},
      {"au",
       [](FlagCtx& f) {
         f.Fill(0x00008B);
         f.UnionJack(0, 0, f.W / 2, 10);
         f.p.Star(f.W / 4, 15, 2.6f, 1.2f, 7, 0, kWhite);
         // x is a share of the flag's width and y is in units, so the stars spread with the width
         // at fixed heights: 0.75 at W = 40 is 30.
         for (Pt s : {Pt{0.75f, 4}, Pt{0.62f, 9}, Pt{0.88f, 8}, Pt{0.75f, 16}})
           f.p.Star(f.W * s.x, s.y, 1.2f, 0.55f, 7, 0, kWhite);
       }},
      {"nz",
       [](FlagCtx& f) {
         f.Fill(0x00247D);
         f.UnionJack(0, 0, f.W / 2, 10);
         for (Pt s : {Pt{0.75f, 4}, Pt{0.64f, 9}, Pt{0.87f, 8}, Pt{0.75f, 16}}) {
           f.p.Star(f.W * s.x, s.y, 1.6f, 0.7f, 5, 0, kWhite);
           f.p.Star(f.W * s.x, s.y, 1.1f, 0.45f, 5, 0, Hex(0xCC142B));
         }
       }},
      {"de", [](FlagCtx& f) { f.H({{0x000000, 1}, {0xDD0000, 1}, {0xFFCE00, 1}}); }},
      {"fr", [](FlagCtx& f) { f.V({{0x0055A4, 1}, {0xFFFFFF, 1}, {0xEF4135, 1}}); }},
      {"it", [](FlagCtx& f) { f.V({{0x009246, 1}, {0xFFFFFF, 1}, {0xCE2B37, 1}}); }},
      {"es",
       [](FlagCtx& f) {
         f.H({{0xAA151B, 1}, {0xF1BF00, 2}, {0xAA151B, 1}});
         f.p.RoundRect(f.W * 0.3f - 2, 7, 4, 5.5f, 1.5f, Hex(0xAA151B));
         f.p.Ring(f.W * 0.3f, 9.7f, 1.2f, 0.5f, Hex(0xF1BF00));
       }},
      {"nl", [](FlagCtx& f) { f.H({{0xAE1C28, 1}, {0xFFFFFF, 1}, {0x21468B, 1}}); }},
      {"pt",
       [](FlagCtx& f) {
         f.V({{0x006600, 2}, {0xFF0000, 3}});
         f.p.Ring(f.W * 0.4f, 10, 4.2f, 1.1f, Hex(0xFFE600));
         f.p.RoundRect(f.W * 0.4f - 1.9f, 7.6f, 3.8f, 4.6f, 1.4f, kWhite);
         f.p.RoundRect(f.W * 0.4f - 1.2f, 8.4f, 2.4f, 3, 0.9f, Hex(0x003399));
       }},
      {"gr",
       [](FlagCtx& f) {
         for (int i = 0; i < 9; ++i)
           f.p.Rect(-0.5f, i * 20.f / 9 - 0.05f, f.W + 1, 20.f / 9 + 0.1f, Hex(i % 2 ? 0xFFFFFF : 0x0D5EAF));
         float s = 20.f * 5 / 9;
         f.p.Rect(-0.5f, -0.5f, s + 0.5f, s + 0.5f, Hex(0x0D5EAF));
         f.p.Rect(s / 2 - 1.1f, -0.5f, 2.2f, s + 0.5f, kWhite);
         f.p.Rect(-0.5f, s / 2 - 1.1f, s + 0.5f, 2.2f, kWhite);
       }},
      {"bg", [](FlagCtx& f) { f.H({{0xFFFFFF, 1}, {0x00966E, 1}, {0xD62612, 1}}); }},
      {"ro", [](FlagCtx& f) { f.V({{0x002B7F, 1}, {0xFCD116, 1}, {0xCE1126, 1}}); }},
      {"pl", [](FlagCtx& f) { f.H({{0xFFFFFF, 1}, {0xDC143C, 1}}); }},
      {"ru", [](FlagCtx& f) { f.H({{0xFFFFFF, 1}, {0x0039A6, 1}, {0xD52B1E, 1}}); }},
      {"ua", [](FlagCtx& f) { f.H({{0x0057B7, 1}, {0xFFD700, 1}}); }},
      {"jp",
       [](FlagCtx& f) {
         f.Fill(0xFFFFFF);
         f.p.Circle(f.W / 2, 10, 6, Hex(0xBC002D));
       }},
      {"cn",
       [](FlagCtx& f) {
         f.Fill(0xEE1C25);
         f.p.Star(5, 5, 3, 1.15f, 5, 0, Hex(0xFFFF00));
         for (Pt s : {Pt{10, 2}, Pt{12, 4}, Pt{12, 7}, Pt{10, 9}}) f.p.Star(s.x, s.y, 1, 0.38f, 5, 0.4f, Hex(0xFFFF00));
       }},
      {"kr",
       [](FlagCtx& f) {
         f.Fill(0xFFFFFF);
         float c = f.W / 2;
         f.p.Circle(c, 10, 5, Hex(0x0047A0));
         std::vector<Pt> half;
         // These 25 points trace the upper half of the disc, since angles from pi to 2 pi lie
         // above the centre when y points down. Polygon closes it with a straight edge.
         for (int i = 0; i <= 24; ++i) half.push_back({c + 5 * std::cos(kPi + i * kPi / 24), 10 + 5 * std::sin(kPi + i * kPi / 24)});
         f.p.Polygon(half, Hex(0xCD2E3A));
         // Two discs of half the radius turn that straight edge into an S: the red one bulges down
         // on the left, the blue one up on the right.
         f.p.Circle(c - 2.5f, 10, 2.5f, Hex(0xCD2E3A));
         f.p.Circle(c + 2.5f, 10, 2.5f, Hex(0x0047A0));
         // The four trigrams as three bars each, square to the diagonals.
         for (int k = 0; k < 4; ++k) {
           float sx = (k == 0 || k == 3) ? -1.f : 1.f, sy = k < 2 ? -1.f : 1.f;
           float dx = sx * 0.83f, dy = sy * 0.55f;
           float len = std::sqrt(dx * dx + dy * dy);
           dx /= len, dy /= len;
           for (int b = 0; b < 3; ++b) {
             float d = 8.2f + b * 1.1f;
             float mx = c + dx * d * 1.2f, my = 10 + dy * d;
             // (-dy, dx) is square to (dx, dy), so the bar reaches 1.6 units to each side of its
             // midpoint.
             f.p.Line({mx - dy * 1.6f, my + dx * 1.6f}, {mx + dy * 1.6f, my - dx * 1.6f}, 0.7f, Hex(0x000000));
           }
         }
       }},
      {"in",
       [](FlagCtx& f) {
         f.H({{0xFF9933, 1}, {0xFFFFFF, 1}, {0x138808, 1}});
         float c = f.W / 2;
         f.p.Ring(c, 10, 2.7f, 0.45f, Hex(0x000080));
         // Each line is a full diameter, so 12 of them at steps of 15 degrees give 24 spokes.
         for (int i = 0; i < 12; ++i) {
           float a = i * kPi / 12;
           f.p.Line({c - 2.6f * std::cos(a), 10 - 2.6f * std::sin(a)}, {c + 2.6f * std::cos(a), 10 + 2.6f * std::sin(a)},
                    0.22f, Hex(0x000080));
         }
       }},
      {"pk",
       [](FlagCtx& f) {
         f.V({{0xFFFFFF, 1}, {0x01411C, 3}});
         float c = f.W * 0.62f;
         f.p.Crescent(c, 10.5f, 5.2f, c + 1.6f, 9.2f, 4.4f, kWhite);
         f.p.Star(c + 2.6f, 7.8f, 1.7f, 0.7f, 5, 0.3f, kWhite);
       }},
      {"id", [](FlagCtx& f) { f.H({{0xFF0000, 1}, {0xFFFFFF, 1}}); }},
      {"br",
       [](FlagCtx& f) {
         f.Fill(0x009C3B);
         float c = f.W / 2;
         f.p.Polygon({{1.7f, 10}, {c, 1.7f}, {f.W - 1.7f, 10}, {c, 18.3f}}, Hex(0xFFDF00));
         f.p.Circle(c, 10, 5, Hex(0x002776));
         f.p.Arc(c - 1, 17, 8.5f, kPi * 1.33f, kPi * 1.72f, 0.9f, kWhite);
       }},
      {"ar",
       [](FlagCtx& f) {
         f.H({{0x74ACDF, 1}, {0xFFFFFF, 1}, {0x74ACDF, 1}});
         f.p.Star(f.W / 2, 10, 2.9f, 1.9f, 16, 0, Hex(0xF6B40E));
         f.p.Circle(f.W / 2, 10, 1.8f, Hex(0xF6B40E));
       }},
      {"mx",
       [](FlagCtx& f) {
         f.V({{0x006847, 1}, {0xFFFFFF, 1}, {0xCE1126, 1}});
         float c = f.W / 2;
         f.p.Arc(c, 10, 3.2f, kPi * 0.15f, kPi * 0.85f, 0.8f, Hex(0x006847));
         f.p.Ellipse(c, 9.3f, 1.9f, 2.6f, Hex(0x8C5A2B));
         f.p.Circle(c - 1.2f, 7, 0.9f, Hex(0x8C5A2B));
       }},
      {"eg",
       [](FlagCtx& f) {
         f.H({{0xCE1126, 1}, {0xFFFFFF, 1}, {0x000000, 1}});
         float c = f.W / 2;
         f.p.Polygon({{c - 2.6f, 8}, {c, 7.2f}, {c + 2.6f, 8}, {c + 1.5f, 12.5f}, {c, 13}, {c - 1.5f, 12.5f}},
                     Hex(0xC09300));
         f.p.Circle(c, 7.3f, 0.9f, Hex(0xC09300));
       }},
      {"sa",
       [](FlagCtx& f) {
         f.Fill(0x006C35);
         float c = f.W / 2;
         std::vector<Pt> script;
         for (int i = 0; i <= 20; ++i) script.push_back({c - 8 + i * 0.8f, 8 + std::sin(i * 1.3f) * 1.6f});
         f.p.Polyline(script, 0.7f, kWhite);
         f.p.Line({c - 7, 13.2f}, {c + 7, 13.2f}, 0.8f, kWhite);
         f.p.Line({c + 6, 12.4f}, {c + 6, 14}, 0.6f, kWhite);
       }},
      {"ma",
       [](FlagCtx& f) {
         f.Fill(0xC1272D);
         auto pts = Painter::StarPoints(f.W / 2, 10.3f, 5, 2, 5, 0);
         std::vector<Pt> penta;
         // Tips have even indices; stepping by 4 visits 0, 4, 8, 2, 6 and 0 again, that is each
         // second tip, and closes the five-line star.
         for (int i = 0; i <= 5; ++i) penta.push_back(pts[(i * 4) % 10]);
         f.p.Polyline(penta, 0.8f, Hex(0x006233));
       }},
      {"se",
       [](FlagCtx& f) {
         f.Fill(0x006AA7);
         f.Nordic(0xFECC00, 4, f.W * 0.36f);
       }},
      {"no",
       [](FlagCtx& f) {
         f.Fill(0xBA0C2F);
         f.Nordic(0xFFFFFF, 4.6f, f.W * 0.34f);
         f.Nordic(0x00205B, 2.3f, f.W * 0.34f);
       }},
      {"fi",
       [](FlagCtx& f) {
         f.Fill(0xFFFFFF);
         f.Nordic(0x002F6C, 4.6f, f.W * 0.34f);
       }},
      {"dk",
       [](FlagCtx& f) {
         f.Fill(0xC8102E);
         f.Nordic(0xFFFFFF, 3, f.W * 0.35f);
       }},
      {"ch",
       [](FlagCtx& f) {
         f.Fill(0xDA291C);
         float c = f.W / 2;
         f.p.Rect(c - 1.9f, 4, 3.8f, 12, kWhite);
         f.p.Rect(c - 6, 8.1f, 12, 3.8f, kWhite);
       }},
      {"at", [](FlagCtx& f) { f.H({{0xED2939, 1}, {0xFFFFFF, 1}, {0xED2939, 1}}); }},
      {"ba",
       [](FlagCtx& f) {
         f.Fill(0x002395);
         float x0 = f.W * 0.26f, x1 = f.W * 0.74f;
         f.p.Polygon({{x0, -0.5f}, {x1, -0.5f}, {x1, 20.5f}}, Hex(0xFECB00));
         for (int i = 0; i < 8; ++i) {
           // t runs from 0.025 to 0.9. The same t moves a star across and down, so the row follows
           // the sloping edge, about 1.6 units to its left.
           float t = (i + 0.2f) / 8;
           f.p.Star(x0 - 1.6f + (x1 - x0) * t, 20 * t + 0.4f, 0.9f, 0.38f, 5, 0, kWhite);
         }
       }},
      {"al",
       [](FlagCtx& f) {
         f.Fill(0xE41E20);
         float c = f.W / 2;
         Rgbaf k = Hex(0x000000);
         f.p.Polygon({{c - 7, 5}, {c - 1, 9}, {c - 1.5f, 12}, {c - 6, 10}}, k);
         f.p.Polygon({{c + 7, 5}, {c + 1, 9}, {c + 1.5f, 12}, {c + 6, 10}}, k);
         f.p.Ellipse(c, 10.5f, 1.8f, 4, k);
         f.p.Circle(c - 1.8f, 5.6f, 1.1f, k);
         f.p.Circle(c + 1.8f, 5.6f, 1.1f, k);
         f.p.Polygon({{c - 1.6f, 14}, {c + 1.6f, 14}, {c + 2.6f, 17}, {c - 2.6f, 17}}, k);
       }},
      {"mk",
       [](FlagCtx& f) {
         f.Fill(0xD20000);
         float c = f.W / 2;
         for (int i = 0; i < 8; ++i) {
           float a = i * kPi / 4, da = 0.16f;
           float R = 16;
           f.p.Polygon({{c, 10},
                        {c + R * std::cos(a - da), 10 + R * std::sin(a - da)},
                        {c + R * std::cos(a + da), 10 + R * std::sin(a + da)}},
                       Hex(0xFFE600));
         }
         f.p.Circle(c, 10, 3.2f, Hex(0xD20000));
         f.p.Circle(c, 10, 2.6f, Hex(0xFFE600));
       }},
      {"ge",
       [](FlagCtx& f) {
         f.Fill(0xFFFFFF);
         float c = f.W / 2;
         f.p.Rect(c - 1.6f, -0.5f, 3.2f, 21, Hex(0xFF0000));
         f.p.Rect(-0.5f, 8.4f, f.W + 1, 3.2f, Hex(0xFF0000));
         for (Pt q : {Pt{c / 2, 4.2f}, Pt{c * 1.5f, 4.2f}, Pt{c / 2, 15.8f}, Pt{c * 1.5f, 15.8f}}) {
           f.p.Rect(q.x - 0.5f, q.y - 2, 1, 4, Hex(0xFF0000));
           f.p.Rect(q.x - 2, q.y - 0.5f, 4, 1, Hex(0xFF0000));
         }
       }},
      {"ir",
       [](FlagCtx& f) {
         f.H({{0x239F40, 1}, {0xFFFFFF, 1}, {0xDA0000, 1}});
         float c = f.W / 2;
         f.p.Arc(c, 10, 2.2f, kPi * 0.7f, kPi * 2.3f, 0.6f, Hex(0xDA0000));
         f.p.Line({c, 7.6f}, {c, 12.4f}, 0.6f, Hex(0xDA0000));
       }},
      {"iq",
       [](FlagCtx& f) {
         f.H({{0xCE1126, 1}, {0xFFFFFF, 1}, {0x000000, 1}});
         float c = f.W / 2;
         std::vector<Pt> script;
         for (int i = 0; i <= 18; ++i) script.push_back({c - 6 + i * 0.66f, 10.2f + std::sin(i * 1.5f) * 0.9f});
         f.p.Polyline(script, 0.6f, Hex(0x007A3D));
       }},
      {"qa",
       [](FlagCtx& f) {
         f.Fill(0x8A1538);
         std::vector<Pt> v{{-0.5f, -0.5f}};
         float x = f.W * 0.28f;
         // Even points lie on x and odd ones 2.2 units further right, giving nine teeth. Both ends
         // are even (0 and 18), so the border starts and ends at x.
         for (int i = 0; i <= 18; ++i) v.push_back({x + (i % 2 ? 2.2f : 0), i * 20.f / 18});
         v.push_back({-0.5f, 20.5f});
         f.p.Polygon(v, kWhite);
       }},
      {"ae",
       [](FlagCtx& f) {
         f.H({{0x00732F, 1}, {0xFFFFFF, 1}, {0x000000, 1}});
         f.p.Rect(-0.5f, -0.5f, f.W / 4 + 0.5f, 21, Hex(0xFF0000));
       }},
      {"jo",
       [](FlagCtx& f) {
         f.H({{0x000000, 1}, {0xFFFFFF, 1}, {0x007A3D, 1}});
         f.p.Polygon({{-0.5f, -0.5f}, {f.W * 0.5f, 10}, {-0.5f, 20.5f}}, Hex(0xCE1126));
         f.p.Star(f.W * 0.16f, 10, 1.5f, 0.7f, 7, 0, kWhite);
       }},
      {"tn",
       [](FlagCtx& f) {
         f.Fill(0xE70013);
         float c = f.W / 2;
         f.p.Circle(c, 10, 5, kWhite);
         f.p.Crescent(c - 0.6f, 10, 3.8f, c + 0.4f, 10, 3.1f, Hex(0xE70013));
         f.p.Star(c + 1.2f, 10, 2, 0.8f, 5, -kPi / 2, Hex(0xE70013));
       }},
      {"dz",
       [](FlagCtx& f) {
         f.V({{0x006233, 1}, {0xFFFFFF, 1}});
         float c = f.W / 2;
         f.p.Crescent(c, 10, 5, c + 1.3f, 10, 4, Hex(0xD21034));
         f.p.Star(c + 2.2f, 10, 2.1f, 0.85f, 5, -kPi / 2, Hex(0xD21034));
       }},
      {"za",
       [](FlagCtx& f) {
         f.H({{0xE03C31, 1}, {0x001489, 1}});
         float W = f.W, mx = W * 0.42f;
         // Both white strokes must come before the green ones, or the lower white arm would cover
         // green where the arms meet. The widths 7 and 4.2 leave 1.4 units of white on each side.
         f.p.Polyline({{-1, -1}, {mx, 10}, {W + 1, 10}}, 7, kWhite);
         f.p.Line({-1, 21}, {mx, 10}, 7, kWhite);
         f.p.Polyline({{-1, -1}, {mx, 10}, {W + 1, 10}}, 4.2f, Hex(0x007749));
         f.p.Line({-1, 21}, {mx, 10}, 4.2f, Hex(0x007749));
         f.p.Polygon({{-0.5f, 1.5f}, {W * 0.3f, 10}, {-0.5f, 18.5f}}, Hex(0xFFB81C));
         f.p.Polygon({{-0.5f, 3.4f}, {W * 0.24f, 10}, {-0.5f, 16.6f}}, Hex(0x000000));
       }},
  };
  return flags;
}

void Flag(Painter& p, float u, std::string_view code) {
  float w = p.width(), h = p.height();
  float unit = h / 20;
  p.SetFrame(0, 0, unit);
  FlagCtx f{p, w / unit};
  auto it = Flags().find(code);
  if (it != Flags().end()) {
    it->second(f);
  } else {
    // Unknown code: a plain flag on a pole over a soft field.
    f.Fill(0x8B9BB4);
    float c = f.W / 2;
    p.Line({c - 4, 3}, {c - 4, 17.5f}, 1, kWhite);
    std::vector<Pt> cloth;
    // The top edge goes left to right and the bottom one back, so the outline does not cross
    // itself. Both follow the same wave, 13 points over 9 units.
    for (int i = 0; i <= 12; ++i) cloth.push_back({c - 4 + i * 0.75f, 3.5f + std::sin(i * 0.55f) * 0.8f});
    for (int i = 12; i >= 0; --i) cloth.push_back({c - 4 + i * 0.75f, 10 + std::sin(i * 0.55f) * 0.8f});
    p.Polygon(cloth, kWhite);
  }
  p.SetFrame(0, 0, 1);
  float r = std::min(h * 0.1f, 8 * u);
  // A thin shade along the edge keeps white flags visible on light panels.
  Painter::Sdf edge = [=](float x, float y) {
    float qx = std::fabs(x - w / 2) - (w / 2 - r), qy = std::fabs(y - h / 2) - (h / 2 - r);
    float d = std::sqrt(std::max(qx, 0.f) * std::max(qx, 0.f) + std::max(qy, 0.f) * std::max(qy, 0.f)) +
              std::min(std::max(qx, qy), 0.f) - r;
    // d is 0 on the outline and negative inside; the fold makes a band from d = -1.5 to 0, so the
    // shade is 1.5 pixels wide and lies within the flag.
    return std::fabs(d + 0.75f) - 0.75f;
  };
  p.Fill(edge, [](float, float) { return Hex(0x000000, 0.22f); }, 0, 0, w, h);
  // Comes last, so the corners are cut from flag and shade alike.
  p.MaskRoundRectPx(0, 0, w, h, r);
}

// ---------------------------------------------------------------- level icons
// Drawn in a 100-unit square.

void Person(Painter& p, float cx, float top, float s, Rgbaf c) {
  // With s = 1 the figure is 51 units tall, head 0 to 18 and body 21 to 51, and 26 wide. cx is its
  // middle and top the upper end of the head.
  p.Circle(cx, top + 9 * s, 9 * s, c);
  p.RoundRect(cx - 13 * s, top + 21 * s, 26 * s, 30 * s, 11 * s, c);
}

void LevelIcon(Painter& p, int n, std::vector<PictureText>* texts) {
  p.SquareFrame(100);
  float side = static_cast<float>(std::min(p.width(), p.height()));
  // The origin and scale of SquareFrame again, needed to give labels in pixels. A 200 by 100
  // picture has ox = 50, oy = 0 and k = 1.
  float ox = (p.width() - side) / 2, oy = (p.height() - side) / 2, k = side / 100;
  // Labels are handed to the caller rather than painted; with texts null they are dropped and the
  // shapes remain.
  auto text = [&](std::string s, float x, float y, float w, float h, Rgbaf c) {
    if (texts) texts->push_back({std::move(s), ox + x * k, oy + y * k, w * k, h * k, c, true});
  };
  switch (n) {
    case 1: {  // animals: paw
      Rgbaf c = Hex(0xA0522D);
      p.Ellipse(50, 64, 20, 17, c);
      p.Ellipse(27, 42, 8, 10, c);
      p.Ellipse(42, 28, 8, 10, c);
      p.Ellipse(58, 28, 8, 10, c);
      p.Ellipse(73, 42, 8, 10, c);
      break;
    }
    case 2: {  // numbers
      static const uint32_t cs[3] = {0xE63946, 0x3A86FF, 0x2DC653};
      for (int i = 0; i < 3; ++i) {
        // The middle tile sits at y = 24 and the outer two at 36. The label below repeats the same
        // box, so change both together.
        p.RoundRect(6 + i * 30, 32 + (i == 1 ? -8 : 4), 28, 34, 6, Hex(cs[i]));
        text(std::to_string(i + 1), 6 + i * 30, 32 + (i == 1 ? -8 : 4), 28, 34, kWhite);
      }
      break;
    }
    case 3:  // colours
      p.Circle(38, 40, 20, Hex(0xFF595E, 0.9f));
      p.Circle(62, 40, 20, Hex(0xFFCA3A, 0.9f));
      p.Circle(50, 62, 20, Hex(0x1982C4, 0.9f));
      break;
    case 4: {  // capitals: columned building
      Rgbaf c = Hex(0xE9ECEF), d = Hex(0x8D99AE);
      p.Polygon({{12, 34}, {50, 12}, {88, 34}}, c);
      p.Rect(14, 34, 72, 6, d);
      for (int i = 0; i < 5; ++i) p.Rect(18 + i * 14.5f, 42, 7, 34, c);
      p.Rect(10, 78, 80, 8, d);
      break;
    }
    case 5:  // countries: globe
      p.Circle(50, 50, 38, Hex(0x3A86FF));
      p.Ellipse(38, 38, 14, 10, Hex(0x2DC653));
      p.Ellipse(62, 62, 12, 14, Hex(0x2DC653));
      p.Ellipse(66, 30, 7, 5, Hex(0x2DC653));
      p.Ring(50, 50, 38, 3, Hex(0x1D4E9E));
      p.Ellipse(50, 50, 1.5f, 38, Hex(0xFFFFFF, 0.35f));
      p.Ellipse(50, 50, 38, 1.5f, Hex(0xFFFFFF, 0.35f));
      break;
    case 6:  // things: box
      p.Polygon({{50, 14}, {86, 30}, {50, 46}, {14, 30}}, Hex(0xE0A96D));
      p.Polygon({{14, 30}, {50, 46}, {50, 88}, {14, 72}}, Hex(0xC68642));
      p.Polygon({{86, 30}, {50, 46}, {50, 88}, {86, 72}}, Hex(0xA86A32));
      p.Line({32, 22}, {68, 38}, 4, Hex(0xF5D6A8));
      break;
    case 7:  // jobs: briefcase
      // The ring's centre lies on the body's top edge at y = 32, so the body hides its lower half
      // and a handle is left.
      p.Ring(50, 32, 12, 6, Hex(0x5C3A21));
      p.RoundRect(12, 32, 76, 52, 9, Hex(0x8B5A2B));
      p.Rect(12, 52, 76, 5, Hex(0x5C3A21));
      p.RoundRect(44, 48, 12, 12, 3, Hex(0xFFC83D));
      break;
    case 8:  // vehicles: car
      p.RoundRect(10, 46, 80, 24, 10, Hex(0xE63946));
      p.Polygon({{26, 48}, {36, 28}, {66, 28}, {76, 48}}, Hex(0xE63946));
      p.Polygon({{33, 46}, {40, 33}, {49, 33}, {49, 46}}, Hex(0xBDE0FE));
      p.Polygon({{53, 46}, {53, 33}, {63, 33}, {70, 46}}, Hex(0xBDE0FE));
      p.Circle(30, 72, 10, Hex(0x222222));
      p.Circle(70, 72, 10, Hex(0x222222));
      p.Circle(30, 72, 4, Hex(0xCCCCCC));
      p.Circle(70, 72, 4, Hex(0xCCCCCC));
      break;
    case 9:  // sports: ball
      p.Circle(50, 50, 38, Hex(0xF77F00));
      p.Line({12, 50}, {88, 50}, 3, Hex(0x3D1F00));
      p.Line({50, 12}, {50, 88}, 3, Hex(0x3D1F00));
      // Arcs of radius 26 around x = 14 and x = 86 bulge to 40 and 60, mirrored. The angle of pi /
      // 2.6, about 69 degrees, ends them inside the ball's rim.
      p.Arc(14, 50, 26, -kPi / 2.6f, kPi / 2.6f, 3, Hex(0x3D1F00));
      p.Arc(86, 50, 26, kPi - kPi / 2.6f, kPi + kPi / 2.6f, 3, Hex(0x3D1F00));
      break;
    case 10:  // accessories: sunglasses
      p.RoundRect(10, 38, 34, 26, 11, Hex(0x222233));
      p.RoundRect(56, 38, 34, 26, 11, Hex(0x222233));
      p.Arc(50, 46, 7, kPi * 1.1f, kPi * 1.9f, 4, Hex(0x222233));
      p.Line({10, 42}, {4, 36}, 4, Hex(0x222233));
      p.Line({90, 42}, {96, 36}, 4, Hex(0x222233));
      p.Line({16, 46}, {24, 42}, 3, Hex(0xFFFFFF, 0.5f));
      p.Line({62, 46}, {70, 42}, 3, Hex(0xFFFFFF, 0.5f));
      break;
    case 11:  // clothes: T-shirt
      p.Polygon({{34, 16}, {44, 20}, {56, 20}, {66, 16}, {92, 32}, {82, 48}, {72, 42}, {72, 88}, {28, 88}, {28, 42},
                 {18, 48}, {8, 32}},
                Hex(0x3A86FF));
      p.Arc(50, 17, 7, 0.1f, kPi - 0.1f, 3, Hex(0x1D4E9E));
      break;
    case 12:  // calendar
      p.RoundRect(14, 20, 72, 68, 8, Hex(0xFFFFFF));
      p.RoundRect(14, 20, 72, 20, 8, Hex(0xE63946));
      // Squares off the lower corners of the header, whose radius is 8.
      p.Rect(14, 32, 72, 8, Hex(0xE63946));
      p.RoundRect(30, 12, 6, 16, 3, Hex(0x555555));
      p.RoundRect(64, 12, 6, 16, 3, Hex(0x555555));
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) p.RoundRect(22 + c * 15, 46 + r * 13, 9, 8, 2, Hex(r == 1 && c == 2 ? 0xE63946 : 0xB0B8C8));
      break;
    case 13:  // body: person
      Person(p, 50, 12, 1.5f, Hex(0xFF8FA3));
      break;
    case 14: {  // space: ringed planet
      // Points on an ellipse with radii 44 and 11, turned by -0.35 radians. Angles from pi to 2 pi
      // give the upper, far half and 0 to pi the near one; painting the planet between the two
      // makes the ring pass around it.
      auto ring = [](float a0, float a1) {
        std::vector<Pt> pts;
        for (int i = 0; i <= 32; ++i) {
          float a = a0 + (a1 - a0) * i / 32, x = 44 * std::cos(a), y = 11 * std::sin(a);
          float c = std::cos(-0.35f), s = std::sin(-0.35f);
          pts.push_back({50 + x * c - y * s, 52 + x * s + y * c});
        }
        return pts;
      };
      p.Polyline(ring(kPi, 2 * kPi), 5, Hex(0x8ECAE6));  // behind the planet
      p.Circle(50, 52, 25, Hex(0xFFB703));
      p.Circle(43, 44, 8, Hex(0xFFD166));
      p.Polyline(ring(0, kPi), 5, Hex(0x8ECAE6));  // in front
      p.Star(84, 16, 6, 2.5f, 4, 0, Hex(0xFFFFFF));
      p.Star(16, 84, 4, 1.6f, 4, 0, Hex(0xFFFFFF));
      break;
    }
    case 15:  // geography: mountains and sun
      p.Circle(74, 26, 12, Hex(0xFFC83D));
      p.Polygon({{4, 86}, {38, 26}, {72, 86}}, Hex(0x5C8A4D));
      p.Polygon({{40, 86}, {66, 42}, {96, 86}}, Hex(0x3F6B35));
      p.Polygon({{29, 42}, {38, 26}, {47, 42}, {42, 46}, {36, 40}}, Hex(0xFFFFFF));
      break;
    case 16:  // plants: flower
      p.Line({50, 52}, {50, 92}, 5, Hex(0x2D9C45));
      p.Ellipse(36, 76, 11, 6, Hex(0x2D9C45));
      for (int i = 0; i < 6; ++i) {
        float a = i * kPi / 3;
        p.Circle(50 + 16 * std::cos(a), 36 + 16 * std::sin(a), 11, Hex(0xFF70A6));
      }
      p.Circle(50, 36, 10, Hex(0xFFD166));
      break;
    case 17:  // maths
      p.RoundRect(8, 8, 40, 40, 8, Hex(0x3A86FF));
      p.RoundRect(52, 8, 40, 40, 8, Hex(0xE63946));
      p.RoundRect(8, 52, 40, 40, 8, Hex(0x2DC653));
      p.RoundRect(52, 52, 40, 40, 8, Hex(0xFFB703));
      p.Line({18, 28}, {38, 28}, 6, kWhite);
      p.Line({28, 18}, {28, 38}, 6, kWhite);
      p.Line({62, 28}, {82, 28}, 6, kWhite);
      p.Line({20, 64}, {36, 80}, 6, kWhite);
      p.Line({36, 64}, {20, 80}, 6, kWhite);
      p.Line({62, 72}, {82, 72}, 5, kWhite);
      p.Circle(72, 62, 3.5f, kWhite);
      p.Circle(72, 82, 3.5f, kWhite);
      break;
    case 18:  // trees
      p.Rect(44, 60, 12, 30, Hex(0x8B5A2B));
      p.Circle(50, 36, 24, Hex(0x2D9C45));
      p.Circle(32, 52, 16, Hex(0x2D9C45));
      p.Circle(68, 52, 16, Hex(0x2D9C45));
      p.Circle(42, 30, 8, Hex(0x52C46A));
      break;
    case 19:  // military: shield with star
      p.Polygon({{50, 8}, {88, 20}, {84, 58}, {50, 92}, {16, 58}, {12, 20}}, Hex(0x556B2F));
      p.Polygon({{50, 16}, {80, 26}, {77, 56}, {50, 83}, {23, 56}, {20, 26}}, Hex(0x6B8E23));
      p.Star(50, 48, 20, 8, 5, 0, Hex(0xFFC83D));
      break;
    case 20:  // electronics: lightning bolt
      p.Circle(50, 50, 42, Hex(0x22263A));
      p.Polygon({{56, 10}, {24, 56}, {46, 56}, {40, 90}, {76, 40}, {54, 40}}, Hex(0xFFD60A));
      break;
    case 21:  // family
      Person(p, 28, 18, 1.1f, Hex(0x3A86FF));
      Person(p, 72, 18, 1.1f, Hex(0xFF70A6));
      Person(p, 50, 44, 0.8f, Hex(0xFFB703));
      break;
    case 22:  // grammar: speech bubble "Aa"
      p.RoundRect(8, 12, 84, 62, 16, Hex(0x8338EC));
      p.Polygon({{24, 70}, {42, 70}, {20, 90}}, Hex(0x8338EC));
      text("Aa", 8, 12, 84, 62, kWhite);
      break;
    case 23:  // weather: sun and cloud
      p.Star(38, 36, 28, 19, 10, 0, Hex(0xFFC83D));
      p.Circle(38, 36, 17, Hex(0xFFB703));
      p.Circle(48, 64, 15, Hex(0xFFFFFF));
      p.Circle(66, 56, 19, Hex(0xFFFFFF));
      p.Circle(82, 68, 12, Hex(0xFFFFFF));
      p.RoundRect(34, 62, 58, 20, 10, Hex(0xFFFFFF));
      break;
    case 24:  // informatics: monitor
      p.RoundRect(8, 14, 84, 56, 7, Hex(0x343A40));
      p.Rect(14, 20, 72, 44, Hex(0x1982C4));
      p.Rect(44, 70, 12, 10, Hex(0x343A40));
      p.RoundRect(28, 80, 44, 8, 4, Hex(0x343A40));
      text("</>", 14, 20, 72, 44, kWhite);
      break;
    case 25:  // horoscopes: moon and stars
      p.Circle(50, 50, 44, Hex(0x22264B));
      p.Crescent(46, 52, 28, 60, 44, 24, Hex(0xFFD166));
      p.Star(72, 26, 8, 3.2f, 5, 0, Hex(0xFFFFFF));
      p.Star(80, 62, 5, 2, 5, 0, Hex(0xFFFFFF));
      p.Star(56, 76, 4, 1.6f, 5, 0, Hex(0xFFFFFF));
      break;
    // Cases 1 to 25 are taken above, so through DrawPicture, which checks the range, just 0 gets
    // here.
    default: {  // mixed: three tiles shuffled
      static const uint32_t cs[3] = {0xFFB703, 0x3A86FF, 0xE63946};
      const char* letters[3] = {"?", "A", "Z"};
      float xs[3] = {8, 36, 64}, ys[3] = {40, 16, 40};
      for (int i = 0; i < 3; ++i) {
        p.RoundRect(xs[i], ys[i], 28, 34, 6, Hex(cs[i]));
        text(letters[i], xs[i], ys[i], 28, 34, kWhite);
      }
      break;
    }
  }
}

// ---------------------------------------------------------------- symbols

void Gear(Painter& p, Rgbaf c) {
  // The eight discs are centred 34 from the middle, on the outer edge of the ring (24 + 10), so
  // about half of each stands out as a tooth. The hole has a radius of 14.
  for (int i = 0; i < 8; ++i) {
    float a = i * kPi / 4;
    float cx = 50 + 34 * std::cos(a), cy = 50 + 34 * std::sin(a);
    p.Circle(cx, cy, 10, c);
  }
  p.Ring(50, 50, 24, 20, c);
}

// Paints one of a fixed set of symbols, or returns false with no shape painted for an id it does
// not know. DrawPicture and IsKnownPicture both depend on that, so a branch added here becomes
// known to them too.
bool Symbol(Painter& p, std::string_view id, Rgbaf t, std::vector<PictureText>* texts) {
  p.SquareFrame(100);
  Rgbaf gold = Hex(0xFFC83D);
  if (id == "lock") {
    // The upper half of the ring and the two posts form the shackle; the body painted next covers
    // the rest from y = 46 down.
    p.Ring(50, 38, 20, 9, Hex(0x9AA3B5));
    p.Rect(26, 38, 9, 14, Hex(0x9AA3B5));
    p.Rect(65, 38, 9, 14, Hex(0x9AA3B5));
    p.RoundRect(18, 46, 64, 46, 9, Times(gold, t));
    p.Circle(50, 64, 7, Hex(0x5C3A00));
    p.Polygon({{46, 66}, {54, 66}, {56, 80}, {44, 80}}, Hex(0x5C3A00));
  } else if (id == "star") {
    p.Star(50, 53, 47, 20, 5, 0, Shade(Times(gold, t), 0.8f));
    p.Star(50, 52, 40, 17, 5, 0, Times(gold, t));
  } else if (id == "star/empty") {
    auto pts = Painter::StarPoints(50, 53, 42, 18, 5, 0);
    // Polyline does not close its path, so the first point is repeated at the end.
    pts.push_back(pts.front());
    p.Polyline(pts, 6, Hex(0xA8B3CF));
  } else if (id == "ring") {
    // A round frame for a picture: only its border is drawn.
    p.Ring(50, 50, 47, 6, Times(gold, t));
  } else if (id == "trophy") {
    p.Arc(24, 34, 14, kPi * 0.5f, kPi * 1.5f, 6, Times(gold, t));
    p.Arc(76, 34, 14, -kPi * 0.5f, kPi * 0.5f, 6, Times(gold, t));
    p.Polygon({{22, 16}, {78, 16}, {72, 44}, {60, 58}, {40, 58}, {28, 44}}, Times(gold, t));
    p.Rect(44, 56, 12, 18, Shade(Times(gold, t), 0.8f));
    p.RoundRect(28, 74, 44, 14, 4, Hex(0x8B5A2B));
  } else if (id == "clock") {
    p.Circle(50, 50, 44, Times(Hex(0xFFFFFF), t));
    p.Ring(50, 50, 42, 6, Hex(0x22263A));
    p.Line({50, 50}, {50, 22}, 6, Hex(0x22263A));
    p.Line({50, 50}, {70, 60}, 6, Hex(0xE63946));
    p.Circle(50, 50, 5, Hex(0x22263A));
  } else if (id == "gear") {
    Gear(p, Times(Hex(0xD5DBEA), t));
  } else if (id == "close") {
    p.Circle(50, 50, 44, Times(Hex(0xE63946), t));
    p.Line({32, 32}, {68, 68}, 10, kWhite);
    p.Line({68, 32}, {32, 68}, 10, kWhite);
  } else if (id == "back" || id == "arrow/left") {
    p.Polyline({{62, 18}, {30, 50}, {62, 82}}, 14, Times(kWhite, t));
  } else if (id == "arrow/right") {
    p.Polyline({{38, 18}, {70, 50}, {38, 82}}, 14, Times(kWhite, t));
  } else if (id == "play") {
    p.Polygon({{30, 16}, {84, 50}, {30, 84}}, Times(kWhite, t));
  } else if (id == "sound/on" || id == "sound/off") {
    Rgbaf c = Times(kWhite, t);
    p.Polygon({{12, 38}, {30, 38}, {52, 18}, {52, 82}, {30, 62}, {12, 62}}, c);
    if (id == "sound/on") {
      p.Arc(52, 50, 16, -kPi / 3.5f, kPi / 3.5f, 6, c);
      p.Arc(52, 50, 30, -kPi / 3.5f, kPi / 3.5f, 6, c);
    } else {
      p.Line({64, 36}, {88, 64}, 7, Hex(0xE63946));
      p.Line({88, 36}, {64, 64}, 7, Hex(0xE63946));
    }
  } else if (id == "music") {
    Rgbaf c = Times(kWhite, t);
    p.Ellipse(30, 76, 13, 10, c);
    p.Ellipse(72, 66, 13, 10, c);
    p.Rect(38, 20, 6, 56, c);
    p.Rect(80, 10, 6, 56, c);
    p.Polygon({{38, 20}, {86, 10}, {86, 24}, {38, 34}}, c);
  } else if (id == "joker/category") {
    Rgbaf c = Times(Hex(0x4CC9F0), t);
    p.Polygon({{10, 30}, {58, 14}, {90, 46}, {46, 90}, {14, 58}}, c);
    p.Circle(38, 38, 7, Hex(0xFFFFFF));
    p.Line({50, 58}, {66, 42}, 5, Hex(0xFFFFFF, 0.8f));
  } else if (id == "joker/meaning") {
    Rgbaf c = Times(Hex(0xFFB703), t);
    p.Polygon({{6, 24}, {48, 30}, {48, 86}, {6, 78}}, c);
    p.Polygon({{94, 24}, {52, 30}, {52, 86}, {94, 78}}, Shade(c, 0.85f));
    for (int i = 0; i < 3; ++i) {
      p.Line({14, 42.f + i * 11}, {40, 45.f + i * 11}, 3, Hex(0xFFFFFF, 0.8f));
      p.Line({60, 45.f + i * 11}, {86, 42.f + i * 11}, 3, Hex(0xFFFFFF, 0.8f));
    }
  } else if (id == "joker/pass") {
    Rgbaf c = Times(Hex(0xE63946), t);
    p.Polyline({{18, 22}, {46, 50}, {18, 78}}, 13, c);
    p.Polyline({{50, 22}, {78, 50}, {50, 78}}, 13, c);
  } else {
    (void)texts;
    return false;
  }
  return true;
}

void Unknown(Painter& p, float u, Rgbaf t) {
  p.SetFrame(0, 0, 1);
  float w = p.width(), h = p.height();
  // A plain tinted block marks the place of an unknown picture; DrawPicture still returns false
  // for it.
  p.RoundRect(0, 0, w, h, std::min({12 * u, w / 2, h / 2}), Times(Hex(0xB8C0D4), t));
}

}  // namespace

// Must agree with what DrawPicture returns, so a new picture needs a line in both, unless it is a
// symbol, a flag or a background.
bool IsKnownPicture(std::string_view id) {
  if (id == "panel" || id == "panel/flat" || id == "panel/round" || id == "button" || id == "frame" ||
      id == "tile" || id == "tile/selected" || id == "heart" || id == "heart/empty" || StartsWith(id, "bg/"))
    return true;
  if (StartsWith(id, "mark/")) {
    auto k = id.substr(5);
    return k == "right" || k == "wrong" || k == "empty";
  }
  // Any whole number that fits an int will do, since Avatar wraps it to 0..23.
  if (StartsWith(id, "avatar/")) return Number(id.substr(7)).has_value();
  if (StartsWith(id, "levelicon/")) {
    auto n = Number(id.substr(10));
    // The && stops at an empty optional, so "levelicon/x" gives false before the value is read.
    return n && *n >= 0 && *n <= 25;
  }
  if (StartsWith(id, "flag/")) return true;  // unknown codes draw the neutral flag
  // Symbol keeps its ids in its own branches, so it is asked by drawing on a one-pixel painter,
  // which keeps the answer in step with the drawing and the cost small.
  Painter probe(1, 1);
  return Symbol(probe, id, kWhite, nullptr);
}

bool DrawPicture(std::string_view id, Painter& p, float u, Rgbaf tint, std::vector<PictureText>* texts) {
  // The tint carries colour only; its alpha is overridden so that surfaces which put it straight
  // into their colours stay opaque.
  tint.a = 1;
  if (id == "panel") return Panel(p, u, tint), true;
  if (id == "panel/flat") return FlatPanel(p, tint), true;
  if (id == "panel/round") return RoundPanel(p, tint), true;
  if (id == "button") return ButtonFace(p, u, tint), true;
  if (id == "frame") return Frame(p, u, tint), true;
  if (id == "heart" || id == "heart/empty") return HeartPic(p, tint, id == "heart/empty"), true;
  // The rest are drawn in their own colours, then tinted.
  bool known = true;
  if (id == "tile" || id == "tile/selected") {
    Tile(p, u, id == "tile/selected");
  } else if (StartsWith(id, "bg/")) {
    Background(p, id.substr(3));
  } else if (StartsWith(id, "mark/") && IsKnownPicture(id)) {
    Mark(p, id.substr(5));
  } else if (StartsWith(id, "avatar/") && Number(id.substr(7))) {
    Avatar(p, *Number(id.substr(7)));
  } else if (StartsWith(id, "flag/")) {
    Flag(p, u, id.substr(5));
  } else if (StartsWith(id, "levelicon/") && IsKnownPicture(id)) {
    LevelIcon(p, *Number(id.substr(10)), texts);
  } else if (Symbol(p, id, tint, texts)) {
    // Going on from here would apply the tint a second time.
    return true;  // symbols take the tint themselves
  } else {
    Unknown(p, u, tint);
    return false;
  }
  if (!(tint.r == 1 && tint.g == 1 && tint.b == 1)) {
    p.Multiply(tint);
    // Labels are not in the pixels, so they need the same tint separately. The loop takes in each
    // entry of the vector, also those that were there before this call.
    if (texts)
      for (auto& t : *texts) t.color = Times(t.color, tint);
  }
  return known;
}

}  // namespace hf::render
