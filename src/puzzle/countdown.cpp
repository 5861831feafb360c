// The question countdown: one pool of seconds per level attempt, marathon or
// duel, run down only while a question is on screen.
#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "puzzle/word_scramble.hpp"
#include "puzzle/zaman_sayac.hpp"

namespace hf {

int32_t RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  double r = f;
  if (diff > 0.5) {
    r = f + 1;
  } else if (diff == 0.5) {
    r = std::fmod(f, 2.0) == 0 ? f : f + 1;
  }
  return static_cast<int32_t>(r);
}

namespace puzzle {
engine::Color CountdownColour(int32_t shown) {
  return shown >= 10 ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1};
}
}  // namespace puzzle

void WordScramble::StartTimeLimit() {
  if (timeRoutine_) StopRoutine(timeRoutine_);
  timeRoutine_ = StartRoutine(TimeLimit());
}

bool WordScramble::TickTimeLimit(double dt) {
  timeLimit -= static_cast<float>(dt);
  const int32_t shownBefore = zamansayaç;
  // A long frame may take the pool past -0.5 at once; that is time up too.
  zamansayaç = std::max(0, RoundHalfEven(timeLimit));
  if (zamansayaç != shownBefore && zamansayaç > 0 && zamansayaç < 10) {
    pulseLeft = kPulseSeconds;
    ++countdownTicks;
    if (tickSound) tickSound->Play();
  }
  if (süreText) {
    süreText->text = std::to_string(zamansayaç);
    süreText->color = puzzle::CountdownColour(zamansayaç);
  }
  return zamansayaç == 0;
}

void WordScramble::HoldCountdown(bool held) {
  if (countdownHeld_ == held) return;
  countdownHeld_ = held;
  if (container) container->SetActive(!held);
}

engine::Routine WordScramble::TimeLimit() {
  const int32_t remembered = currentWord;
  // The pool does not run during a question's first second.
  co_await engine::Wait{1.0};
  for (;;) {
    if (!(timeLimit > 0)) {
      CheckWord();
      co_return;
    }
    if (currentWord != remembered) co_return;
    if (countdownHeld_) {
      co_await engine::NextFrame{};
      continue;
    }
    if (TickTimeLimit(engine::engine().time().deltaTime)) {
      // Time is up: the countdown and any waiting check end, the mode ends.
      StopAllRoutines();
      timeRoutine_ = 0;
      checkRoutine_ = 0;
      rowClosed_ = true;
      if (wordEvents.timeUp) wordEvents.timeUp();
      Oyunbitti();
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

}  // namespace hf
