/*
 * Encodes an RGB image as a PNG in memory, then writes it out through the caller's guard, and
 * builds time-stamped names for such files. The two functions share no state. Failures come back
 * as text rather than exceptions, each step returning early with its own message.
 */
#include "platform/render/Screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

// Static, so another module using stb_image_write can't clash with these symbols.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fm {

std::string WritePng(const std::filesystem::path& file, int width, int height,
                     const std::vector<uint8_t>& rgb, const OutputGuard& guard) {
  // The encoder is given no buffer length, so a mismatch would make it read past the end. A 2 x 2
  // image needs exactly 12 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    return "no image to write";
  int size = 0;
  std::unique_ptr<unsigned char, decltype(&std::free)> png(
      stbi_write_png_to_mem(rgb.data(), width * 3, width, height, 3, &size), &std::free);
  if (!png) return "cannot encode " + file.string();
  // Written here rather than by stb, which does not check its writes: a full disk must show.
  std::string why;
  FILE* f = guard.Open(file, why);
  if (!f) return "cannot write " + file.string() + ": " + why;
  bool ok = std::fwrite(png.get(), 1, static_cast<std::size_t>(size), f) ==
            static_cast<std::size_t>(size);
  // The flush comes before "&& ok" so that it runs even after a short write; buffered bytes may
  // only fail to reach the disk here.
  ok = std::fflush(f) == 0 && ok;
  const int err = errno;
  // Closed whatever happened before, so a failed write doesn't leak the handle.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return "cannot write " + file.string() + ": " + std::strerror(err ? err : errno);
  return "";
}

std::string ScreenshotName(const std::string& prefix, std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  // Only the part within the second: 5007 ms gives 7, printed as 007.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[64];  // room for any int the format could be given
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d-%03d.png", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms.count()));
  return (prefix.empty() ? std::string("screenshot") : prefix) + stamp;
}

}  // namespace fm
