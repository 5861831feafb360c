/*
 * Checks named animations from their definition to the drawn result. FindAnimation turns a name
 * into a tween and a length, and Evaluate turns these and a time in seconds into a scale, an alpha
 * and an offset. The RenderTest cases play a name on an object's Animation, advance the engine and
 * run the renderer, then read the draw node or the pixels. A draw node shows the moment of its
 * layout, so each Advance needs a new Layout before the node is looked up.
 */
#include "render/animations.hpp"

#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

TEST(Animations, EveryNamePlayedByTheScreensHasATween) {
  for (const char* name : {"QuizDuelRes", "QuizDuelTip", "QuizLevelRes", "QuizMarGiris", "QuizMarRes", "QuizSonuc",
                           "QuizBack", "SablonAcil", "SablonKapan", "DavetKrono", "ilgGiris", "ProfilAc",
                           "ilkKayitGeri", "TekKapan", "NoticeGiris", "PanelImageOpen", "PanelImageOpCD"}) {
    auto spec = FindAnimation(name);
    ASSERT_TRUE(spec) << name;
    EXPECT_GT(spec->length, 0.1) << name;
    EXPECT_LE(spec->length, 1.0) << name;
    // Every tween but a close ends looking like the object itself.
    TweenState end = Evaluate(*spec, spec->length);
    // A close is left out because it ends shrunk and transparent: the table below expects a scale
    // of 0.7 to 0.8 and an alpha near 0.
    if (spec->tween != Tween::Close) {
      EXPECT_NEAR(end.scale, 1, 1e-4) << name;
      EXPECT_NEAR(end.alpha, 1, 1e-4) << name;
      EXPECT_NEAR(end.offset.x, 0, 1e-3) << name;
      EXPECT_NEAR(end.offset.y, 0, 1e-3) << name;
    }
  }
  EXPECT_FALSE(FindAnimation("NoSuchAnimation"));
}

// A tween at one moment, with inclusive bounds for scale and alpha. Equal bounds, as in 1 and 1,
// ask for that exact value.
struct TweenCase {
  Tween tween;
  double t;  // share of the length
  float scaleMin, scaleMax, alphaMin, alphaMax;
};

TEST(Animations, TweensMoveFromTheirStartToTheirEnd) {
  const TweenCase cases[] = {
      {Tween::PopIn, 0, 0.55f, 0.65f, 0, 0.01f},     {Tween::PopIn, 0.5, 1.0f, 1.15f, 1, 1},
      {Tween::FadeIn, 0, 1, 1, 0, 0.01f},            {Tween::FadeIn, 0.5, 1, 1, 0.45f, 0.55f},
      {Tween::Close, 1, 0.7f, 0.8f, 0, 0.01f},       {Tween::Pulse, 0.5, 1.05f, 1.1f, 1, 1},
  };
  for (const TweenCase& c : cases) {
    // The length is 1 s, so the share t can be passed as the time in seconds.
    TweenState s = Evaluate({c.tween, 1.0}, c.t);
    EXPECT_GE(s.scale, c.scaleMin) << static_cast<int>(c.tween) << " at " << c.t;
    EXPECT_LE(s.scale, c.scaleMax) << static_cast<int>(c.tween) << " at " << c.t;
    EXPECT_GE(s.alpha, c.alphaMin) << static_cast<int>(c.tween) << " at " << c.t;
    EXPECT_LE(s.alpha, c.alphaMax) << static_cast<int>(c.tween) << " at " << c.t;
  }
  // Positive x is to the right and positive y is up, so a slide from the left starts below -100.
  EXPECT_GT(Evaluate({Tween::SlideFromRight, 1.0}, 0).offset.x, 100);
  EXPECT_LT(Evaluate({Tween::SlideFromLeft, 1.0}, 0).offset.x, -100);
  EXPECT_GT(Evaluate({Tween::SlideFromTop, 1.0}, 0).offset.y, 100);
  EXPECT_NE(Evaluate({Tween::Shake, 1.0}, 0.1).offset.x, 0);
}

