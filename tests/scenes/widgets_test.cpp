/*
 * Builds small widget trees without a window and checks the sizes and positions that the layout
 * helpers give them. Positions are centres measured from the middle of the parent, with y growing
 * upwards, so the expected numbers follow from widths and gaps. The label test measures real text
 * with the renderer, and the modal test sends taps through the renderer's hit test, so both depend
 * on more than the layout code.
 */
#include <gtest/gtest.h>

#include "render/renderer.hpp"
#include "render/text_render.hpp"

#include <SDL.h>
#include "scenes/widgets.hpp"

namespace hf::scenes {
namespace {

// Labels the screens really carry, in both languages, and a few worst cases.
const char* const kLabels[] = {"Sonraki seviye", "Save name and password", "Delete account", "Ana menü",
                               "ŞİMDİ OYNA", "Kapat", "Can al", "İPTAL", "WWWWMMMM", "Davet et",
                               "<color=lime>Oyna</color>", "Hesabı sil", "ĞğİıŞş"};

TEST(Widgets, ButtonLabelsFitWithTheirPaddingAtTheirFullSize) {
  render::TextRenderer fonts("");
  ASSERT_TRUE(fonts.ok()) << "no font";
  for (const char* label : kLabels) {
    engine::Engine e;
    GameObject* canvas = MakeCanvas(e, "Canvas");
    // A button made far too narrow for its label on purpose.
    engine::Button* b = MakeButton(canvas, "B", {0, 0}, {40, 64}, label);
    auto* text = b->gameObject()->Find("Text");
    ASSERT_NE(text, nullptr);
    // The button has grown past the 40 it was asked for; what remains after the padding on both
    // sides is the room for the text.
    const float boxW = b->gameObject()->rect.sizeDelta.x - 2 * kButtonPadding;
    render::TextRequest req;
    req.text = label;
    req.fontPx = ButtonFontSize(64);
    req.bold = true;
    // Shrinking and wrapping are off and the box is very wide, so contentW is the label's natural
    // width. With either one on, a label that is too long could still seem to fit.
    req.bestFit = false;
    req.wrap = false;
    req.boxW = 10000;
    req.boxH = 64;
    render::RenderedText r = fonts.Render(req);
    EXPECT_LE(r.contentW, boxW) << label << ": the label is wider than the room the button leaves it";
    // The surface belongs to the caller and is freed in each pass.
    if (r.surface) SDL_FreeSurface(r.surface);
  }
}

TEST(Widgets, AWideEnoughButtonKeepsItsSize) {
  engine::Engine e;
  GameObject* canvas = MakeCanvas(e, "Canvas");
  engine::Button* b = MakeButton(canvas, "B", {0, 0}, {400, 64}, "Oyna");
  EXPECT_EQ(b->gameObject()->rect.sizeDelta.x, 400);
}

// Makes plain boxes 50 high, all at the origin, so any position seen later comes from the layout
// call.
std::vector<GameObject*> Boxes(GameObject* parent, std::initializer_list<float> widths) {
  std::vector<GameObject*> out;
  int i = 0;
  for (float w : widths) out.push_back(MakeObject(parent, "Box" + std::to_string(i++), {0, 0}, {w, 50}));
  return out;
}

TEST(Widgets, RowsAreCentredAndHiddenItemsCanTakeNoRoom) {
  engine::Engine e;
  GameObject* canvas = MakeCanvas(e, "Canvas");
  auto items = Boxes(canvas, {100, 200, 100});
  LayoutRow(items, {10, 5}, 20);
  // 100 + 20 + 200 + 20 + 100 = 440 wide, from -210 to 230.
  EXPECT_FLOAT_EQ(items[0]->rect.anchoredPosition().x, -160);
  EXPECT_FLOAT_EQ(items[1]->rect.anchoredPosition().x, 10);
  EXPECT_FLOAT_EQ(items[2]->rect.anchoredPosition().x, 180);
  EXPECT_FLOAT_EQ(items[1]->rect.anchoredPosition().y, 5);

  items[1]->SetActive(false);
  LayoutRow(items, {0, 0}, 20, /*skipHidden=*/true);
  // Without the hidden box the row is 100 + 20 + 100 = 220 wide, from -110 to 110. Its gap goes
  // too, or the boxes would stand further apart.
  EXPECT_FLOAT_EQ(items[0]->rect.anchoredPosition().x, -60);
  EXPECT_FLOAT_EQ(items[2]->rect.anchoredPosition().x, 60);
}

TEST(Widgets, ColumnsRunTopToBottom) {
  engine::Engine e;
  GameObject* canvas = MakeCanvas(e, "Canvas");
  auto items = Boxes(canvas, {10, 10, 10});
  LayoutColumn(items, {0, 100}, 10);
  // Three 50-high boxes with two gaps: 170 high, centred on y = 100.
  EXPECT_FLOAT_EQ(items[0]->rect.anchoredPosition().y, 160);
  EXPECT_FLOAT_EQ(items[1]->rect.anchoredPosition().y, 100);
  EXPECT_FLOAT_EQ(items[2]->rect.anchoredPosition().y, 40);
}

TEST(Widgets, AShortLastGridRowIsCentredToo) {
  engine::Engine e;
  GameObject* canvas = MakeCanvas(e, "Canvas");
  auto items = Boxes(canvas, {10, 10, 10, 10, 10});
  LayoutGrid(items, {0, 0}, 3, {100, 40}, {10, 20});
  // Row one: three cells 320 wide; row two: two cells 210 wide; rows at ±30.
  EXPECT_FLOAT_EQ(items[0]->rect.anchoredPosition().x, -110);
  EXPECT_FLOAT_EQ(items[2]->rect.anchoredPosition().x, 110);
  EXPECT_FLOAT_EQ(items[0]->rect.anchoredPosition().y, 30);
  // The second row starts at -105, so its first centre is -105 + 50 = -55. Aligned with the row
  // above, it would be -110.
  EXPECT_FLOAT_EQ(items[3]->rect.anchoredPosition().x, -55);
  EXPECT_FLOAT_EQ(items[4]->rect.anchoredPosition().x, 55);
  EXPECT_FLOAT_EQ(items[4]->rect.anchoredPosition().y, -30);
}

TEST(Widgets, UniformRowGivesEveryChoiceTheWidestWidth) {
  engine::Engine e;
  GameObject* canvas = MakeCanvas(e, "Canvas");
  engine::Button* a = MakeButton(canvas, "A", {0, 0}, {120, 60}, "Evet");
  engine::Button* b = MakeButton(canvas, "B", {0, 0}, {300, 60}, "Hayır");
  // Both become 300 wide, so the row takes 300 + 40 + 300 = 640 and the centres lie at -320 + 150
  // = -170 and at 170.
  UniformRow({a, b}, {0, -100}, 40);
  EXPECT_EQ(a->gameObject()->rect.sizeDelta.x, 300);
  EXPECT_FLOAT_EQ(a->gameObject()->rect.anchoredPosition().x, -170);
  EXPECT_FLOAT_EQ(b->gameObject()->rect.anchoredPosition().x, 170);
  EXPECT_FLOAT_EQ(b->gameObject()->rect.anchoredPosition().y, -100);
}

TEST(Widgets, AModalBackdropTakesEveryTapBehindIt) {
  engine::Engine e;
  e.screenWidth = 1500;
  e.screenHeight = 720;
  GameObject* canvas = MakeCanvas(e, "Canvas");
  int behind = 0, inside = 0;
  MakeButton(canvas, "Behind", {-600, 0}, {200, 80}, "Arkada", [&] { ++behind; });
  Modal m = MakeModal(canvas, "Confirm", {500, 300});
  MakeButton(m.window, "Yes", {0, 0}, {200, 80}, "Evet", [&] { ++inside; });
  render::Renderer renderer("");
  // Takes screen pixels and delivers the tap only if something is hit. With a 1500 x 720 screen
  // the centre is (750, 360), so the button at -600 is found at x = 150.
  auto tap = [&](float x, float y) {
    if (GameObject* g = renderer.HitTest(e, 1500, 720, x, y)) render::DeliverTap(g);
  };
  tap(150, 360);  // where "Behind" is: the backdrop takes it
  tap(750, 360);  // the modal's own button
  EXPECT_EQ(behind, 0);
  EXPECT_EQ(inside, 1);
  // Hiding the root takes the backdrop away with the window, so the same tap now reaches the
  // button behind. This also shows that the first tap was aimed correctly.
  m.root->SetActive(false);
  tap(150, 360);
  EXPECT_EQ(behind, 1);
}

}  // namespace
}  // namespace hf::scenes
