#pragma once
// Days of the review calendar. A card falls due on a calendar day of the
// player's own local time, not after a number of hours: a word reviewed late
// in the evening with a one-day interval is due the next morning. A day is a
// whole number, counted from 1970-01-01 of the local calendar.
#include <cstdint>
#include <string>

namespace hf::learning {

// A moment and the offset of the player's local time from UTC at it.
struct LocalMoment {
  int64_t utcMs = 0;          // milliseconds since 1970-01-01 00:00 UTC
  int32_t utcOffsetSeconds = 0;  // +10800 in Istanbul, -18000 in New York in winter
};

// The local calendar day of a moment.
int32_t DayNumber(const LocalMoment& m);
// The device's local offset at `utcMs`, from the system's time-zone rules.
int32_t LocalUtcOffsetSeconds(int64_t utcMs);
LocalMoment LocalNow(int64_t utcMs);
// "2026-12-24" for a day number.
std::string DayText(int32_t day);

}  // namespace hf::learning
