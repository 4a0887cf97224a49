/*
 * Provides the in-memory settings store, opens the SQLite-backed ones and works out where their
 * file lives. Both kinds share one interface, so callers need not know whether their values
 * outlast the run.
 */
#include "platform/store/SettingsStore.h"

#include <cstdlib>
#include <map>

#include "platform/store/SqliteKv.h"

namespace fm {

namespace {

class MemoryStore final : public SettingsStore {
 public:
  int32_t GetInt(std::string_view key, int32_t defaultValue) const override {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
  }
  void SetInt(std::string_view key, int32_t value) override {
    values_.insert_or_assign(std::string(key), value);
  }
  bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }
  std::vector<std::pair<std::string, int32_t>> Entries() const override {
    return {values_.begin(), values_.end()};
  }
  // Nothing to commit: every write is whole the moment it is made.
  void BeginBatch() override {}
  void EndBatch() override {}

 private:
  // The transparent comparison lets find take a string_view without building a string; the ordered
  // map gives Entries its key order.
  std::map<std::string, int32_t, std::less<>> values_;
};

}  // namespace

std::unique_ptr<SettingsStore> MakeMemoryStore() {
  return std::make_unique<MemoryStore>();
}

std::unique_ptr<SettingsStore> OpenSqliteStore(const std::filesystem::path& dataDir) {
  // Element 0 is the application's table, because OpenSqliteStores puts it first.
  return std::move(OpenSqliteStores(dataDir, {})[0]);
}

std::vector<std::unique_ptr<SettingsStore>> OpenSqliteStores(
    const std::filesystem::path& dataDir, std::span<const std::string_view> tables) {
  // The application's table must stay in front: callers find the stores by position, with the
  // extra tables following in the order given.
  std::vector<std::string_view> all = {kSettingsTable};
  all.insert(all.end(), tables.begin(), tables.end());
  return store::OpenSqliteTables(SettingsFile(dataDir), all);
}

std::filesystem::path SettingsFile(const std::filesystem::path& dataDir) {
  return dataDir / "settings.db";
}

std::filesystem::path DefaultDataDir(std::string_view appName) {
  // Relative XDG paths are invalid by the XDG rules and are ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / appName;
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset. The last fallback depends on the working directory: "game"
  // becomes ./game-data.
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / appName;
  return std::filesystem::path(".") / (std::string(appName) + "-data");
}

}  // namespace fm
