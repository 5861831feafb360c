#pragma once
// The game's music is written as scores: small text files (music/*.score)
// that name a tempo, a metre, the loop's length in bars, the instruments by
// General MIDI program, and the notes bar by bar. music/README.md describes
// the format; ParseScore reads it and says exactly where a score is wrong.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::music {

struct Instrument {
  std::string name;
  int channel = 0;  // 0..15; 9 is the percussion channel
  int program = 0;  // General MIDI program, 0..127 (0 acoustic grand piano)
  int volume = 100;
  int pan = 64;
  int reverb = 40;
  int chorus = 0;
  int velocity = 80;     // of a note that gives none
  double legato = 0.92;  // share of its length a note sounds
};

struct Note {
  int channel = 0;
  int key = 60;  // MIDI key, 60 = C4
  double start = 0;   // beats from the loop's start
  double length = 1;  // beats it sounds
  int velocity = 80;
};

struct Score {
  std::string title;
  double tempo = 100;  // beats a minute
  int beatsPerBar = 4;
  int bars = 0;  // the loop
  std::vector<Instrument> instruments;
  std::vector<Note> notes;  // in start order
  double beats() const { return static_cast<double>(bars) * beatsPerBar; }
  double seconds() const { return beats() * 60.0 / tempo; }
  const Instrument* find(std::string_view name) const;
};

struct ParseResult {
  std::optional<Score> score;
  std::string error;  // "line N: what is wrong", when there is no score
};

ParseResult ParseScore(std::string_view text);
// The MIDI key of a pitch name ("C4" 60, "F#3" 54, "Bb5" 82) or of a plain
// number 0..127; nothing for anything else.
std::optional<int> KeyOf(std::string_view pitch);

}  // namespace hf::music
