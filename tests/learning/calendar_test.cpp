/*
 * Checks how a UTC time in milliseconds plus an offset in seconds becomes a local day number, and
 * that a card's due day follows that local calendar. The first tests cover the conversion and the
 * offset looked up from the system's time zone. The last one records a missed word in a deck and
 * asks for due cards at moments on both sides of local midnight in three cities.
 */
#include "learning/calendar.hpp"
#include "learning/deck.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace hf::learning {
namespace {

// 2027-01-01 00:00 UTC.
constexpr int64_t kNewYear = 1798761600000LL;
constexpr int64_t kHour = 3600000;
constexpr int32_t kIstanbul = 3 * 3600, kNewYork = -5 * 3600, kTokyo = 9 * 3600;

TEST(Calendar, DayNumbersFollowTheLocalCalendar) {
  const int32_t jan1 = DayNumber({kNewYear, 0});
  EXPECT_EQ(DayText(jan1), "2027-01-01");
  EXPECT_EQ(DayText(0), "1970-01-01");
  // One millisecond before midnight already belongs to the previous day.
  EXPECT_EQ(DayNumber({kNewYear - 1, 0}), jan1 - 1);
  // 22:00 UTC on 31 December is already 1 January in Istanbul and Tokyo,
  // still 31 December in New York.
  EXPECT_EQ(DayNumber({kNewYear - 2 * kHour, kIstanbul}), jan1);
  EXPECT_EQ(DayNumber({kNewYear - 2 * kHour, kTokyo}), jan1);
  EXPECT_EQ(DayNumber({kNewYear - 2 * kHour, kNewYork}), jan1 - 1);
  // Division that truncates toward zero would give day 0 here, merging the last day of 1969 with
  // the first of 1970.
  EXPECT_EQ(DayNumber({-1, 0}), -1);  // before 1970 rounds down
}

TEST(Calendar, OffsetComesFromTheSystemTimeZoneRules) {
  const char* old = std::getenv("TZ");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned.
  std::string saved = old ? old : "";
  setenv("TZ", "America/New_York", 1);
  tzset();
  EXPECT_EQ(LocalUtcOffsetSeconds(kNewYear), -5 * 3600);
  // 182 days after 1 January is 2 July, when New York is four hours behind UTC instead of five.
  EXPECT_EQ(LocalUtcOffsetSeconds(kNewYear + 182LL * 24 * kHour), -4 * 3600);  // summer time
  setenv("TZ", "Europe/Istanbul", 1);
  tzset();
  EXPECT_EQ(LocalNow(kNewYear).utcOffsetSeconds, kIstanbul);
  // TZ belongs to the whole process, so it is put back, or removed if it was unset, before other
  // tests run.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(Calendar, ACardIsDueFromLocalMidnightWhereverThePlayerIs) {
  // Missed late in the evening of 1 January in Istanbul (01:30 on 2 January
  // local): the one-day interval makes it due on 3 January, local time.
  Deck deck;
  const int32_t missedOn = DayNumber({kNewYear + 22 * kHour + 30 * 60000, kIstanbul});
  ASSERT_EQ(DayText(missedOn), "2027-01-02");
  deck.Record("1-3", "apple", "elma", "Fruits", Outcome::Missed, missedOn);
  ASSERT_EQ(DayText(deck.Find("1-3")->dueDay), "2027-01-03");

  struct Moment {
    const char* where;
    int64_t utcMs;
    int32_t offset;
    bool due;
  };
  // Hours count from 1 January 00:00 UTC. Midnight on 3 January is hour 48 local, so Istanbul
  // reaches it at 48 - 3 = 45, Tokyo at 39 and New York at 53.
  const Moment moments[] = {
      {"Istanbul, 2 Jan 23:59", kNewYear + (24 + 20) * kHour + 59 * 60000, kIstanbul, false},
      {"Istanbul, 3 Jan 00:00", kNewYear + (24 + 21) * kHour, kIstanbul, true},
      {"New York, 2 Jan 20:00", kNewYear + (24 + 25) * kHour, kNewYork, false},
      {"New York, 3 Jan 00:00", kNewYear + (48 + 5) * kHour, kNewYork, true},
      {"Tokyo, 3 Jan 00:00", kNewYear + (48 - 9) * kHour, kTokyo, true},
      {"Tokyo, 2 Jan 23:00", kNewYear + (48 - 10) * kHour, kTokyo, false},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.where);
    const int32_t today = DayNumber({m.utcMs, m.offset});
    EXPECT_EQ(deck.Due(today).size(), m.due ? 1u : 0u);
    EXPECT_EQ(deck.Counts(today).today, m.due ? 1 : 0);
    // The rows fall on 2 or 3 January local time, so a card not yet due today is due tomorrow.
    EXPECT_EQ(deck.Counts(today).tomorrow, m.due ? 0 : 1);
  }
}

}  // namespace
}  // namespace hf::learning
