#include <SDL_image.h>
#include <SDL_ttf.h>

#include <limits>

#include <sstream>

#include "platform/engine/automation.hpp"
#include "test_paths.hpp"
#include "render/front_end.hpp"
#include "render/input.hpp"
#include "render/painter.hpp"
#include "render/pictures.hpp"
#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

// Counts pixels of a region that satisfy `pred`.
template <class F>
int Count(SDL_Surface* s, int x0, int y0, int x1, int y1, F pred) {
  int n = 0;
  // The region includes x0 and y0 but not x1 and y1, and is clipped to the surface, so bounds past
  // an edge are allowed.
  for (int y = std::max(0, y0); y < std::min(s->h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(s->w, x1); ++x)
      if (pred(PixelAt(s, x, y))) ++n;
  return n;
}
// Lime and white both have strong green, so red and blue tell them apart. Soft glyph edges,
// blended towards black, match neither test.
bool IsLime(Px p) { return p.g > 200 && p.r < 70 && p.b < 70; }
bool IsWhite(Px p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool IsInk(Px p) { return p.r > 60 || p.g > 60 || p.b > 60; }  // anything drawn on the black background

// ------------------------------------------------------------------ layout

struct PlaceCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // The position is the pivot's offset from the anchors, y up; the size is added to the span
  // between the anchors, so it is negative for a margin.
  engine::Vec2 anchorMin, anchorMax, pivot, pos, size, scale;
  int outW, outH;
  float x, y, w, h;  // expected pixels
};

class Placement : public RenderTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, RectangleLandsWhereAnchorsPivotAndScaleSay) {
  const PlaceCase& c = GetParam();
  GameObject* g = e.CreateObject("Box", canvas);
  g->rect.anchorMin = c.anchorMin;
  g->rect.anchorMax = c.anchorMax;
  g->rect.pivot = c.pivot;
  g->rect.setAnchoredPosition(c.pos);
  g->rect.sizeDelta = c.size;
  g->rect.localScale = {c.scale.x, c.scale.y, 1};
  // Works out the nodes without drawing, so placement is tested apart from pictures and textures.
  renderer.Layout(e, c.outW, c.outH);
  const DrawNode* n = renderer.NodeOf(g);
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->x, c.x, 0.01f);
  EXPECT_NEAR(n->y, c.y, 0.01f);
  EXPECT_NEAR(n->w, c.w, 0.01f);
  EXPECT_NEAR(n->h, c.h, 0.01f);
}

