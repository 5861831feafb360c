#pragma once
// Named animations: every name the screens play, and the short tween it
// stands for. A tween is applied when the object carrying the Animation is
// drawn: an offset (canvas units), a scale about the pivot and an alpha for
// the object and everything under it.
//
//   name             tween                      seconds
//   ---------------  -------------------------  -------
//   QuizDuelRes      slide in from the right    0.5
//   QuizDuelTip      shake                      0.45
//   QuizLevelRes     slide in from the right    0.5
//   QuizMarGiris     pop in                     0.6
//   QuizMarRes       slide in from the right    0.5
//   QuizSonuc        pop in                     0.6
//   QuizBack         fade in                    0.5
//   SablonAcil       pop in                     0.5
//   SablonKapan      close (shrink, fade out)   0.35
//   DavetKrono       slide in from the top      0.5
//   ilgGiris         pop in                     0.5
//   ProfilAc         slide in from the left     0.45
//   ilkKayitGeri     slide in from the right    0.4
//   TekKapan         close (shrink, fade out)   0.3
//   NoticeGiris      slide up and fade in       0.5
//   PanelImageOpen   pop in                     0.4
//   PanelImageOpCD   pop in, slower             0.7
//   Pulse            gentle pulse               0.6
//
// A close tween holds its end (hidden) until the object is shown again.
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/types.hpp"

namespace hf::render {

enum class Tween { PopIn, FadeIn, Close, SlideFromRight, SlideFromLeft, SlideFromTop, SlideUp, Shake, Pulse };

struct AnimationSpec {
  Tween tween;
  double length;  // seconds
};

// The table entry of `name`; none for a name the table does not know.
std::optional<AnimationSpec> FindAnimation(std::string_view name);

// The look of an object `t` seconds into a tween (t ≥ length: the end state).
struct TweenState {
  engine::Vec2 offset{};  // canvas units, y up
  float scale = 1;
  float alpha = 1;
};
TweenState Evaluate(const AnimationSpec& spec, double t);

}  // namespace hf::render
