/*
 * Turns an animation name into a tween and a tween into an offset, scale and alpha for a moment in
 * time. FindAnimation looks the name up in a fixed table, and Evaluate computes the look from the
 * elapsed seconds. Neither keeps any state, so the caller holds the clock.
 */
#include "render/animations.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace hf::render {
namespace {

struct Entry {
  std::string_view name;
  AnimationSpec spec;
};

// The count must follow the rows: too many rows do not compile, while too few leave entries with
// an empty name.
constexpr std::array<Entry, 18> kTable{{
    {"QuizDuelRes", {Tween::SlideFromRight, 0.5}},
    {"QuizDuelTip", {Tween::Shake, 0.45}},
    {"QuizLevelRes", {Tween::SlideFromRight, 0.5}},
    {"QuizMarGiris", {Tween::PopIn, 0.6}},
    {"QuizMarRes", {Tween::SlideFromRight, 0.5}},
    {"QuizSonuc", {Tween::PopIn, 0.6}},
    {"QuizBack", {Tween::FadeIn, 0.5}},
    {"SablonAcil", {Tween::PopIn, 0.5}},
    {"SablonKapan", {Tween::Close, 0.35}},
    {"DavetKrono", {Tween::SlideFromTop, 0.5}},
    {"ilgGiris", {Tween::PopIn, 0.5}},
    {"ProfilAc", {Tween::SlideFromLeft, 0.45}},
    {"ilkKayitGeri", {Tween::SlideFromRight, 0.4}},
    {"TekKapan", {Tween::Close, 0.3}},
    {"NoticeGiris", {Tween::SlideUp, 0.5}},
    {"PanelImageOpen", {Tween::PopIn, 0.4}},
    {"PanelImageOpCD", {Tween::PopIn, 0.7}},
    {"Pulse", {Tween::Pulse, 0.6}},
}};

float EaseOutCubic(float x) { return 1 - std::pow(1 - x, 3.f); }
// Overshoots a little past 1 before settling (the "pop").
float EaseOutBack(float x) {
  const float c1 = 1.70158f, c3 = c1 + 1;
  return 1 + c3 * std::pow(x - 1, 3.f) + c1 * std::pow(x - 1, 2.f);
}

}  // namespace

std::optional<AnimationSpec> FindAnimation(std::string_view name) {
  for (const Entry& e : kTable)
    if (e.name == name) return e.spec;
  return std::nullopt;
}

TweenState Evaluate(const AnimationSpec& spec, double t) {
  // Progress from 0 to 1. A length of 0 gives the end state at once instead of a division by zero.
  float x = spec.length > 0 ? static_cast<float>(std::clamp(t / spec.length, 0.0, 1.0)) : 1.f;
  TweenState s;
  const float slide = 260;  // canvas units travelled by a slide
  switch (spec.tween) {
    case Tween::PopIn:
      // Grows from 0.6, passes full size (about 1.035 at half time) and settles at 1; it is opaque
      // after a third of the time.
      s.scale = 0.6f + 0.4f * EaseOutBack(x);
      s.alpha = std::min(1.f, x * 3);
      break;
    case Tween::FadeIn:
      s.alpha = x;
      break;
    case Tween::Close:
      s.scale = 1 - 0.25f * EaseOutCubic(x);
      s.alpha = 1 - x;
      break;
    case Tween::SlideFromRight:
      s.offset.x = slide * (1 - EaseOutCubic(x));
      s.alpha = std::min(1.f, x * 2);
      break;
    case Tween::SlideFromLeft:
      s.offset.x = -slide * (1 - EaseOutCubic(x));
      s.alpha = std::min(1.f, x * 2);
      break;
    case Tween::SlideFromTop:
      s.offset.y = slide * (1 - EaseOutCubic(x));
      s.alpha = std::min(1.f, x * 2);
      break;
    case Tween::SlideUp:
      s.offset.y = -60 * (1 - EaseOutCubic(x));
      s.alpha = x;
      break;
    case Tween::Shake:
      // Three full swings that shrink to nothing, so the object ends where it began.
      s.offset.x = 14 * (1 - x) * std::sin(x * 6 * 3.14159265f);
      break;
    case Tween::Pulse:
      // Half a sine wave: 1.08 at the middle, back to 1 at the end.
      s.scale = 1 + 0.08f * std::sin(x * 3.14159265f);
      break;
  }
  return s;
}

}  // namespace hf::render