// For moved_up_right the centre is at (200 + 40, 100 - 30) = (240, 70), and half the size off
// gives (190, 45). For stretched_with_margin the anchors span 400×200, so the size is 400 - 20 by
// 200 - 40, starting at (10, 20). For letterboxed_wide_window the scale is min(800 / 400, 200 /
// 200) = 1, which leaves bars of (800 - 400) / 2 = 200 pixels, and a box 50 high in the lower left
// corner starts at row 150.
INSTANTIATE_TEST_SUITE_P(
    Render, Placement,
    ::testing::Values(
        PlaceCase{"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {1, 1}, 400, 200, 150, 75, 100, 50},
        PlaceCase{"moved_up_right", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {40, 30}, {100, 50}, {1, 1}, 400, 200, 190, 45, 100, 50},
        PlaceCase{"pivot_lower_left", {.5f, .5f}, {.5f, .5f}, {0, 0}, {0, 0}, {100, 50}, {1, 1}, 400, 200, 200, 50, 100, 50},
        PlaceCase{"anchored_top_left", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {50, 20}, {1, 1}, 400, 200, 10, 10, 50, 20},
        PlaceCase{"stretched_with_margin", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}, {1, 1}, 400, 200, 10, 20, 380, 160},
        PlaceCase{"scaled_about_pivot", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {2, 2}, 400, 200, 100, 50, 200, 100},
        PlaceCase{"output_twice_as_large", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {40, 30}, {100, 50}, {1, 1}, 800, 400, 380, 90, 200, 100},
        PlaceCase{"letterboxed_wide_window", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 50}, {1, 1}, 800, 200, 200, 150, 100, 50},
        PlaceCase{"letterboxed_tall_window", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {100, 50}, {1, 1}, 400, 400, 0, 100, 100, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ChildrenFollowTheirParentsPlacementAndScale) {
  GameObject* parent = Flat(canvas, "Parent", {50, 0}, {200, 100}, Color::Red());
  // The scale of a parent acts on both the child's offset and its size, which are given in the
  // parent's units.
  parent->rect.localScale = {0.5f, 0.5f, 1};
  GameObject* child = Flat(parent, "Child", {100, 0}, {40, 40}, Color::Green());
  renderer.Layout(e, 400, 200);
  const DrawNode* n = renderer.NodeOf(child);
  ASSERT_NE(n, nullptr);
  // Parent pivot at x = 250 px; the child sits 100 × 0.5 to its right, 20 px wide.
  EXPECT_NEAR(n->x, 250 + 50 - 10, 0.01f);
  EXPECT_NEAR(n->w, 20, 0.01f);
}

// ------------------------------------------------------------------ drawing

TEST_F(RenderTest, PictureIsDrawnInItsRectangleAndLetterboxBarsOutside) {
  Flat(canvas, "Red", {0, 0}, {100, 100}, Color::Red());
  Surface s = Render(800, 200);  // canvas 400×200 centred: bars 200 px each side
  ASSERT_TRUE(s);
  EXPECT_TRUE(PixelIs(s.get(), 400, 100, 255, 0, 0));
  // The canvas spans columns 200 to 600 and the red box 350 to 450, so column 250 is canvas with
  // nothing on it.
  EXPECT_TRUE(PixelIs(s.get(), 250, 100, 0, 0, 0));  // the canvas background
  Px bar = PixelAt(s.get(), 50, 100);
  EXPECT_FALSE(Near(bar, 0, 0, 0, 3)) << "letterbox bars are not the canvas background";
  EXPECT_FALSE(Near(bar, 255, 0, 0));
}

TEST_F(RenderTest, HiddenPanelAndEverythingUnderItIsNotDrawn) {
  GameObject* panel = Flat(canvas, "Panel", {0, 0}, {200, 100}, Color::Red());
  Flat(panel, "Inner", {60, 0}, {40, 40}, Color::Green());
  Surface shown = Render();
  EXPECT_TRUE(PixelIs(shown.get(), PxX(0), PxY(0), 255, 0, 0));
  EXPECT_TRUE(PixelIs(shown.get(), PxX(60), PxY(0), 0, 255, 0));
  // The inner picture stays active itself; it must vanish because its parent is hidden.
  panel->SetActive(false);
  Surface hidden = Render();
  EXPECT_TRUE(PixelIs(hidden.get(), PxX(0), PxY(0), 0, 0, 0));
  EXPECT_TRUE(PixelIs(hidden.get(), PxX(60), PxY(0), 0, 0, 0));
}

TEST_F(RenderTest, LaterSiblingIsDrawnOnTop) {
  // A spans -70 to 30 and B -30 to 70, so x = 0 lies in both, -60 in A alone and 60 in B alone.
  GameObject* a = Flat(canvas, "A", {-20, 0}, {100, 100}, Color::Red());
  GameObject* b = Flat(canvas, "B", {20, 0}, {100, 100}, Color::Green());
  Surface s1 = Render();
  EXPECT_TRUE(PixelIs(s1.get(), PxX(0), PxY(0), 0, 255, 0));
  EXPECT_TRUE(PixelIs(s1.get(), PxX(-60), PxY(0), 255, 0, 0));
  // Changes the order alone, not the positions, so the same points can be sampled again.
  a->SetAsLastSibling();
  Surface s2 = Render();
  EXPECT_TRUE(PixelIs(s2.get(), PxX(0), PxY(0), 255, 0, 0));
  EXPECT_TRUE(PixelIs(s2.get(), PxX(60), PxY(0), 0, 255, 0));
  (void)b;
}

TEST_F(RenderTest, CanvasesAreDrawnBySortingOrder) {
  // Made first but with the higher order: if canvases were drawn in the order of their making, red
  // would end on top.
  GameObject* top = e.CreateObject("Overlay");
  top->AddComponent<engine::Canvas>()->sortingOrder = 5;
  top->AddComponent<engine::CanvasScaler>()->referenceResolution = {kW, kH};
  Flat(top, "Blue", {0, 0}, {50, 50}, Color{0, 0, 1, 1});
  // Made later but drawn under the overlay.
  GameObject* low = e.CreateObject("Low");
  low->AddComponent<engine::Canvas>()->sortingOrder = 1;
  low->AddComponent<engine::CanvasScaler>()->referenceResolution = {kW, kH};
  Flat(low, "Red", {0, 0}, {80, 80}, Color::Red());
  Surface s = Render();
  EXPECT_TRUE(PixelIs(s.get(), PxX(0), PxY(0), 0, 0, 255));
  // Blue reaches 25 units from the centre and red 40, so x = 35 shows red alone.
  EXPECT_TRUE(PixelIs(s.get(), PxX(35), PxY(0), 255, 0, 0));
}

TEST_F(RenderTest, LimeSegmentOfMarkedUpTextIsLime) {
  // Without a font no text is drawn, and the counts below would fail for a reason that has nothing
  // to do with colour.
  ASSERT_TRUE(renderer.fontLoaded());
  auto* t = AddText(canvas, "Line", {0, 0}, {380, 80}, "<color=lime>MMMM</color>     MMMM", 40);
  // Left alignment puts the first word at the node's left edge, where the counting starts.
  t->alignment = engine::TextAnchor::MiddleLeft;
  // Keeps the font at 40, so that the words stay within the column ranges counted below.
  t->bestFit = false;
  Surface s = Render();
  const DrawNode* n = renderer.NodeOf(t->gameObject());
  ASSERT_NE(n, nullptr);
  // Read after Render, as the node comes from the layout of that frame.
  int x0 = static_cast<int>(n->x), y0 = static_cast<int>(n->y), y1 = static_cast<int>(n->y + n->h);
  // The first word is lime and only lime; the second is the element's white.
  int limeLeft = Count(s.get(), x0, y0, x0 + 120, y1, IsLime);
  // Also catches markup drawn as text, which would leave white ink here. Columns 120 to 200 from
  // the left edge are counted on neither side, as the gap between the words falls there.
  int whiteLeft = Count(s.get(), x0, y0, x0 + 120, y1, IsWhite);
  int limeRight = Count(s.get(), x0 + 200, y0, x0 + 380, y1, IsLime);
  int whiteRight = Count(s.get(), x0 + 200, y0, x0 + 380, y1, IsWhite);
  EXPECT_GT(limeLeft, 300);
  EXPECT_EQ(whiteLeft, 0);
  EXPECT_EQ(limeRight, 0);
  EXPECT_GT(whiteRight, 300);
}

TEST_F(RenderTest, MalformedTagDrawsAsTheColourItMeant) {
  // The element is red and the tag white, so a tag that was dropped would show as red text and
  // differ.
  auto* t = AddText(canvas, "Line", {0, 0}, {380, 80}, "<color=white>Tamam</color>", 40, Color::Red());
  Surface good = Render();
  t->text = "<color==white>Tamam</color>";
  Surface malformed = Render();
  int differing = 0, inked = 0;
  for (int y = 0; y < good->h; ++y)
    for (int x = 0; x < good->w; ++x) {
      Px a = PixelAt(good.get(), x, y), b = PixelAt(malformed.get(), x, y);
      if (!Near(a, b.r, b.g, b.b, 0)) ++differing;
      // Two frames without text would also be equal; this count shows that there was white text to
      // compare.
      if (IsWhite(a)) ++inked;
    }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(differing, 0);
}

TEST_F(RenderTest, LineBreakPutsTheSecondLineBelowTheFirst) {
  auto* t = AddText(canvas, "Two", {0, 0}, {380, 160}, "Bir\nSon", 40);
  t->bestFit = false;
  Surface s = Render();
  // Rows that carry ink form two separate bands.
  int bands = 0;
  bool in = false;
  for (int y = 0; y < s->h; ++y) {
    bool ink = Count(s.get(), 0, y, s->w, y + 1, IsInk) > 0;
    // A band starts where an inked row follows a blank one. The gap under the dot of the i does
    // not split the first line, as the B beside it has ink in those rows.
    if (ink && !in) ++bands;
    in = ink;
  }
  EXPECT_EQ(bands, 2);
}

struct AlignCase {
  engine::TextAnchor anchor;
  int column;  // 0 left, 1 centre, 2 right third of the box holds the ink
};

TEST_F(RenderTest, AlignmentPlacesTheTextInTheBox) {
  // Of LowerRight, just the horizontal part is checked, as the counts take the full height of the
  // box.
  for (AlignCase c : {AlignCase{engine::TextAnchor::MiddleLeft, 0}, AlignCase{engine::TextAnchor::MiddleCenter, 1},
                      AlignCase{engine::TextAnchor::LowerRight, 2}}) {
    auto* t = AddText(canvas, "Aligned", {0, 0}, {360, 120}, "Kedi", 30);
    t->alignment = c.anchor;
    t->bestFit = false;
    Surface s = Render();
    int third[3];
    // The box is 360 wide in a 400 wide canvas, so it starts at column 20 and each third is 120
    // wide: the middle one runs from 140 up to 260.
    for (int i = 0; i < 3; ++i) third[i] = Count(s.get(), 20 + i * 120, 40, 20 + (i + 1) * 120, 160, IsInk);
    for (int i = 0; i < 3; ++i)
      if (i == c.column)
        EXPECT_GT(third[i], 50) << "anchor " << static_cast<int>(c.anchor);
      else
        EXPECT_EQ(third[i], 0) << "anchor " << static_cast<int>(c.anchor) << " third " << i;
    // The text must be out of the scene before the next case, whose counts would otherwise include
    // its ink.
    e.Destroy(t->gameObject());
    e.Frame(1.0 / 60);
  }
}

TEST_F(RenderTest, BestFitShrinksALongTextIntoItsBoxAndWrapsIt) {
  auto* t = AddText(canvas, "Long", {0, 0}, {200, 60},
                    "Kelime öğren, harfleri diz! Çok uzun bir cümle burada sığmalı", 48);
  t->bestFit = true;
  t->minFontSize = 6;
  Surface s = Render();
  // Inside the box there is ink; outside it, none.
  EXPECT_GT(Count(s.get(), 100, 70, 300, 130, IsInk), 200);
  // The box covers columns 100 to 300 and rows 70 to 130. The regions outside it start one pixel
  // away, so ink on the very border fails nothing.
  EXPECT_EQ(Count(s.get(), 0, 0, 400, 69, IsInk), 0);
  EXPECT_EQ(Count(s.get(), 0, 131, 400, 200, IsInk), 0);
  EXPECT_EQ(Count(s.get(), 0, 0, 99, 200, IsInk), 0);
  EXPECT_EQ(Count(s.get(), 301, 0, 400, 200, IsInk), 0);
}

TEST_F(RenderTest, TurkishLettersAreDrawnAsThemselves) {
  // Each Turkish letter comes out differently from its plain Latin sibling.
  const std::pair<const char*, const char*> pairs[] = {{"ç", "c"}, {"ğ", "g"}, {"ı", "i"}, {"İ", "I"},
                                                       {"ö", "o"}, {"ş", "s"}, {"ü", "u"}, {"Ş", "S"}};
  // One element is reused for all letters, so a changed text must also replace what was drawn for
  // the previous one.
  auto* t = AddText(canvas, "Letter", {0, 0}, {200, 160}, "", 120);
  t->bestFit = false;
  for (auto [turkish, latin] : pairs) {
    t->text = turkish;
    Surface a = Render();
    t->text = latin;
    Surface b = Render();
    int inkA = Count(a.get(), 0, 0, 400, 200, IsInk), inkB = Count(b.get(), 0, 0, 400, 200, IsInk);
    EXPECT_GT(inkA, 100) << turkish;
    // Equal ink would suggest that the mark was dropped and the plain letter drawn. The check on
    // inkA before it rules out a letter that is not drawn at all.
    EXPECT_NE(inkA, inkB) << turkish << " looks like " << latin;
  }
}

TEST_F(RenderTest, NonNumericPlacementIsSkippedNotDrawn) {
  GameObject* g = Flat(canvas, "Broken", {0, 0}, {100, 100}, Color::Red());
  // Written straight into the rectangle, as a broken calculation could leave it.
  g->rect.position.x = std::numeric_limits<float>::quiet_NaN();
  Flat(canvas, "Fine", {120, 0}, {40, 40}, Color::Green());
  Surface s = Render();
  EXPECT_TRUE(PixelIs(s.get(), PxX(0), PxY(0), 0, 0, 0));
  EXPECT_TRUE(PixelIs(s.get(), PxX(120), PxY(0), 0, 255, 0));
  // There is no node at all, rather than one with unusable numbers that later steps would have to
  // guard against.
  EXPECT_EQ(renderer.NodeOf(g), nullptr);
}

TEST_F(RenderTest, TheFontHasEveryLetterAndSymbolTheTextsUse) {
  // TTF_Init counts its calls, so this one is paired with the TTF_Quit below and does not end the
  // library for other users.
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* f = TTF_OpenFont(TextRenderer::ResolveFontPath("").c_str(), 24);
  ASSERT_NE(f, nullptr);
  // A UTF-32 string gives one element per character; walking UTF-8 would test single bytes.
  for (char32_t c : std::u32string(U"çğıİöşüÇĞÖŞÜâîû→…×−≤≥✓★♥"))
    EXPECT_TRUE(TTF_GlyphIsProvided32(f, static_cast<Uint32>(c))) << static_cast<uint32_t>(c);
  // A font must be closed while the library is still up.
  TTF_CloseFont(f);
  TTF_Quit();
}

TEST_F(RenderTest, ShadowIsSwitchedByItsEnabledFlag) {
  GameObject* g = Flat(canvas, "Tile", {0, 0}, {60, 60}, Color::White());
  auto* sh = g->AddComponent<engine::Shadow>();
  sh->effectColor = {1, 0, 0, 1};
  // With y up, -10 moves the shadow down. The tile reaches 30 units from its centre and the shadow
  // covers -20 to 40 across and -40 to 20 up, so (35, -35) is in the shadow but off the tile.
  sh->effectDistance = {10, -10};
  Surface on = Render();
  // Below and to the right of the picture, the red shadow shows.
  EXPECT_TRUE(PixelIs(on.get(), PxX(35), PxY(-35), 255, 0, 0));
  sh->enabled = false;
  Surface off = Render();
  EXPECT_TRUE(PixelIs(off.get(), PxX(35), PxY(-35), 0, 0, 0));
}

TEST_F(RenderTest, FillAmountDrawsOnlyThatShareFromTheLeft) {
  GameObject* g = Flat(canvas, "Bar", {0, 0}, {200, 40}, Color::Green());
  // The bar runs from -100 to 100, so a quarter of it is -100 to -50: -80 is filled and 0 is not.
  g->GetComponent<engine::Image>()->fillAmount = 0.25f;
  Surface s = Render();
  EXPECT_TRUE(PixelIs(s.get(), PxX(-80), PxY(0), 0, 255, 0));
  EXPECT_TRUE(PixelIs(s.get(), PxX(0), PxY(0), 0, 0, 0));
}

// What shows through a picture drawn over a green field: an opaque one
// covers it whole, a see-through one (its colour's alpha, its own soft
// corners) lets it show, at the canvas's own size and scaled.
struct CoverCase {
  std::string name;
  std::string sprite;
  float alpha;
  int outW, outH;  // output size (the canvas is letterboxed and scaled into it)
  // Whether no green is left at the centre, and below it at a point one unit inside the corner.
  bool centreCovered;
  bool cornerCovered;
};

class Covering : public RenderTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(Covering, OpaquePicturesCoverAndSeeThroughOnesBlend) {
  const CoverCase& c = GetParam();
  Flat(canvas, "Field", {0, 0}, {300, 150}, Color::Green());
  Color red = Color::Red();
  red.a = c.alpha;
  Flat(canvas, "Top", {0, 0}, {200, 100}, red, c.sprite);
  Surface s = Render(c.outW, c.outH);
  ASSERT_TRUE(s);
  // The letterbox scale: at 700×300 it is min(1.75, 1.5) = 1.5, so the point (-99, 49) falls on
  // pixel (350 - 148.5, 150 - 73.5), cut to (201, 76).
  const float k = std::min(c.outW / kW, c.outH / kH);
  auto at = [&](float x, float y) {
    return PixelAt(s.get(), static_cast<int>(c.outW / 2.f + x * k), static_cast<int>(c.outH / 2.f - y * k));
  };
  // At half alpha about half of the green field remains, near 128, so the limit of 40 separates
  // covered from blended with room to spare.
  auto noGreen = [](Px p) { return p.g < 40; };
  EXPECT_EQ(noGreen(at(0, 0)), c.centreCovered) << c.name << " centre g=" << int(at(0, 0).g);
  EXPECT_EQ(noGreen(at(-99, 49)), c.cornerCovered) << c.name << " corner g=" << int(at(-99, 49).g);
  // Without this, a half see-through case would also pass if the picture were not drawn at all, as
  // the green would show then too.
  EXPECT_FALSE(Near(at(0, 0), 0, 255, 0, 10)) << c.name << ": the picture is drawn";
  // Outside the picture the field is untouched; next to its edge too.
  EXPECT_TRUE(Near(at(-120, 0), 0, 255, 0, 3)) << c.name;
  // The picture ends 50 units above the centre, so this point is two units past its edge and shows
  // a picture drawn too large.
  EXPECT_TRUE(Near(at(0, 52), 0, 255, 0, 3)) << c.name;
}

// The scaled outputs use a factor of 1.5, so pictures are drawn at a size other than their canvas
// size. The rounded cases are opaque in the middle and open at the corner, which sets them apart
// from both the opaque and the half see-through ones.
INSTANTIATE_TEST_SUITE_P(
    Render, Covering,
    ::testing::Values(CoverCase{"flat", "panel/flat", 1, 400, 200, true, true},
                      CoverCase{"flat_scaled", "panel/flat", 1, 700, 300, true, true},
                      CoverCase{"flat_half", "panel/flat", 0.5f, 400, 200, false, false},
                      CoverCase{"background", "bg/main", 1, 400, 200, true, true},
                      CoverCase{"background_scaled", "bg/main", 1, 700, 300, true, true},
                      CoverCase{"background_half", "bg/main", 0.5f, 400, 200, false, false},
                      CoverCase{"rounded", "panel/round", 1, 400, 200, true, false},
                      CoverCase{"rounded_scaled", "panel/round", 1, 700, 300, true, false}),
    [](const ::testing::TestParamInfo<CoverCase>& i) { return i.param.name; });

// A background made larger than the output (to fill any window) is drawn
// from the part of it that shows; every pixel is where the whole would put it.
TEST_F(RenderTest, APictureLargerThanTheOutputShowsTheRightPartOfIt) {
  // The uneven offset makes the hidden margins differ on the four sides, so a part taken from the
  // wrong place, or mirrored, does not match.
  Flat(canvas, "Big", {13, -7}, {3 * kW, 3 * kH}, Color::White(), "bg/duel");
  // At the canvas size, and ten times it: the whole picture, 12000×6000
  // pixels, would be past the largest texture; its part is not.
  for (int k : {1, 10}) {
    const int outW = static_cast<int>(kW) * k, outH = static_cast<int>(kH) * k;
    Surface s = Render(outW, outH);
    ASSERT_TRUE(s);
    const int W = 3 * outW, H = 3 * outH;
    // The picture's left edge is at (200 + 13 − 600)·k px, its top at (100 + 7 − 300)·k px.
    const int left = 387 * k, top = 193 * k;
    std::vector<uint32_t> part(size_t(outW) * outH);
    // The reference paints the same window of the full W×H picture straight into memory, with no
    // scene or renderer involved.
    Painter p(W, H, part.data(), outW, false, {left, top, outW, outH});
    DrawPicture("bg/duel", p, static_cast<float>(k), {1, 1, 1, 1}, nullptr);
    p.Finish();
    int wrong = 0;
    // The step grows with the scale, so both sizes compare the same 134×67 places of the picture.
    for (int y = 0; y < outH; y += 3 * k)
      for (int x = 0; x < outW; x += 3 * k) {
        Px got = PixelAt(s.get(), x, y);
        uint32_t want = part[size_t(y) * outW + x];
        // No tolerance is given, since a shift by one pixel in a smooth background changes colours
        // by very little. Alpha is not compared.
        if (uint32_t(got.r) != ((want >> 16) & 0xFF) || uint32_t(got.g) != ((want >> 8) & 0xFF) ||
            uint32_t(got.b) != (want & 0xFF))
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "at " << outW << "x" << outH;
  }
}

// What lies under a picture that covers the whole output opaquely is not
// drawn (its pictures are not even made); anything less leaves it drawn.
struct CoverUnder {
  const char* name;
  const char* sprite;
  float alpha;
  engine::Vec2 size;
  // Whether the panel beneath is expected to be drawn, which shows as one more cached texture.
  bool underDrawn;
};

class CoverSkips : public RenderTest, public ::testing::WithParamInterface<CoverUnder> {};

TEST_P(CoverSkips, WhatACoverHidesIsNotDrawn) {
  const CoverUnder& c = GetParam();
  // A panel needs a texture of its own, so the texture count tells whether it was drawn even where
  // the cover hides it from the pixel checks.
  Flat(canvas, "Under", {0, 0}, {120, 80}, Color::Green(), "panel");
  Color tint = Color::Rgb(0x30, 0x40, 0x90);
  tint.a = c.alpha;
  Flat(canvas, "Cover", {0, 0}, c.size, tint, c.sprite);
  Flat(canvas, "Over", {150, 0}, {40, 40}, Color::Red(), "heart");
  Surface s = Render();
  ASSERT_TRUE(s);
  // A flat panel needs no texture. The flat case thus expects 0 + 1 for the heart = 1, the
  // background 1 + 1 = 2, and the opaque rounded cover, which leaves the panel drawn, 1 + 1 + 1 =
  // 3.
  const size_t coverTextures = std::string(c.sprite) == "panel/flat" ? 0 : 1;
  EXPECT_EQ(renderer.cachedTextures(), coverTextures + 1 + (c.underDrawn ? 1 : 0)) << c.name;
  // Whatever was drawn, the frame is what it would be: over the cover the
  // heart shows; under a see-through or short cover the panel shows through.
  EXPECT_TRUE(PixelIs(s.get(), PxX(150), PxY(0), 0xFF, 0, 0, 40)) << c.name;
  // Being drawn is not the same as being seen here: a short or rounded opaque cover leaves the
  // panel drawn but still hides its centre. At alpha 0.6 green is about 0.6 * 64 + 0.4 * 255 =
  // 140, over the limit, while the opaque cover alone gives about 64.
  EXPECT_EQ(PixelAt(s.get(), PxX(0), PxY(0)).g > 90, c.underDrawn && c.alpha < 1) << c.name;
}

// A cover must reach all four edges to count: 398 units, centred, leaves one column free on each
// side. One that goes past the edges counts as well.
INSTANTIATE_TEST_SUITE_P(
    Render, CoverSkips,
    ::testing::Values(CoverUnder{"flat", "panel/flat", 1, {400, 200}, false},
                      CoverUnder{"flat_larger", "panel/flat", 1, {500, 260}, false},
                      CoverUnder{"background", "bg/main", 1, {400, 200}, false},
                      CoverUnder{"flat_see_through", "panel/flat", 0.6f, {400, 200}, true},
                      CoverUnder{"flat_short_of_an_edge", "panel/flat", 1, {398, 200}, true},
                      CoverUnder{"rounded_corners", "panel", 1, {400, 200}, true}),
    [](const ::testing::TestParamInfo<CoverUnder>& i) { return i.param.name; });

// Idle-time warming makes what a hidden screen draws, draws nothing and
// changes no layout; the screen then shows with nothing more to make.
TEST_F(RenderTest, WarmingMakesTheHiddenScreensPicturesAndTextsAhead) {
  Flat(canvas, "Shown", {-120, 0}, {100, 60}, Color::Rgb(0x3C, 0x55, 0x8F), "button");
  GameObject* panel = Flat(canvas, "Hidden", {60, 0}, {200, 150}, Color::Rgb(0x2C, 0x3E, 0x6B), "panel");
  Flat(panel, "Icon", {0, 30}, {48, 48}, Color::White(), "trophy");
  AddText(panel, "Title", {0, -40}, {180, 40}, "Seviye <color=yellow>12</color>", 24);
  panel->SetActive(false);

  // SDL textures belong to the renderer they were made with, so drawing and warming have to share
  // one here; the fixture's Render is not used.
  Surface surface(SDL_CreateRGBSurfaceWithFormat(0, 400, 200, 32, SDL_PIXELFORMAT_ARGB8888));
  SDL_Renderer* sw = SDL_CreateSoftwareRenderer(surface.get());
  ASSERT_TRUE(sw);
  renderer.Draw(e, sw, 400, 200);
  const size_t shown = renderer.cachedTextures();
  // Rows of 400 pixels at 32 bits have no padding, so the surface can be copied and compared as
  // one block.
  std::vector<uint32_t> before(static_cast<const uint32_t*>(surface->pixels),
                               static_cast<const uint32_t*>(surface->pixels) + 400 * 200);
  // A budget of nothing makes nothing but leaves the pass open.
  EXPECT_FALSE(renderer.Warm(e, sw, 400, 200, 0));
  EXPECT_EQ(renderer.cachedTextures(), shown);
  // True tells that the pass is complete, where the call with no budget returned false.
  EXPECT_TRUE(renderer.Warm(e, sw, 400, 200, 10));
  // The title has two colours but counts as one texture.
  EXPECT_EQ(renderer.cachedTextures(), shown + 3);  // the panel, the icon, the title
  EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<const uint32_t*>(surface->pixels)));
  // Warming has to lay out the hidden panel to know its sizes, yet none of that may remain: a node
  // left behind could be drawn or hit.
  EXPECT_EQ(renderer.NodeOf(panel), nullptr);
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(60), PxY(0)), nullptr);

  panel->SetActive(true);
  renderer.Draw(e, sw, 400, 200);
  // An unchanged count shows that Draw looks for the same textures that Warm made; any difference
  // in size or colour would add new ones.
  EXPECT_EQ(renderer.cachedTextures(), shown + 3);
  // The icon covers 6 to 54 units above the panel's centre and the title 20 to 60 below it, so 5
  // below is bare panel.
  EXPECT_TRUE(PixelIs(surface.get(), PxX(60), PxY(-5), 0x2C, 0x3E, 0x6B, 14));
  // Destroyed by hand before the surface it draws into, which is freed when the test returns.
  SDL_DestroyRenderer(sw);
}

