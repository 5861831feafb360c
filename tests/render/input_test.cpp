#include "render/input.hpp"

#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

// A letter tile as the puzzle makes it: a face picture, a label, and a
// component of its own that hears taps (select, then swap with the next).
class FakeTile : public engine::ComponentOf<FakeTile> {
 public:
  HF_COMPONENT_NAME(FakeTile)
  static inline FakeTile* selected = nullptr;
  static inline std::vector<std::pair<char, char>> swaps;
  char letter = ' ';
  void OnPointerClick() override {
    auto* img = GetComponent<engine::Image>();
    if (!selected) {
      selected = this;
      img->sprite = "tile/selected";
    } else if (selected == this) {
      selected = nullptr;
      img->sprite = "tile";
    } else {
      swaps.push_back({selected->letter, letter});
      selected->GetComponent<engine::Image>()->sprite = "tile";
      selected = nullptr;
    }
  }
};

class InputTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    FakeTile::selected = nullptr;
    FakeTile::swaps.clear();
    input.SetOutputSize(400, 200);
  }
  void TapAt(float x, float y) {
    input.Down(PxX(x), PxY(y));
    input.Up(PxX(x), PxY(y));
  }
  FakeTile* Tile(char c, float x) {
    GameObject* g = Flat(canvas, std::string("tile_") + c, {x, 0}, {60, 60}, Color::White(), "tile");
    AddText(g, "Text", {0, 0}, {60, 60}, std::string(1, c), 40, Color::Black());
    auto* t = g->AddComponent<FakeTile>();
    t->letter = c;
    return t;
  }
  PointerInput input{renderer, e};
};

TEST_F(InputTest, TilesAreSelectedThenSwappedByTwoTaps) {
  FakeTile* a = Tile('K', -70);
  Tile('E', 0);
  Tile('D', 70);
  TapAt(-70, 10);  // on the letter: the tile takes it
  EXPECT_EQ(FakeTile::selected, a);
  Surface s = Render();
  Px sel = PixelAt(s.get(), PxX(-70 - 25), PxY(20));
  Px normal = PixelAt(s.get(), PxX(0 - 25), PxY(20));
  EXPECT_FALSE(Near(sel, normal.r, normal.g, normal.b, 10)) << "the selected tile shows its selected face";
  TapAt(70, -10);
  ASSERT_EQ(FakeTile::swaps.size(), 1u);
  EXPECT_EQ(FakeTile::swaps[0], std::make_pair('K', 'D'));
  EXPECT_EQ(FakeTile::selected, nullptr);
}

// A press on one object released over another fires neither: a tap is a
// press and a release on the same object.
TEST_F(InputTest, PressOnOneReleaseOnAnotherFiresNothing) {
  int a = 0, b = 0;
  AddButton(canvas, "A", {-100, 0}, {120, 80}, Color::Red(), &a);
  AddButton(canvas, "B", {100, 0}, {120, 80}, Color::Green(), &b);
  input.Down(PxX(-100), PxY(0));
  input.Move(PxX(100), PxY(0));
  input.Up(PxX(100), PxY(0));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0) << "the release over B is no tap on B";
  // Without a move in between, as a jump of the pointer can come.
  input.Down(PxX(100), PxY(0));
  input.Up(PxX(-100), PxY(0));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // The same press and release on one button is a tap.
  TapAt(-100, 0);
  EXPECT_EQ(a, 1);
}

TEST_F(InputTest, PressOnOneTileReleaseOnAnotherSelectsNothing) {
  Tile('K', -70);
  Tile('E', 70);
  input.Down(PxX(-70), PxY(0));
  input.Move(PxX(70), PxY(0));
  input.Up(PxX(70), PxY(0));
  EXPECT_EQ(FakeTile::selected, nullptr);
  input.Down(PxX(70), PxY(0));
  input.Up(PxX(-70), PxY(0));
  EXPECT_EQ(FakeTile::selected, nullptr);
  EXPECT_TRUE(FakeTile::swaps.empty());
}

// A tile that takes drags: a press on it released over another object tells it.
class DragTile : public engine::ComponentOf<DragTile> {
 public:
  HF_COMPONENT_NAME(DragTile)
  static inline std::vector<std::string> drops;
  static inline int taps = 0;
  void OnPointerClick() override { ++taps; }
  bool OnDragOnto(GameObject* target) override {
    if (!target->GetComponent<DragTile>()) return false;
    drops.push_back(gameObject()->name + ">" + target->name);
    return true;
  }
};

