#include "render/music/score.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace hf::music {
namespace {

constexpr int kPercussion = 9;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<int> Int(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// A decimal ("1.5") or a fraction ("2/3").
std::optional<double> Number(std::string_view s) {
  if (auto slash = s.find('/'); slash != std::string_view::npos) {
    auto a = Number(s.substr(0, slash)), b = Number(s.substr(slash + 1));
    if (!a || !b || *b == 0) return std::nullopt;
    return *a / *b;
  }
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

struct Failure {
  std::string what;
};

class Parser {
 public:
  ParseResult Run(std::string_view text) {
    Score score;
    score_ = &score;
    std::istringstream in{std::string(text)};
    std::string line;
    try {
      while (std::getline(in, line)) {
        ++lineNo_;
        std::string_view l = line;
        // A comment starts at a '#' that begins a word ("F#3" is a pitch).
        for (size_t i = 0; i < l.size(); ++i)
          if (l[i] == '#' && (i == 0 || l[i - 1] == ' ' || l[i - 1] == '\t')) {
            l = l.substr(0, i);
            break;
          }
        l = Trim(l);
        if (!l.empty()) Line(l);
      }
      lineNo_ = 0;
      if (score.bars <= 0) Fail("the score gives no length (bars N)");
      if (score.notes.empty()) Fail("the score has no notes");
    } catch (const Failure& f) {
      return {std::nullopt, lineNo_ ? "line " + std::to_string(lineNo_) + ": " + f.what : f.what};
    }
    std::stable_sort(score.notes.begin(), score.notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    return {std::move(score), {}};
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }

  int IntIn(std::string_view word, int lo, int hi, const char* what) {
    auto v = Int(word);
    if (!v || *v < lo || *v > hi)
      Fail(std::string(what) + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not '" + std::string(word) + "'");
    return *v;
  }

  void Line(std::string_view l) {
    auto words = Words(l);
    const std::string_view head = words[0];
    if (head == "title") {
      score_->title = std::string(Trim(l.substr(5)));
    } else if (head == "tempo") {
      auto v = words.size() == 2 ? Number(words[1]) : std::nullopt;
      if (!v || *v < 20 || *v > 300) Fail("tempo takes the beats a minute, 20 to 300");
      score_->tempo = *v;
    } else if (head == "meter") {
      if (words.size() != 2) Fail("meter takes the beats of a bar");
      score_->beatsPerBar = IntIn(words[1], 1, 16, "meter");
    } else if (head == "bars") {
      if (words.size() != 2) Fail("bars takes the loop's length in bars");
      if (!score_->notes.empty()) Fail("bars must come before the notes");
      score_->bars = IntIn(words[1], 1, 1000, "bars");
    } else if (head == "instrument") {
      InstrumentLine(words);
    } else if (head == "copy") {
      CopyLine(words);
    } else if (score_->find(head)) {
      NotesLine(l);
    } else {
      Fail("'" + std::string(head) + "' is neither a setting nor an instrument's notes");
    }
  }

  void InstrumentLine(const std::vector<std::string_view>& w) {
    if (w.size() < 2) Fail("instrument needs a name");
    Instrument ins;
    ins.name = std::string(w[1]);
    if (ins.name == "all" || ins.name.find(':') != std::string::npos) Fail("'" + ins.name + "' cannot name an instrument");
    if (score_->find(ins.name)) Fail("instrument '" + ins.name + "' is named twice");
    bool program = false;
    ins.channel = -1;
    if ((w.size() - 2) % 2 != 0) Fail("instrument settings come in pairs: a name and its value");
    for (size_t i = 2; i + 1 < w.size(); i += 2) {
      const std::string_view key = w[i], value = w[i + 1];
      if (key == "program") ins.program = IntIn(value, 0, 127, "program"), program = true;
      else if (key == "channel") ins.channel = IntIn(value, 0, 15, "channel");
      else if (key == "volume") ins.volume = IntIn(value, 0, 127, "volume");
      else if (key == "pan") ins.pan = IntIn(value, 0, 127, "pan");
      else if (key == "reverb") ins.reverb = IntIn(value, 0, 127, "reverb");
      else if (key == "chorus") ins.chorus = IntIn(value, 0, 127, "chorus");
      else if (key == "velocity") ins.velocity = IntIn(value, 1, 127, "velocity");
      else if (key == "legato") {
        auto v = Number(value);
        if (!v || *v <= 0 || *v > 1.5) Fail("legato takes a share of the note's length, above 0 and at most 1.5");
        ins.legato = *v;
      } else {
        Fail("instrument has no setting '" + std::string(key) + "'");
      }
    }
    if (ins.channel < 0) {
      // The next free melodic channel.
      for (int c = 0; c < 16 && ins.channel < 0; ++c) {
        if (c == kPercussion) continue;
        bool used = std::any_of(score_->instruments.begin(), score_->instruments.end(),
                                [c](const Instrument& o) { return o.channel == c; });
        if (!used) ins.channel = c;
      }
      if (ins.channel < 0) Fail("no MIDI channel is left for '" + ins.name + "'");
    } else {
      for (const Instrument& o : score_->instruments)
        if (o.channel == ins.channel) Fail("channel " + std::to_string(ins.channel) + " is already '" + o.name + "'s");
    }
    if (!program && ins.channel != kPercussion) Fail("instrument '" + ins.name + "' needs a program");
    score_->instruments.push_back(std::move(ins));
  }

  const Instrument& Named(std::string_view name) {
    const Instrument* ins = score_->find(name);
    if (!ins) Fail("no instrument is named '" + std::string(name) + "'");
    return *ins;
  }

  void NeedLength() {
    if (score_->bars <= 0) Fail("the loop's length (bars N) must come before the notes");
  }

  // "NAME BAR: tokens" or "NAME BAR+BEATS: tokens".
  void NotesLine(std::string_view l) {
    NeedLength();
    const size_t colon = l.find(':');
    if (colon == std::string_view::npos) Fail("a notes line reads 'instrument bar: notes'");
    auto head = Words(l.substr(0, colon));
    if (head.size() != 2) Fail("a notes line reads 'instrument bar: notes'");
    const Instrument& ins = Named(head[0]);
    std::string_view where = head[1];
    double offset = 0;
    if (auto plus = where.find('+'); plus != std::string_view::npos) {
      auto v = Number(where.substr(plus + 1));
      if (!v || *v < 0) Fail("'" + std::string(where) + "': the beats after the bar's start must be a number");
      offset = *v;
      where = where.substr(0, plus);
    }
    const int bar = IntIn(where, 1, score_->bars, "the bar");
    double at = (bar - 1) * score_->beatsPerBar + offset;
    for (std::string_view token : Words(l.substr(colon + 1))) at = Token(ins, token, at);
  }

  // One note, chord or rest at `at`; returns where the next one starts.
  double Token(const Instrument& ins, std::string_view token, double at) {
    const std::string t(token);
    auto colon = token.rfind(':');
    if (colon == std::string_view::npos) Fail("'" + t + "' needs a length: pitch:beats, as in E5:1");
    std::string_view pitches = token.substr(0, colon), rest = token.substr(colon + 1);
    int velocity = ins.velocity;
    if (auto bang = rest.find('!'); bang != std::string_view::npos) {
      velocity = IntIn(rest.substr(bang + 1), 1, 127, "a velocity");
      rest = rest.substr(0, bang);
    }
    auto length = Number(rest);
    if (!length || *length <= 0) Fail("'" + t + "': the length must be a number of beats above 0");
    if (at + *length > score_->beats() + 1e-9) Fail("'" + t + "' goes past the loop's end");
    if (pitches != "r") {
      size_t i = 0;
      while (i <= pitches.size()) {
        size_t j = pitches.find('+', i);
        if (j == std::string_view::npos) j = pitches.size();
        auto key = KeyOf(pitches.substr(i, j - i));
        if (!key) Fail("'" + std::string(pitches.substr(i, j - i)) + "' is no pitch (C4, F#3, Bb5 or a key number)");
        score_->notes.push_back({ins.channel, *key, at, *length, velocity});
        i = j + 1;
      }
    }
    return at + *length;
  }

  // "copy NAME|all FROM-TO to BAR [transpose N] [times N]": the notes
  // written so far in bars FROM..TO again from bar BAR, N times one after
  // the other.
  void CopyLine(const std::vector<std::string_view>& w) {
    NeedLength();
    const char* form = "copy reads 'copy instrument|all FROM-TO to BAR [transpose N] [times N]'";
    if (w.size() < 5 || w[3] != "to" || (w.size() - 5) % 2 != 0) Fail(form);
    int channel = -1;
    if (w[1] != "all") channel = Named(w[1]).channel;
    auto dash = w[2].find('-');
    if (dash == std::string_view::npos) Fail("copy takes a range of bars, FROM-TO");
    const int from = IntIn(w[2].substr(0, dash), 1, score_->bars, "the first bar");
    const int to = IntIn(w[2].substr(dash + 1), from, score_->bars, "the last bar");
    const int target = IntIn(w[4], 1, score_->bars, "the bar copied to");
    int transpose = 0, times = 1;
    for (size_t i = 5; i + 1 < w.size(); i += 2) {
      if (w[i] == "transpose") transpose = IntIn(w[i + 1], -48, 48, "transpose");
      else if (w[i] == "times") times = IntIn(w[i + 1], 1, 1000, "times");
      else Fail(form);
    }
    const double bpb = score_->beatsPerBar;
    const double lo = (from - 1) * bpb, hi = to * bpb;
    std::vector<Note> copies;
    for (int k = 0; k < times; ++k) {
      const double shift = (target - from + k * (to - from + 1)) * bpb;
      for (const Note& n : score_->notes) {
        if (n.start < lo - 1e-9 || n.start >= hi - 1e-9) continue;
        if (channel >= 0 && n.channel != channel) continue;
        Note c = n;
        c.start += shift;
        if (c.channel != kPercussion) c.key += transpose;
        if (c.key < 0 || c.key > 127) Fail("the transposed notes leave the MIDI range");
        if (c.start + c.length > score_->beats() + 1e-9) Fail("the copy goes past the loop's end");
        copies.push_back(c);
      }
    }
    if (copies.empty()) Fail("bars " + std::to_string(from) + "-" + std::to_string(to) + " hold no notes to copy");
    score_->notes.insert(score_->notes.end(), copies.begin(), copies.end());
  }

  Score* score_ = nullptr;
  int lineNo_ = 0;
};

}  // namespace

const Instrument* Score::find(std::string_view name) const {
  for (const Instrument& i : instruments)
    if (i.name == name) return &i;
  return nullptr;
}

std::optional<int> KeyOf(std::string_view p) {
  if (p.empty()) return std::nullopt;
  if (p[0] >= '0' && p[0] <= '9') {
    auto v = Int(p);
    if (!v || *v > 127) return std::nullopt;
    return v;
  }
  static constexpr int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char letter = p[0];
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int key = kSteps[letter - 'A'];
  size_t i = 1;
  if (i < p.size() && p[i] == '#') ++key, ++i;
  else if (i < p.size() && p[i] == 'b') --key, ++i;
  auto octave = Int(p.substr(i));
  if (!octave || *octave < -1 || *octave > 9) return std::nullopt;
  key += (*octave + 1) * 12;
  if (key < 0 || key > 127) return std::nullopt;
  return key;
}

ParseResult ParseScore(std::string_view text) { return Parser().Run(text); }

}  // namespace hf::music