TEST_F(RenderTest, ImageTintColoursThePicture) {
  Flat(canvas, "Panel", {0, 0}, {200, 120}, Color::Rgb(0x3C, 0x55, 0x8F), "panel");
  Surface s = Render();
  // The rounded panel shows its tint in the middle (within its soft shade)
  // and leaves the corners out.
  EXPECT_TRUE(PixelIs(s.get(), PxX(0), PxY(0), 0x3C, 0x55, 0x8F, 14));
  // One unit inside the corner of the 200×120 rectangle, where the rounding leaves the black
  // background showing.
  EXPECT_TRUE(PixelIs(s.get(), PxX(-99), PxY(59), 0, 0, 0, 30));
}

TEST_F(RenderTest, MissingFontSkipsTextsWithAClearErrorAndStillDraws) {
  // Leaves the second renderer as the source of the error looked for below.
  log::Clear();
  Renderer noFont("/nonexistent/NoSuchFont.ttf");
  EXPECT_FALSE(noFont.fontLoaded());
  EXPECT_TRUE(log::Contains(log::Level::Error, "/nonexistent/NoSuchFont.ttf"));
  AddText(canvas, "Text", {0, 0}, {200, 60}, "Merhaba", 40);
  Flat(canvas, "Red", {150, 0}, {40, 40}, Color::Red());
  Surface s(noFont.RenderToSurface(e, 400, 200));
  ASSERT_TRUE(s);
  // The region is the whole box of the text, which would be white. The red square lies outside it
  // and shows that the rest of the frame is still drawn.
  EXPECT_EQ(Count(s.get(), 100, 70, 300, 130, IsWhite), 0);
  EXPECT_TRUE(PixelIs(s.get(), PxX(150), PxY(0), 255, 0, 0));
}

