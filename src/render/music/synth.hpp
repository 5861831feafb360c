#pragma once
// Plays a score through the FluidSynth synthesiser with a General MIDI sound
// font and gives back the loop as stereo samples, ready to repeat: what
// still sounds after the loop's end (releases, reverb) is laid over its
// start, as it would be heard when the loop comes round again, so the seam
// has no jump. The loop is brought to one loudness for every piece.
#include <string>
#include <vector>

#include "render/music/score.hpp"

namespace hf::music {

struct Audio {
  int rate = 44100;
  std::vector<float> left, right;  // -1..1
  size_t frames() const { return left.size(); }
};

struct RenderOptions {
  int rate = 44100;
  double tailSeconds = 6;       // rendered past the loop's end and folded onto its start
  double targetRmsDb = -20;     // the loop's loudness (both channels, dBFS)
  double peakCeilingDb = -1.5;  // never louder than this at any sample
  double onlySeconds = 0;       // above 0: an excerpt, the first seconds only (no fold)
  bool normalize = true;        // false: as the synthesiser made it (to compare parts)
};

struct RenderResult {
  Audio audio;
  std::string error;  // empty when rendered
};

RenderResult Render(const Score& score, const std::string& soundFont, const RenderOptions& options = {});

// Levels of a stretch of audio, in dBFS (-inf for silence).
struct Levels {
  double rmsDb = 0;
  double peakDb = 0;
};
Levels Measure(const Audio& audio, size_t from = 0, size_t count = static_cast<size_t>(-1));

// The files the game plays and a person listens to; the error text, or
// empty when written.
std::string WriteOgg(const std::string& path, const Audio& audio, const std::string& title, float quality = 0.4f);
std::string WriteWav(const std::string& path, const Audio& audio);

}  // namespace hf::music
