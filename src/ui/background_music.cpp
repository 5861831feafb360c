#include "ui/background_music.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"

namespace hf {
namespace fs = std::filesystem;

namespace {

// Said once for a folder, not at every piece nor at every scene.
std::optional<fs::path>& ToldMissing() {
  static std::optional<fs::path> told;
  return told;
}

}  // namespace

BackgroundMusic::BackgroundMusic() = default;

void BackgroundMusic::Awake() {
  auto* s = gameObject()->GetComponent<engine::AudioSource>();
  if (!s) s = gameObject()->AddComponent<engine::AudioSource>();
  s->loop = true;
  s->volume = 0;
  source_ = s;
}

float BackgroundMusic::volume() const { return static_cast<float>(fade_) * duckGain_; }

// The focus may have gone while the music was off.
void BackgroundMusic::OnEnable() { Hold(!engine::engine().HasFocus()); }

void BackgroundMusic::OnApplicationFocus(bool focus) { Hold(!focus); }

void BackgroundMusic::Hold(bool away) {
  away_ = away;
  if (source_) source_->paused = away;
}

void BackgroundMusic::Update() {
  // Away from the window nothing moves on: the piece, its fade and its duck
  // are taken up again where they were.
  if (away_) return;
  // Fades follow the frame clock, not the game's time scale: a held game
  // clock does not hold the music.
  const double dt = engine::engine().time().unscaledDeltaTime;
  wanted_ = pick ? pick() : std::string();
  if (piece_ != wanted_) {
    // Out first; the new piece starts from silence.
    fade_ = piece_.empty() ? 0 : fade_ - dt / fadeSeconds;
    if (fade_ <= 0) {
      fade_ = 0;
      Switch();
    }
  } else if (!piece_.empty()) {
    fade_ = std::min(1.0, fade_ + dt / fadeSeconds);
  }
  const float duckTo = duck && duck() ? duckLevel : 1.f;
  const float step = static_cast<float>(dt / duckSeconds) * (1 - duckLevel);
  duckGain_ = duckGain_ < duckTo ? std::min(duckTo, duckGain_ + step) : std::max(duckTo, duckGain_ - step);
  if (source_) source_->volume = volume();
}

void BackgroundMusic::Switch() {
  piece_ = wanted_;
  if (!source_) return;
  source_->Stop();
  if (piece_.empty()) return;
  const fs::path file = folder / (piece_ + ".ogg");
  std::error_code ec;
  if (folder.empty() || !fs::is_regular_file(file, ec)) {
    if (ToldMissing() != folder)
      log::Info("No music: " + (folder.empty() ? std::string("no music folder was found") : file.string() + " is missing") +
                " (it is made when the game is built with the synthesiser); playing without it");
    ToldMissing() = folder;
    return;
  }
  source_->clip = "music:" + file.string();
  source_->volume = 0;
  source_->Play();
}

void BackgroundMusic::OnDisable() {
  if (source_) source_->Stop();
  piece_.clear();
  fade_ = 0;
}

void BackgroundMusic::Inspect(engine::Inspector& out) const {
  out.Field("folder", folder.string());
  out.Field("wanted", wanted_);
  out.Field("piece", piece_);
  out.Field("fade", fade_);
  out.Field("volume", volume());
  out.Field("away", away_);
}

}  // namespace hf