TEST_F(RenderTest, FontPathComesFromTheOptionThenTheEnvironment) {
  setenv("HARFIYEN_FONT", "/from/env.ttf", 1);
  // The variable is still set here, so this shows that the given path wins over it.
  EXPECT_EQ(TextRenderer::ResolveFontPath("/given.ttf"), "/given.ttf");
  EXPECT_EQ(TextRenderer::ResolveFontPath(""), "/from/env.ttf");
  // Needed for the default to be seen in the next check, and so that later tests in this process
  // do not look for a font at the made-up path.
  unsetenv("HARFIYEN_FONT");
  EXPECT_EQ(TextRenderer::ResolveFontPath(""), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TEST_F(RenderTest, RepeatedFramesReuseTheirTextures) {
  // The texts all differ, so no two can share a texture and at least 20 are needed.
  for (int i = 0; i < 20; ++i) AddText(canvas, "T" + std::to_string(i), {0, 90.f - i * 9}, {300, 9}, "Satır " + std::to_string(i), 8);
  Render();
  size_t after1 = renderer.cachedTextures();
  Render();
  Render();
  // If a text were looked up by something that changes from frame to frame, the count would grow
  // here.
  EXPECT_EQ(renderer.cachedTextures(), after1);
  EXPECT_GE(after1, 20u);
}

// ------------------------------------------------------------------ buttons and taps

TEST_F(RenderTest, DisabledButtonIsDrawnDisabledAndIgnoresATap) {
  int clicks = 0;
  engine::Button* b = AddButton(canvas, "Play", {0, 0}, {160, 80}, Color::Rgb(0xFF, 0xB7, 0x03), &clicks);
  Surface enabled = Render();
  EXPECT_TRUE(PixelIs(enabled.get(), PxX(0), PxY(0), 0xFF, 0xB7, 0x03));
  b->interactable = false;
  Surface disabled = Render();
  Px p = PixelAt(disabled.get(), PxX(0), PxY(0));
  // The distance between the strongest and weakest channel measures how colourful the pixel is:
  // the enabled button has 0xFF - 0x03 = 252, and a grey would have 0.
  int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
  EXPECT_LT(spread, 90) << "a disabled button is greyed";
  EXPECT_LT(p.r, 0xC0) << "and dimmed";

  PointerInput input(renderer, e);
  // Pointer positions are pixels, so the input must know the output size before they can be
  // matched to the layout.
  input.SetOutputSize(400, 200);
  input.Down(PxX(0), PxY(0));
  input.Up(PxX(0), PxY(0));
  EXPECT_EQ(clicks, 0);
  // The same tap now counts, which shows that the flag stopped the first one and that it had not
  // simply missed.
  b->interactable = true;
  input.Down(PxX(0), PxY(0));
  input.Up(PxX(0), PxY(0));
  EXPECT_EQ(clicks, 1);
}

TEST_F(RenderTest, TapOnOverlappingButtonsReachesOnlyTheTopOne) {
  int under = 0, over = 0;
  // Spans -90 to 30 while the other spans -30 to 90, so a tap at 0 is on both and one at -80 on
  // this one alone.
  AddButton(canvas, "Under", {-30, 0}, {120, 80}, Color::Red(), &under);
  AddButton(canvas, "Over", {30, 0}, {120, 80}, Color::Green(), &over);
  PointerInput input(renderer, e);
  input.SetOutputSize(400, 200);
  input.Down(PxX(0), PxY(0));
  input.Up(PxX(0), PxY(0));
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  input.Down(PxX(-80), PxY(0));
  input.Up(PxX(-80), PxY(0));
  EXPECT_EQ(under, 1);
  EXPECT_EQ(over, 1);
}

TEST_F(RenderTest, PressedAndHoveredButtonsLookDifferent) {
  int clicks = 0;
  engine::Button* b = AddButton(canvas, "Go", {0, 0}, {160, 80}, Color::Rgb(0x40, 0x80, 0xC0), &clicks);
  // The temporary surface lives to the end of the statement, and the pixel is copied out of it
  // before that.
  Px normal = PixelAt(Render().get(), PxX(0), PxY(0));
  b->hovered = true;
  Px hovered = PixelAt(Render().get(), PxX(0), PxY(0));
  // hovered stays set, as it does under a real pointer, so this also shows that the pressed look
  // wins over the hovered one.
  b->pressed = true;
  Px pressed = PixelAt(Render().get(), PxX(0), PxY(0));
  EXPECT_GT(hovered.r + hovered.g + hovered.b, normal.r + normal.g + normal.b);
  EXPECT_LT(pressed.r + pressed.g + pressed.b, normal.r + normal.g + normal.b);
}

TEST_F(RenderTest, FullScreenPanelOnTopBlocksTapsBeneathIt) {
  int clicks = 0;
  AddButton(canvas, "Under", {0, 0}, {120, 80}, Color::Red(), &clicks);
  Flat(canvas, "Modal", {0, 0}, {400, 200}, Color{0, 0, 0, 0.6f});
  // The panel is see-through to the eye but still takes the tap. The result is null and not the
  // panel, as it has nothing that reacts to a click.
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(0), PxY(0)), nullptr);
  // A picture that does not take taps lets them through.
  e.Find("Modal")->GetComponent<engine::Image>()->raycastTarget = false;
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(0), PxY(0)), e.Find("Under"));
}

