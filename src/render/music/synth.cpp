#include "render/music/synth.hpp"

#include <fluidsynth.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

namespace hf::music {
namespace {

struct Event {
  size_t frame;
  bool on;
  int channel, key, velocity;
};

// The synthesiser's own messages are not printed: what goes wrong comes
// back as the render's error.
void Quiet(int, const char*, void*) {}

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  ~Synth() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

double Db(double linear) {
  return linear > 0 ? 20 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

}  // namespace

RenderResult Render(const Score& score, const std::string& soundFont, const RenderOptions& o) {
  RenderResult result;
  fluid_set_log_function(FLUID_ERR, Quiet, nullptr);
  fluid_set_log_function(FLUID_WARN, Quiet, nullptr);
  fluid_set_log_function(FLUID_INFO, Quiet, nullptr);
  fluid_set_log_function(FLUID_DBG, Quiet, nullptr);
  Synth s;
  s.settings = new_fluid_settings();
  if (!s.settings) return {{}, "the synthesiser could not be set up"};
  fluid_settings_setnum(s.settings, "synth.sample-rate", o.rate);
  fluid_settings_setnum(s.settings, "synth.gain", 0.5);
  fluid_settings_setint(s.settings, "synth.polyphony", 256);
  fluid_settings_setint(s.settings, "synth.reverb.active", 1);
  fluid_settings_setint(s.settings, "synth.chorus.active", 1);
  fluid_settings_setint(s.settings, "synth.cpu-cores", 1);
  s.synth = new_fluid_synth(s.settings);
  if (!s.synth) return {{}, "the synthesiser could not be started"};
  if (fluid_synth_sfload(s.synth, soundFont.c_str(), 1) == FLUID_FAILED)
    return {{}, "the sound font " + soundFont + " could not be loaded"};
  fluid_synth_set_reverb_group_roomsize(s.synth, -1, 0.55);
  fluid_synth_set_reverb_group_damp(s.synth, -1, 0.4);
  fluid_synth_set_reverb_group_width(s.synth, -1, 0.9);
  fluid_synth_set_reverb_group_level(s.synth, -1, 0.7);
  for (const Instrument& ins : score.instruments) {
    if (ins.channel != 9) fluid_synth_program_change(s.synth, ins.channel, ins.program);
    fluid_synth_cc(s.synth, ins.channel, 7, ins.volume);
    fluid_synth_cc(s.synth, ins.channel, 10, ins.pan);
    fluid_synth_cc(s.synth, ins.channel, 91, ins.reverb);
    fluid_synth_cc(s.synth, ins.channel, 93, ins.chorus);
  }

  const double framesPerBeat = o.rate * 60.0 / score.tempo;
  const size_t loopFrames = static_cast<size_t>(std::llround(score.beats() * framesPerBeat));
  const bool excerpt = o.onlySeconds > 0;
  const size_t tailFrames = excerpt ? 0 : static_cast<size_t>(o.tailSeconds * o.rate);
  const size_t total = excerpt ? std::min(loopFrames, static_cast<size_t>(o.onlySeconds * o.rate))
                               : loopFrames + tailFrames;
  std::vector<Event> events;
  for (const Note& n : score.notes) {
    const Instrument* ins = nullptr;
    for (const Instrument& i : score.instruments)
      if (i.channel == n.channel) ins = &i;
    const double legato = ins ? ins->legato : 1;
    const size_t on = static_cast<size_t>(std::llround(n.start * framesPerBeat));
    const size_t off = static_cast<size_t>(std::llround((n.start + n.length * legato) * framesPerBeat));
    events.push_back({on, true, n.channel, n.key, n.velocity});
    events.push_back({std::max(off, on + 1), false, n.channel, n.key, 0});
  }
  // At one moment, a note ends before the next one on its key begins.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
  });

  Audio& a = result.audio;
  a.rate = o.rate;
  a.left.assign(total, 0.f);
  a.right.assign(total, 0.f);
  size_t at = 0;
  auto renderTo = [&](size_t until) {
    until = std::min(until, total);
    while (at < until) {
      const int n = static_cast<int>(std::min<size_t>(until - at, 4096));
      fluid_synth_write_float(s.synth, n, a.left.data() + at, 0, 1, a.right.data() + at, 0, 1);
      at += static_cast<size_t>(n);
    }
  };
  for (const Event& ev : events) {
    if (ev.frame >= total) break;
    renderTo(ev.frame);
    if (ev.on) fluid_synth_noteon(s.synth, ev.channel, ev.key, ev.velocity);
    else fluid_synth_noteoff(s.synth, ev.channel, ev.key);
  }
  // Everything still sounding is let go at the loop's end; its release and
  // the reverb carry into the tail.
  if (!excerpt) {
    renderTo(loopFrames);
    fluid_synth_all_notes_off(s.synth, -1);
  }
  renderTo(total);

