/*
 * Pins down how a screenshot's file name is built from a prefix and a moment, and what the PNG
 * writer returns: an empty string on success, otherwise a text with the system's reason and the
 * path.
 */
#include "platform/render/Screenshot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fm {
namespace {

// A moment given in local time, so the expected names hold in any time zone.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int min,
                                                int sec, int ms) {
  std::tm tm{};
  // The tm struct counts years from 1900 and months from 0, so December 2026 is stored as 126 and
  // 11.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  // A negative value lets mktime work out daylight saving; a fixed 0 could shift the June row by
  // an hour in some zones.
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

// On Linux /dev/full opens normally and fails on writing, so its row passes only if write errors
// are noticed too.
TEST(WritePng, ReportsAFullDiskAndCreatesNoFolder) {
  const std::vector<uint8_t> rgb(4 * 3 * 3, 200);
  // The process id keeps runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("fm-png-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::filesystem::path file;
    const char* reason;  // nullptr: written
  } cases[] = {
      {"/dev/full", "No space left on device"},
      {dir / "missing" / "shot.png", "No such file or directory"},
      {dir / "shot.png", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string err = WritePng(c.file, 4, 3, rgb);
    if (c.reason) {
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
      EXPECT_NE(err.find(c.file.string()), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
      std::ifstream in(c.file, std::ios::binary);
      char head[8] = {};
      in.read(head, 8);
      EXPECT_EQ(std::string(head, 8), "\x89PNG\r\n\x1a\n");
    }
  }
  // Must come before the clean-up, which would remove the evidence.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fm