TEST_F(RenderTest, ScriptClickLandsOnWhatIsDrawnOnTopAtTheButtonsCentre) {
  int under = 0, cover = 0;
  AddButton(canvas, "Card", {0, 0}, {160, 80}, Color::Red(), &under);
  engine::Button* lock = AddButton(canvas, "Lock", {0, 0}, {160, 80}, Color{0, 0, 0, 0.8f}, &cover);
  // The script's click names no output size, so the engine must hold the size at which things are
  // laid out.
  e.screenWidth = 400;
  e.screenHeight = 200;
  std::ostringstream out, err;
  engine::Automation automation(e, out, err);
  RegisterAutomation(automation, e, "");

  // Covered: the click is refused and names what is on top; nothing fires.
  auto refused = automation.RunLine("click Card");
  // RunLine returns a message when a command fails and nothing when it succeeds.
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, "click refused: Card is covered by Lock");
  EXPECT_EQ(under, 0);
  // The cover itself takes them.
  EXPECT_EQ(automation.RunLine("click Lock"), std::nullopt);
  EXPECT_EQ(cover, 1);

  // Cover gone: the card is pressed, also with its label drawn over its
  // centre.
  lock->gameObject()->SetActive(false);
  // The label is a child of the card, so it counts as part of it and not as a cover, unlike the
  // lock, which is a sibling.
  AddText(e.Find("Card"), "Label", {0, 0}, {160, 80}, "Maraton", 30);
  EXPECT_EQ(automation.RunLine("click Card"), std::nullopt);
  EXPECT_EQ(under, 1);
}

