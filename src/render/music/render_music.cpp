// harfiyen-music: renders a score (music/*.score) with the synthesiser into
// the Ogg Vorbis file the game plays, at build time.
//
//   harfiyen-music SCORE SOUNDFONT OUT.ogg [--wav OUT.wav]
//   harfiyen-music SCORE SOUNDFONT --parts    (each part's level alone)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "render/music/score.hpp"
#include "render/music/synth.hpp"

int main(int argc, char** argv) {
  const bool parts = argc == 4 && std::string(argv[3]) == "--parts";
  if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--wav")) {
    std::fprintf(stderr, "usage: harfiyen-music SCORE SOUNDFONT OUT.ogg [--wav OUT.wav]\n");
    return 2;
  }
  const std::string scorePath = argv[1], soundFont = argv[2], out = argv[3];
  std::ifstream in(scorePath);
  if (!in) {
    std::fprintf(stderr, "harfiyen-music: cannot read %s\n", scorePath.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = hf::music::ParseScore(text.str());
  if (!parsed.score) {
    std::fprintf(stderr, "%s: %s\n", scorePath.c_str(), parsed.error.c_str());
    return 1;
  }
  if (parts) {
    // How loud each part is by itself, as the synthesiser makes it.
    for (const auto& ins : parsed.score->instruments) {
      hf::music::Score solo = *parsed.score;
      std::erase_if(solo.notes, [&](const hf::music::Note& n) { return n.channel != ins.channel; });
      hf::music::RenderOptions o;
      o.normalize = false;
      auto r = hf::music::Render(solo, soundFont, o);
      if (!r.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", ins.name.c_str(), r.error.c_str());
        return 1;
      }
      const auto l = hf::music::Measure(r.audio);
      std::printf("%-10s RMS %6.1f dBFS, peak %6.1f dBFS\n", ins.name.c_str(), l.rmsDb, l.peakDb);
    }
    return 0;
  }
  auto rendered = hf::music::Render(*parsed.score, soundFont);
  if (!rendered.error.empty()) {
    std::fprintf(stderr, "harfiyen-music: %s: %s\n", scorePath.c_str(), rendered.error.c_str());
    return 1;
  }
  if (auto e = hf::music::WriteOgg(out, rendered.audio, parsed.score->title); !e.empty()) {
    std::fprintf(stderr, "harfiyen-music: %s\n", e.c_str());
    return 1;
  }
  if (argc == 6)
    if (auto e = hf::music::WriteWav(argv[5], rendered.audio); !e.empty()) {
      std::fprintf(stderr, "harfiyen-music: %s\n", e.c_str());
      return 1;
    }
  const auto levels = hf::music::Measure(rendered.audio);
  std::printf("%s: %.1f s, RMS %.1f dBFS, peak %.1f dBFS\n", out.c_str(),
              static_cast<double>(rendered.audio.frames()) / rendered.audio.rate, levels.rmsDb, levels.peakDb);
  return 0;
}
