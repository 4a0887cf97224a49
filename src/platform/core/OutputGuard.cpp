/*
 * Refuses output files that would land on protected ones. The Forbid calls append rules to one
 * list, and the first rule that matches supplies the message. A path is resolved and compared with
 * the rules as a path; a file that exists is then compared by device and inode. Check only answers
 * the question, while Open asks it again and takes the identity from the descriptor it holds,
 * before it truncates anything.
 */
#include "platform/core/OutputGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace fm {

namespace fs = std::filesystem;

namespace {

using FileId = std::pair<unsigned long long, unsigned long long>;  // device, inode

// stat follows links, so a link has its target's identity. A missing file gives nullopt, which
// equals no id.
std::optional<FileId> IdOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// `file` is `dir` or below it (both resolved).
bool Inside(const fs::path& file, const fs::path& dir) {
  // Compares whole components: /a/bc is not inside /a/b, although the strings begin alike.
  auto f = file.begin();
  for (const fs::path& part : dir) {
    if (f == file.end() || *f != part) return false;
    ++f;
  }
  return true;
}

}  // namespace

struct OutputGuard::Rule {
  enum class Kind { File, Names, Folder } kind;
  fs::path path;
  std::function<bool(std::string_view)> match;
  std::string what;
  // Folder: the identities of its files, looked up the first time one is needed.
  std::optional<std::map<FileId, fs::path>> files;

  const std::map<FileId, fs::path>& Files() {
    if (files) return *files;
    // Made before the walk, so a folder that cannot be read leaves an empty map and is not walked
    // again.
    files.emplace();
    std::error_code ec;
    fs::recursive_directory_iterator it(Resolve(path),
                                        fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      struct stat st {};
      if (::stat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        files->emplace(FileId{st.st_dev, st.st_ino}, it->path());
    }
    return *files;
  }
};

void OutputGuard::ForbidFile(const fs::path& file, std::string what) {
  rules_.push_back(std::make_shared<Rule>(Rule{Rule::Kind::File, file, {}, std::move(what), {}}));
}

void OutputGuard::ForbidNames(const fs::path& dir, std::function<bool(std::string_view)> match,
                              std::string what) {
  rules_.push_back(
      std::make_shared<Rule>(Rule{Rule::Kind::Names, dir, std::move(match), std::move(what), {}}));
}

void OutputGuard::ForbidFolder(const fs::path& dir, std::string what) {
  rules_.push_back(std::make_shared<Rule>(Rule{Rule::Kind::Folder, dir, {}, std::move(what), {}}));
}

// Follows links one component at a time, so parts that do not exist are kept as they are. With
// /a/l linking to ../b, /a/l/x leaves .., b, x to read from /a and ends as /b/x.
fs::path OutputGuard::Resolve(const fs::path& p) {
  constexpr int kMaxLinks = 40;  // as the kernel follows
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (ec) absolute = p;
  const fs::path rest = absolute.relative_path();
  std::deque<fs::path> unread(rest.begin(), rest.end());
  fs::path reached = absolute.root_path();
  int links = 0;
  while (!unread.empty()) {
    fs::path part = std::move(unread.front());
    unread.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Links before the ".." are already followed, so this is the parent of the real directory.
      // The root's parent is the root.
      reached = reached.parent_path();
      continue;
    }
    fs::path next = reached / part;
    // Past the limit a link is kept as a plain name, so a loop of links still ends.
    if (links < kMaxLinks && fs::is_symlink(fs::symlink_status(next, ec))) {
      fs::path target = fs::read_symlink(next, ec);
      if (!ec) {
        ++links;
        if (target.is_absolute()) reached = target.root_path();
        const fs::path tail = target.relative_path();
        // The target's parts go ahead of what was left to read; a relative target continues from
        // the directory holding the link.
        unread.insert(unread.begin(), tail.begin(), tail.end());
        continue;
      }
    }
    reached = std::move(next);
  }
  return reached;
}

std::string OutputGuard::PathRefused(const fs::path& resolved) const {
  for (const auto& rule : rules_) {
    switch (rule->kind) {
      case Rule::Kind::File:
        if (resolved == Resolve(rule->path)) return "is " + rule->what;
        break;
      case Rule::Kind::Names:
        // Only direct children of the folder count, not files deeper down.
        if (resolved.parent_path() == Resolve(rule->path) &&
            rule->match(resolved.filename().string()))
          return "is " + rule->what + " " + resolved.string();
        break;
      case Rule::Kind::Folder:
        if (Inside(resolved, Resolve(rule->path))) return "is inside " + rule->what;
        break;
    }
  }
  return "";
}

std::string OutputGuard::IdentityRefused(unsigned long long dev, unsigned long long ino) const {
  const FileId id{dev, ino};
  for (const auto& rule : rules_) {
    switch (rule->kind) {
      case Rule::Kind::File:
        if (IdOf(rule->path) == id) return "is the same file as " + rule->what;
        break;
      case Rule::Kind::Names: {
        std::error_code ec;
        for (fs::directory_iterator it(Resolve(rule->path), ec), end; !ec && it != end;
             it.increment(ec))
          if (rule->match(it->path().filename().string()) && IdOf(it->path()) == id)
            return "is the same file as " + rule->what + " " + it->path().string();
        break;
      }
      case Rule::Kind::Folder: {
        // The rule is held by shared_ptr, so this const method can still fill its list of files.
        const auto& files = rule->Files();
        if (auto it = files.find(id); it != files.end())
          return "is the same file as " + it->second.string() + ", inside " + rule->what;
        break;
      }
    }
  }
  return "";
}

std::string OutputGuard::Check(const fs::path& out) const {
  if (std::string why = PathRefused(Resolve(out)); !why.empty()) return why;
  struct stat st {};
  if (::stat(out.c_str(), &st) == 0) return IdentityRefused(st.st_dev, st.st_ino);
  return "";
}

FILE* OutputGuard::Open(const fs::path& out, std::string& error) const {
  // Everything that fails closes what it opened and says why.
  int fd = -1;
  auto fail = [&](std::string why) -> FILE* {
    // Saved first, because close may change errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    error = why.empty() ? std::string("cannot open: ") + std::strerror(err) : why;
    return nullptr;
  };
  // A file that appears between the two opens below is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const fs::path resolved = Resolve(out);
    if (std::string why = PathRefused(resolved); !why.empty()) return fail("refused: it " + why);
    // Neither O_CREAT nor O_TRUNC: a protected file reached here must stay unchanged until its
    // identity has been checked.
    fd = ::open(out.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // Nothing there, or a dangling link: create the file it resolves to, and only that.
      fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0666);
      // Someone else created it in between, so the next attempt opens it as an existing file.
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) return fail("");
    struct stat st {};
    // Asks about the open file itself, so changing what the path names no longer matters.
    if (::fstat(fd, &st) != 0) return fail("");
    if (std::string why = IdentityRefused(st.st_dev, st.st_ino); !why.empty())
      return fail("refused: it " + why);
    // Only regular files have contents to cut; a terminal or a pipe is written as it is.
    if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return fail("");
    FILE* f = ::fdopen(fd, "w");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards the FILE owns it.
    if (!f) return fail("");
    return f;
  }
  errno = EEXIST;
  return fail("");
}

}  // namespace fm