TEST_F(RenderTest, TapOnAButtonsLabelReachesTheButton) {
  int clicks = 0;
  engine::Button* b = AddButton(canvas, "Go", {0, 0}, {160, 80}, Color::Red(), &clicks);
  AddText(b->gameObject(), "Text", {0, 0}, {160, 80}, "Başla", 30);
  auto* icon = Flat(b->gameObject(), "Icon", {50, 0}, {30, 30}, Color::White(), "star");
  (void)icon;
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(0), PxY(0)), b->gameObject());
  // The icon is a picture that could take the tap itself, but it has no click handler, so the hit
  // goes up to the button that holds it.
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(50), PxY(0)), b->gameObject());
  // The button ends at 80, so only the background is here, and it reacts to nothing.
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(150), PxY(0)), nullptr);
}

TEST_F(RenderTest, SlidingOffAPressedButtonCancelsTheTap) {
  int clicks = 0;
  engine::Button* b = AddButton(canvas, "Go", {0, 0}, {100, 60}, Color::Red(), &clicks);
  PointerInput input(renderer, e);
  input.SetOutputSize(400, 200);
  input.Down(PxX(0), PxY(0));
  EXPECT_TRUE(b->pressed);
  // The button ends 50 units from its centre. The press is dropped by this move already, before
  // the release.
  input.Move(PxX(150), PxY(0));
  EXPECT_FALSE(b->pressed);
  input.Up(PxX(150), PxY(0));
  EXPECT_EQ(clicks, 0);
}

