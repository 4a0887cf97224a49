#include "platform/render/Screenshot.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace fm {
namespace {

// A moment given in local time, so the expected names hold in any time zone.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int min,
                                                int sec, int ms) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

TEST(ScreenshotName, PrefixThenZeroPaddedLocalDateTimeAndMilliseconds) {
  struct Case {
    std::string prefix;
    std::chrono::system_clock::time_point when;
    std::string expected;
  } cases[] = {
      {"game", LocalTime(2026, 12, 23, 23, 15, 4, 7), "game-20261223-231504-007.png"},
      {"screenshot", LocalTime(2027, 1, 2, 3, 4, 5, 999), "screenshot-20270102-030405-999.png"},
      {"", LocalTime(2026, 6, 30, 0, 0, 0, 0), "screenshot-20260630-000000-000.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenshotName(c.prefix, c.when), c.expected);
}

}  // namespace
}  // namespace fm
