#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/OutputGuard.h"

namespace fm {

// Writes rows top first, 3 bytes a pixel, into an existing folder (none is created), opened
// through `guard`. Empty on success, otherwise what went wrong, with the system's reason.
std::string WritePng(const std::filesystem::path& file, int width, int height,
                     const std::vector<uint8_t>& rgb, const OutputGuard& guard = OutputGuard());

// "<prefix>-20261223-231504-007.png" for that moment in local time, to the millisecond. An
// empty prefix is "screenshot".
std::string ScreenshotName(const std::string& prefix, std::chrono::system_clock::time_point when);

}  // namespace fm
