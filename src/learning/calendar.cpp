/*
 * Turns a UTC moment into a whole local day and a day into text. LocalNow attaches the system's
 * offset to the moment, DayNumber adds that offset and counts days.
 */
#include "learning/calendar.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace hf::learning {

int32_t DayNumber(const LocalMoment& m) {
  constexpr int64_t kDayMs = 86400000;
  const int64_t local = m.utcMs + static_cast<int64_t>(m.utcOffsetSeconds) * 1000;
  // Floor division, so moments before 1970 fall on the right day too.
  int64_t day = local / kDayMs;
  // Integer division rounds toward zero: local = -1 ms gives day 0 with a negative remainder,
  // corrected here to -1, 1969-12-31.
  if (local % kDayMs < 0) --day;
  return static_cast<int32_t>(day);
}

int32_t LocalUtcOffsetSeconds(int64_t utcMs) {
  std::time_t t = static_cast<std::time_t>(utcMs / 1000);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

LocalMoment LocalNow(int64_t utcMs) { return {utcMs, LocalUtcOffsetSeconds(utcMs)}; }

std::string DayText(int32_t day) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{day}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace hf::learning
