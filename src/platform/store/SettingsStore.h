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

// Integers by string key. GetInt never writes; SetInt is durable when it returns, except
// inside a Batch.
class SettingsStore {
 public:
  // While one lives, this store's writes are read back at once but saved together, in one
  // commit, when the outermost Batch of the store ends (nested ones join it): a crash in
  // between keeps none of them. A commit that fails is handled as a failed SetInt is. A Batch
  // must end before its store goes.
  //
  //   { SettingsStore::Batch batch(store); store.SetInt("a", 1); store.SetInt("b", 2); }
  class Batch {
   public:
    explicit Batch(SettingsStore& store) : store_(store) { store_.BeginBatch(); }
    ~Batch() { store_.EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SettingsStore& store_;
  };

  virtual ~SettingsStore() = default;
  virtual int32_t GetInt(std::string_view key, int32_t defaultValue) const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  // Every key with its value, in key order (what a recorded session starts from).
  virtual std::vector<std::pair<std::string, int32_t>> Entries() const = 0;
  // The two ends of a Batch, which pairs them; a store that wraps another passes them on.
  virtual void BeginBatch() = 0;
  virtual void EndBatch() = 0;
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
