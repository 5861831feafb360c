#pragma once
// A countdown display on its own (the duel result screen's), and the tick
// sound that the screens' countdown animations play.
#include <cstdint>

#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

class ZamanSayac : public engine::ComponentOf<ZamanSayac> {
 public:
  HF_COMPONENT_NAME(ZamanSayac)
  ZamanSayac();
  ZamanSayac(const ZamanSayac& o);

  engine::Ref<engine::Text> süreText;
  int32_t zamansayaç = 0;
  float timeLimit = 0;

  // Counts `time` seconds down on süreText after one second; only displays.
  // A new start replaces a countdown still running.
  void StartSayac(int32_t time);
  void Inspect(engine::Inspector& out) const override;

 private:
  void RegisterOperations();
  engine::Routine Sayac();
  engine::RoutineId routine_ = 0;
};

class AudioCountdown : public engine::ComponentOf<AudioCountdown> {
 public:
  HF_COMPONENT_NAME(AudioCountdown)
  AudioCountdown();
  AudioCountdown(const AudioCountdown& o);

  engine::Ref<engine::AudioSource> asource;  // found on the own object

  void Awake() override;
  // Plays the tick once.
  void AudioCount();
  void Inspect(engine::Inspector& out) const override;

 private:
  void RegisterOperations();
};

namespace puzzle {
// Green from 10 shown seconds up, red below.
engine::Color CountdownColour(int32_t shown);
}  // namespace puzzle

}  // namespace hf
