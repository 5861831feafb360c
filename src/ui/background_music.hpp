#pragma once
// The background music: one looping piece at a time, chosen by what is on
// screen (the screens give the rule). When the choice changes, the piece
// playing fades out and the new one fades in, on the game's frame clock.
// A question over a running puzzle ducks it. Its loudness is the music
// level ("vMus") and the sound switch, as every sound's is. While the
// game's window has lost the focus the piece is paused where it is, fades
// and all, and plays on from there when the focus comes back. The screens
// may keep its object across scene loads and give it their rule each time.
//
// The pieces are Ogg Vorbis files, `folder`/PIECE.ogg, rendered from the
// scores when the game is built. A build made without the synthesiser has
// none: the game then plays without music and says so once in the log.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/engine/object.hpp"

namespace hf::engine {
class AudioSource;
}

namespace hf {

class BackgroundMusic : public engine::ComponentOf<BackgroundMusic> {
 public:
  HF_COMPONENT_NAME(BackgroundMusic)
  BackgroundMusic();

  // Where the pieces are (set by the game when it starts).
  static inline std::filesystem::path folder;

  // The piece the screen asks for now ("menu", "play" …; empty: none).
  std::function<std::string()> pick;
  // Whether the music steps back now (a question over the running puzzle).
  std::function<bool()> duck;

  double fadeSeconds = 0.8;  // out, then in
  float duckLevel = 0.35f;   // of the full level, while ducked
  double duckSeconds = 0.3;  // to step back or return

  // The piece asked for, the one sounding (or fading), and how far its fade
  // has come (0 silent .. 1 full, before ducking).
  const std::string& wanted() const { return wanted_; }
  const std::string& piece() const { return piece_; }
  double fade() const { return fade_; }
  // What the music's source plays at, 0..1 (fade × duck).
  float volume() const;

  // Whether the music is held because the window has lost the focus.
  bool away() const { return away_; }

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focus) override;
  void Inspect(engine::Inspector& out) const override;

 private:
  void Switch();
  engine::Ref<engine::AudioSource> source_;
  std::string wanted_, piece_;
  void Hold(bool away);
  double fade_ = 0;
  float duckGain_ = 1;
  bool away_ = false;
};

}  // namespace hf
