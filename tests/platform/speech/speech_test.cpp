#include "platform/speech/speech.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace hf::speech {
namespace {

int Peak(const Audio& a) {
  int peak = 0;
  for (int16_t s : a.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

TEST(Speech, AWordBecomesAudibleSamplesOfAWordsLength) {
  struct Case {
    const char* text;
    double minSeconds, maxSeconds;
  };
  const Case cases[] = {
      {"cat", 0.15, 1.5},
      {"apple", 0.2, 1.8},
      {"refrigerator", 0.5, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result r = Synthesise(c.text);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GE(r.audio.sampleRate, 8000);
    EXPECT_GT(r.audio.Seconds(), c.minSeconds);
    EXPECT_LT(r.audio.Seconds(), c.maxSeconds);
    EXPECT_GT(Peak(r.audio), 1000) << "silence";
  }
  // A longer word takes longer to say.
  EXPECT_GT(Synthesise("refrigerator").audio.samples.size(), Synthesise("cat").audio.samples.size() * 3 / 2);
}

TEST(Speech, WhatCannotBeSaidIsRefusedWithAReason) {
  EXPECT_EQ(Synthesise("").error, "nothing to say");
  EXPECT_EQ(Synthesise(std::string(kMaxTextBytes + 1, 'a')).error, "text too long to say");
  EXPECT_EQ(Synthesise("apple", "no-such-voice").error, "no voice named no-such-voice");
  // The voice comes back for the next call.
  EXPECT_TRUE(Synthesise("apple").ok());
  // Markup characters are spoken as text, not obeyed.
  const Result r = Synthesise("<speak>ice cream</speak>");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_GT(r.audio.Seconds(), 0.3);
}

}  // namespace
}  // namespace hf::speech
