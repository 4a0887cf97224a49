#pragma once
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/store/SettingsStore.h"

namespace fm::store {

struct SqliteOptions {
  const char* vfs = nullptr;  // null: SQLite's default; tests pass a fault-injecting one
  int busyTimeoutMs = 2000;
};

// Opens `file` (creating its folder) with one key -> int32 table per name; the returned stores
// share the file and come in the order of `tables`. A file that is not a valid store is moved
// aside and replaced by a fresh one; when no file can be used at all, the stores live in memory.
// Table names are plain identifiers (letters, digits, '_').
std::vector<std::unique_ptr<SettingsStore>> OpenSqliteTables(
    const std::filesystem::path& file, std::span<const std::string_view> tables,
    const SqliteOptions& options = {});

// Renames `file` and its -wal/-shm companions by appending ".damaged-<stamp>", or
// ".damaged-<stamp>-N" when that name is taken. Returns the main file's new path.
std::filesystem::path MoveAsideDamaged(const std::filesystem::path& file, std::string_view stamp,
                                       std::error_code& ec);

}  // namespace fm::store
