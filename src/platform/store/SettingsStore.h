#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fm {

// Integers by string key. GetInt never writes; SetInt is durable when it returns.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual int32_t GetInt(std::string_view key, int32_t defaultValue) const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  // Every key with its value, in key order (what a recorded session starts from).
  virtual std::vector<std::pair<std::string, int32_t>> Entries() const = 0;
};

// For tests and for runs without a data dir.
std::unique_ptr<SettingsStore> MakeMemoryStore();

// The table of the application's keys in the settings file.
inline constexpr std::string_view kSettingsTable = "settings";

// The settings file of a data dir: dataDir/settings.db (SQLite adds -wal and -shm beside it).
std::filesystem::path SettingsFile(const std::filesystem::path& dataDir);

// Opens (or creates) settings.db in dataDir. A file that is not a valid store is moved aside
// (settings.db.damaged-YYYYMMDD-HHMMSS), an error is logged and a fresh store is used.
std::unique_ptr<SettingsStore> OpenSqliteStore(const std::filesystem::path& dataDir);
// As OpenSqliteStore, opening the file once for the application's keys (first) and for one
// table of its own per name in `tables` (services that keep keys apart from the game's).
std::vector<std::unique_ptr<SettingsStore>> OpenSqliteStores(
    const std::filesystem::path& dataDir, std::span<const std::string_view> tables);

// The application's data dir when none is given: $XDG_DATA_HOME/<appName>, else
// ~/.local/share/<appName>, else ./<appName>-data.
std::filesystem::path DefaultDataDir(std::string_view appName);

}  // namespace fm