// ------------------------------------------------------------------ screenshot

TEST_F(RenderTest, ScreenshotCommandWritesWhatTheRendererDraws) {
  Flat(canvas, "Red", {0, 0}, {100, 100}, Color::Red());
  AddText(canvas, "Hello", {0, 60}, {300, 50}, "<color=yellow>Merhaba</color> dünya", 32);
  // The command writes the picture at the engine's screen size, which the size checks below rely
  // on.
  e.screenWidth = 400;
  e.screenHeight = 200;
  std::ostringstream out, err;
  engine::Automation automation(e, out, err);
  RegisterAutomation(automation, e, "");
  std::string path = std::string(HF_RENDER_TEST_OUT) + "/screenshot_test.png";
  ASSERT_EQ(automation.RunLine("screenshot " + path), std::nullopt);
  Surface loaded(IMG_Load(path.c_str()));
  ASSERT_TRUE(loaded);
  // A loaded PNG can come in another pixel layout, and PixelAt reads ARGB8888.
  Surface argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  Surface direct = Render();
  ASSERT_EQ(argb->w, 400);
  ASSERT_EQ(argb->h, 200);
  int differing = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      Px a = PixelAt(argb.get(), x, y), b = PixelAt(direct.get(), x, y);
      // PNG loses nothing, so a tolerance of zero is fair: the file must hold the very frame that
      // Render gives.
      if (!Near(a, b.r, b.g, b.b, 0)) ++differing;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(PixelIs(argb.get(), PxX(0), PxY(0), 255, 0, 0));

  auto bad = automation.RunLine("screenshot /nonexistent-dir/x.png");
  ASSERT_TRUE(bad.has_value());
  // The message has to name the path, so that a failing script shows which file could not be
  // written.
  EXPECT_NE(bad->find("/nonexistent-dir/x.png"), std::string::npos);
  // A missing file name is reported as an error too.
  EXPECT_TRUE(automation.RunLine("screenshot").has_value());
}

}  // namespace
}  // namespace hf::render::testing