TEST_F(RenderTest, PlayedAnimationChangesTheDrawnObjectForItsLength) {
  GameObject* panel = Flat(canvas, "Result", {0, 0}, {100, 100}, Color::Red());
  auto* anim = panel->AddComponent<engine::Animation>();
  anim->Play("QuizSonuc");
  renderer.Layout(e, 400, 200);
  EXPECT_DOUBLE_EQ(anim->length, 0.6) << "the result panel pops in over 0.6 s";
  EXPECT_EQ(renderer.NodeOf(panel), nullptr);  // fully transparent at its start
  // 0.05 s is a twelfth of the 0.6 s, early enough for the panel to be visible but still small and
  // faint.
  e.Advance(0.05);
  renderer.Layout(e, 400, 200);
  const DrawNode* n = renderer.NodeOf(panel);
  ASSERT_NE(n, nullptr);
  EXPECT_LT(n->w, 90);  // popping in from a smaller size
  EXPECT_LT(n->alpha, 0.5f);
  e.Advance(1.0);
  renderer.Layout(e, 400, 200);
  n = renderer.NodeOf(panel);
  EXPECT_NEAR(n->w, 100, 0.01f);
  EXPECT_NEAR(n->alpha, 1, 1e-4f);
}

TEST_F(RenderTest, ChildrenMoveAndFadeWithTheirAnimatedParent) {
  GameObject* panel = Flat(canvas, "Panel", {0, 0}, {100, 100}, Color::Red());
  GameObject* child = Flat(panel, "Child", {0, 0}, {20, 20}, Color::Green());
  panel->AddComponent<engine::Animation>()->Play("QuizDuelRes");
  e.Advance(0.05);
  renderer.Layout(e, 400, 200);
  const DrawNode* n = renderer.NodeOf(child);
  ASSERT_NE(n, nullptr);
  // At rest the child's left edge is at 400 / 2 - 20 / 2 = 190. The child plays nothing itself, so
  // the extra 100 must come from its parent's slide.
  EXPECT_GT(n->x, 190 + 100);  // sliding in from the right
  EXPECT_LT(n->alpha, 0.5f);
}

TEST_F(RenderTest, ClosedPanelStaysHiddenUntilShownAgain) {
  GameObject* warn = Flat(canvas, "uyari", {0, 0}, {100, 100}, Color::Red());
  auto* anim = warn->AddComponent<engine::Animation>();
  e.Frame(1.0 / 60);
  anim->Play("TekKapan");
  e.Advance(1.0);
  Surface closed = Render();
  EXPECT_TRUE(PixelIs(closed.get(), PxX(0), PxY(0), 0, 0, 0));
  EXPECT_EQ(renderer.HitTest(e, 400, 200, PxX(0), PxY(0)), nullptr);
  // Once finished, the close keeps the panel undrawn and out of reach of taps although it is still
  // active. Hiding and showing it, with a frame after each, ends that.
  warn->SetActive(false);
  e.Frame(1.0 / 60);
  warn->SetActive(true);
  e.Frame(1.0 / 60);
  Surface shown = Render();
  EXPECT_TRUE(PixelIs(shown.get(), PxX(0), PxY(0), 255, 0, 0));
}

TEST_F(RenderTest, UnknownAnimationIsLoggedOnceAndChangesNothing) {
  GameObject* panel = Flat(canvas, "Panel", {0, 0}, {100, 100}, Color::Red());
  auto* anim = panel->AddComponent<engine::Animation>();
  anim->Play("NoSuchAnimation");
  // Repeated layouts meet the unknown name again, yet the warning must be counted once.
  for (int i = 0; i < 3; ++i) {
    renderer.Layout(e, 400, 200);
    const DrawNode* n = renderer.NodeOf(panel);
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->w, 100, 0.01f);
    EXPECT_NEAR(n->alpha, 1, 1e-4f);
  }
  EXPECT_EQ(log::Count(log::Level::Warning, "NoSuchAnimation"), 1);
}

}  // namespace
}  // namespace hf::render::testing
