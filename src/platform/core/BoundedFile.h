#pragma once
// Reading a whole file that must be a regular file of bounded size: content files, scripts.
// Opened without blocking, so a FIFO in its place is refused instead of waited on, and read
// no further than one byte past the limit, so a file that grows while read is caught too.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace fm {

struct FileReadError {
  enum class Kind { CannotOpen, Folder, NotRegular, TooLarge, CannotRead };
  Kind What = Kind::CannotOpen;
  std::uintmax_t Size = 0;  // TooLarge: the size found (0 when it grew while read)
  std::string Reason;       // CannotOpen, CannotRead: the system's words
};

// The file's text into `text`, or what was wrong.
std::optional<FileReadError> ReadBoundedFile(const std::filesystem::path& path,
                                             std::uintmax_t limit, std::string& text);

}  // namespace fm