TEST_F(InputTest, APressReleasedOverAnotherTileIsADragOntoIt) {
  DragTile::drops.clear();
  DragTile::taps = 0;
  for (auto [name, x] : {std::pair{"a", -120.f}, std::pair{"b", 0.f}, std::pair{"c", 120.f}}) {
    GameObject* g = Flat(canvas, name, {x, 0}, {60, 60}, Color::White(), "tile");
    AddText(g, "Text", {0, 0}, {60, 60}, name, 40, Color::Black());  // the label is pressed, the tile takes it
    g->AddComponent<DragTile>();
  }
  int clicks = 0;
  AddButton(canvas, "Button", {0, -70}, {120, 50}, Color::Red(), &clicks);
  input.Down(PxX(-120), PxY(5));
  input.Move(PxX(0), PxY(0));
  input.Move(PxX(120), PxY(0));
  input.Up(PxX(120), PxY(-5));
  input.Down(PxX(0), PxY(0));
  input.Up(PxX(0), PxY(-70));  // onto a button: not a tile, nothing happens
  EXPECT_EQ(DragTile::drops, (std::vector<std::string>{"a>c"}));
  EXPECT_EQ(DragTile::taps, 0) << "a drag is not a tap";
  EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, HoverFollowsThePointer) {
  int clicks = 0;
  engine::Button* b = AddButton(canvas, "Go", {0, 0}, {100, 60}, Color::Red(), &clicks);
  input.Move(PxX(0), PxY(0));
  EXPECT_TRUE(b->hovered);
  input.Move(PxX(150), PxY(0));
  EXPECT_FALSE(b->hovered);
  input.Move(PxX(0), PxY(0));
  input.Leave();
  EXPECT_FALSE(b->hovered);
}

TEST_F(InputTest, TypingGoesToTheTappedInputFieldUpToItsLimit) {
  GameObject* g = Flat(canvas, "u1", {0, 0}, {300, 60}, Color::White());
  auto* f = g->AddComponent<engine::InputField>();
  f->characterLimit = 6;
  std::vector<std::string> changes, ends;
  f->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
  f->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });
  input.Type("x");  // nothing focused yet
  EXPECT_EQ(f->text, "");
  TapAt(0, 0);
  EXPECT_TRUE(f->focused);
  input.Type("Gül");
  input.Type("şen");
  input.Type("ce");  // beyond the limit of six characters
  EXPECT_EQ(f->text, "Gülşen");
  input.Backspace();
  EXPECT_EQ(f->text, "Gülşe");
  EXPECT_TRUE(ends.empty());
  TapAt(170, 90);  // elsewhere: the edit ends
  EXPECT_FALSE(f->focused);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], "Gülşe");
  EXPECT_EQ(changes.back(), "Gülşe");
}

TEST_F(InputTest, PasswordFieldIsDrawnMasked) {
  GameObject* g = Flat(canvas, "p1", {0, 0}, {300, 60}, Color::White());
  auto* f = g->AddComponent<engine::InputField>();
  f->text = "WWWW";
  Surface plain = Render();
  f->contentType = engine::ContentType::Password;
  Surface masked = Render();
  int differ = 0;
  for (int x = 60; x < 340; ++x)
    for (int y = 75; y < 125; ++y) {
      Px a = PixelAt(plain.get(), x, y), b = PixelAt(masked.get(), x, y);
      if (!Near(a, b.r, b.g, b.b, 4)) ++differ;
    }
  EXPECT_GT(differ, 50);
}

TEST_F(InputTest, DraggingASliderSetsItsValue) {
  GameObject* g = e.CreateObject("sliderSes", canvas);
  g->rect.sizeDelta = {200, 40};
  auto* s = g->AddComponent<engine::Slider>();
  s->minValue = -80;
  s->maxValue = 0;
  s->SetValueWithoutNotify(-80);
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  // The knob is 36 px wide, so the track runs from x = 118 to 282.
  input.Down(118, 100);
  input.Move(200, 100);
  input.Up(282, 100);
  EXPECT_NEAR(s->value(), -40, 0.5f);
  input.Down(200, 100);
  input.Move(300, 100);
  input.Up(300, 100);
  EXPECT_NEAR(s->value(), 0, 1e-3f);
  EXPECT_FALSE(seen.empty());
}

}  // namespace
}  // namespace hf::render::testing
