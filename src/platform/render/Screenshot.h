#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fm {

// Writes rows top first, 3 bytes a pixel, creating missing folders. Empty on success,
// otherwise what went wrong.
std::string WritePng(const std::filesystem::path& file, int width, int height,
                     const std::vector<uint8_t>& rgb);

}  // namespace fm
