#pragma once
// Where a run's outputs (trace, recording, screenshots) must never write: its inputs and its
// store. An output is compared with them twice: by the path it resolves to with every link
// followed, a dangling link to the file it would create, so files that do not exist yet are
// caught; and by identity (device and inode), so a hard link counts as the file it links to.
// Open applies the same rules to the file it actually opens, so a link made after the check
// does not get through either.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

class OutputGuard {
 public:
  // One file: by path, and by identity when it exists. `what` names it in messages ("the
  // script being run").
  void ForbidFile(const std::filesystem::path& file, std::string what);
  // The names in `dir` that `match` takes, whether they exist yet or not (a database and the
  // files its engine makes beside it). Messages say `what` and the file ("the game's store").
  void ForbidNames(const std::filesystem::path& dir, std::function<bool(std::string_view)> match,
                   std::string what);
  // Every file in a folder and below it, and anything that would be created inside it.
  void ForbidFolder(const std::filesystem::path& dir, std::string what);

  // Empty when `out` may be written, else why not, e.g. "is the game's store /d/settings.db".
  std::string Check(const std::filesystem::path& out) const;

  // Opens `out` for writing from its start, like fopen(out, "w"), once what is opened is known
  // to be allowed: an existing file is opened without truncating, checked by identity, then
  // truncated; a new one is created where the path resolves, never through a link. Null, with
  // the reason in `error`, when refused or when the system fails.
  FILE* Open(const std::filesystem::path& out, std::string& error) const;

  // The absolute path `p` names with every link followed (at most 40), a dangling one to the
  // file it would create; no "." or ".." parts.
  static std::filesystem::path Resolve(const std::filesystem::path& p);

 private:
  struct Rule;
  std::string PathRefused(const std::filesystem::path& resolved) const;
  std::string IdentityRefused(unsigned long long dev, unsigned long long ino) const;

  std::vector<std::shared_ptr<Rule>> rules_;
};

}  // namespace fm
