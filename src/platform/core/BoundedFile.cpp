/*
 * Reads a regular file of bounded size into a string through a POSIX descriptor: open it, check
 * its kind and size on the open descriptor, then read to the end. The size from fstat is only a
 * first guess, since the count of bytes read decides what is kept and whether the limit was
 * passed.
 */
#include "platform/core/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fm {

std::optional<FileReadError> ReadBoundedFile(const std::filesystem::path& path,
                                             std::uintmax_t limit, std::string& text) {
  using Kind = FileReadError::Kind;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileReadError{Kind::CannotOpen, 0, std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileReadError{Kind::CannotRead, 0, std::strerror(errno)};
  if (S_ISDIR(st.st_mode)) return FileReadError{Kind::Folder, 0, {}};
  if (!S_ISREG(st.st_mode)) return FileReadError{Kind::NotRegular, 0, {}};
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size > limit) return FileReadError{Kind::TooLarge, size, {}};
  // One byte more than the reported size lets an unchanged file reach its end-of-file read without
  // a resize: 10 bytes get a buffer of 11.
  text.assign(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) {
      if (have > limit) return FileReadError{Kind::TooLarge, 0, {}};
      text.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(have * 2 + 4096, limit + 1)));
    }
    ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileReadError{Kind::CannotRead, 0, std::strerror(errno)};
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > limit) return FileReadError{Kind::TooLarge, 0, {}};
  text.resize(have);
  return std::nullopt;
}

}  // namespace fm