  if (!excerpt) {
    for (size_t i = 0; i < tailFrames && i < loopFrames; ++i) {
      a.left[i] += a.left[loopFrames + i];
      a.right[i] += a.right[loopFrames + i];
    }
    a.left.resize(loopFrames);
    a.right.resize(loopFrames);
  }

  // One loudness for every piece, under the ceiling.
  const Levels before = Measure(a);
  if (!std::isfinite(before.rmsDb)) return {{}, "the score rendered silent (does the sound font have its programs?)"};
  if (!o.normalize) return result;
  double gainDb = o.targetRmsDb - before.rmsDb;
  gainDb = std::min(gainDb, o.peakCeilingDb - before.peakDb);
  const float gain = static_cast<float>(std::pow(10.0, gainDb / 20));
  for (float& v : a.left) v *= gain;
  for (float& v : a.right) v *= gain;
  return result;
}

Levels Measure(const Audio& a, size_t from, size_t count) {
  const size_t end = std::min(a.frames(), count == static_cast<size_t>(-1) ? a.frames() : from + count);
  double sum = 0, peak = 0;
  size_t n = 0;
  for (size_t i = from; i < end; ++i) {
    for (float v : {a.left[i], a.right[i]}) {
      sum += static_cast<double>(v) * v;
      peak = std::max(peak, static_cast<double>(std::fabs(v)));
      ++n;
    }
  }
  return {n ? Db(std::sqrt(sum / static_cast<double>(n))) : Db(0), Db(peak)};
}

namespace {

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

bool WriteAll(std::FILE* f, const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n; }

}  // namespace

std::string WriteOgg(const std::string& path, const Audio& audio, const std::string& title, float quality) {
  File out;
  out.f = std::fopen(path.c_str(), "wb");
  if (!out.f) return "cannot write " + path;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, audio.rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return "the encoder takes no stereo at " + std::to_string(audio.rate) + " Hz";
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  if (!title.empty()) vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
  vorbis_comment_add_tag(&vc, "ARTIST", "Harfiyen");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x48661e);  // a fixed serial: the same score makes the same file
  bool ok = true;
  ogg_page og;
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ok && ogg_stream_flush(&os, &og)) ok = WriteAll(out.f, og.header, og.header_len) && WriteAll(out.f, og.body, og.body_len);

  auto drain = [&] {
    ogg_packet op;
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (ok && vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ok && ogg_stream_pageout(&os, &og))
          ok = WriteAll(out.f, og.header, og.header_len) && WriteAll(out.f, og.body, og.body_len);
      }
    }
  };
  constexpr size_t kBlock = 4096;
  for (size_t i = 0; ok && i < audio.frames(); i += kBlock) {
    const size_t n = std::min(kBlock, audio.frames() - i);
    float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    std::copy_n(audio.left.data() + i, n, buf[0]);
    std::copy_n(audio.right.data() + i, n, buf[1]);
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
  }
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ok && ogg_stream_flush(&os, &og)) ok = WriteAll(out.f, og.header, og.header_len) && WriteAll(out.f, og.body, og.body_len);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  if (!ok || std::fflush(out.f) != 0) return "cannot write " + path;
  return {};
}

std::string WriteWav(const std::string& path, const Audio& audio) {
  File out;
  out.f = std::fopen(path.c_str(), "wb");
  if (!out.f) return "cannot write " + path;
  const uint32_t dataBytes = static_cast<uint32_t>(audio.frames() * 4);
  auto u32 = [](uint32_t v) { return std::array<uint8_t, 4>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::array<uint8_t, 2>{uint8_t(v), uint8_t(v >> 8)}; };
  std::vector<uint8_t> h;
  auto put = [&h](auto bytes) { h.insert(h.end(), bytes.begin(), bytes.end()); };
  auto tag = [&h](const char* t) { h.insert(h.end(), t, t + 4); };
  tag("RIFF");
  put(u32(36 + dataBytes));
  tag("WAVE");
  tag("fmt ");
  put(u32(16));
  put(u16(1));  // PCM
  put(u16(2));
  put(u32(static_cast<uint32_t>(audio.rate)));
  put(u32(static_cast<uint32_t>(audio.rate) * 4));
  put(u16(4));
  put(u16(16));
  tag("data");
  put(u32(dataBytes));
  bool ok = WriteAll(out.f, h.data(), h.size());
  std::vector<int16_t> pcm(audio.frames() * 2);
  for (size_t i = 0; i < audio.frames(); ++i) {
    pcm[2 * i] = static_cast<int16_t>(std::lround(std::clamp(audio.left[i], -1.f, 1.f) * 32767));
    pcm[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(audio.right[i], -1.f, 1.f) * 32767));
  }
  ok = ok && WriteAll(out.f, pcm.data(), pcm.size() * 2);
  if (!ok || std::fflush(out.f) != 0) return "cannot write " + path;
  return {};
}

}  // namespace hf::music
