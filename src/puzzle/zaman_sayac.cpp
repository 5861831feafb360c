/*
 * Counts seconds down on a text and plays a tick sound on request. StartSayac sets timeLimit and
 * starts the Sayac routine, which waits a second and then takes off each frame's time until the
 * shown number is 0. The tick component finds its audio source in Awake, and stays silent without
 * one.
 */
#include "puzzle/zaman_sayac.hpp"

#include <algorithm>
#include <charconv>

#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

ZamanSayac::ZamanSayac() { RegisterOperations(); }

// The operations capture `this`, so the copy registers its own. routine_ is left at 0, because the
// running countdown belongs to the source object.
ZamanSayac::ZamanSayac(const ZamanSayac& o)
    : engine::ComponentOf<ZamanSayac>(o), süreText(o.süreText), zamansayaç(o.zamansayaç), timeLimit(o.timeLimit) {
  RegisterOperations();
}

void ZamanSayac::RegisterOperations() {
  Operation("StartSayac", [this](const engine::Args& a) {
    int32_t t = 0;
    // Leading digits are enough: "12s" gives 12, while "abc" or a number too large for int32_t
    // starts nothing.
    if (a.empty() || std::from_chars(a[0].data(), a[0].data() + a[0].size(), t).ec != std::errc()) {
      log::Error("ZamanSayac.StartSayac needs whole seconds");
      return;
    }
    StartSayac(t);
  });
}

void ZamanSayac::StartSayac(int32_t time) {
  timeLimit = static_cast<float>(time);
  if (routine_) StopRoutine(routine_);
  routine_ = StartRoutine(Sayac());
}

engine::Routine ZamanSayac::Sayac() {
  co_await engine::Wait{1.0};
  while (timeLimit > 0) {
    timeLimit -= static_cast<float>(engine::engine().time().deltaTime);
    // The display reaches 0, and the count ends, once timeLimit is 0.5 or less. The max keeps a
    // long last frame from showing a negative number.
    zamansayaç = std::max(0, RoundHalfEven(timeLimit));
    if (süreText) {
      süreText->text = std::to_string(zamansayaç);
      süreText->color = puzzle::CountdownColour(zamansayaç);
    }
    if (zamansayaç == 0) {
      routine_ = 0;
      StopAllRoutines();
      co_return;
    }
    co_await engine::NextFrame{};
  }
  routine_ = 0;
}

void ZamanSayac::Inspect(engine::Inspector& out) const {
  out.Field("süreText", süreText ? süreText->gameObject() : nullptr);
  out.Field("zamansayaç", zamansayaç);
  out.Field("timeLimit", timeLimit);
}

AudioCountdown::AudioCountdown() { RegisterOperations(); }

AudioCountdown::AudioCountdown(const AudioCountdown& o) : engine::ComponentOf<AudioCountdown>(o) {
  RegisterOperations();
}

void AudioCountdown::RegisterOperations() { Operation("AudioCount", [this] { AudioCount(); }); }

void AudioCountdown::Awake() { asource = GetComponent<engine::AudioSource>(); }

void AudioCountdown::AudioCount() {
  if (asource) asource->Play();
}

void AudioCountdown::Inspect(engine::Inspector& out) const {
  out.Field("asource", asource ? asource->gameObject() : nullptr);
}

}  // namespace hf
