// SetInt throughput: the SQLite store commits durably on every call. Its baseline is the same
// write done straight through sqlite3 with the store's settings (WAL, synchronous=FULL, the
// same table and upsert, one commit a write), in turns with the store's, so both see the
// same disk. The files go to $TMPDIR (or /tmp): point TMPDIR at the disk you care about,
// since a tmpfs makes fsync free. The memory store's SetInt is there for scale.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchParts.h"
#include "platform/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;
using fm::bench::Clock;
using fm::bench::Percentile;
using fm::bench::Seconds;

constexpr double kGoal = 1.10;

std::string Key(int64_t i) {
  return "key" + std::to_string(i % 16);
}

// A fresh folder under the temp dir, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() : path_((fs::temp_directory_path() / "fm-store-bench-XXXXXX").string()) {
    if (!mkdtemp(path_.data())) path_.clear();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool Ok() const { return !path_.empty(); }
  fs::path Path() const { return path_; }

 private:
  std::string path_;
};

// One table written by hand as the store writes it.
class BareSqlite {
 public:
  explicit BareSqlite(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      return;
    ok_ =
        Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL") &&
        Exec("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)") &&
        sqlite3_prepare_v3(db_,
                           "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &put_, nullptr) == SQLITE_OK;
  }
  ~BareSqlite() {
    sqlite3_finalize(put_);
    sqlite3_close_v2(db_);
  }
  bool Ok() const { return ok_; }

  bool Set(const std::string& key, int32_t value) {
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(put_, 2, value);
    int rc = sqlite3_step(put_);
    sqlite3_reset(put_);
    return rc == SQLITE_DONE;
  }
  int32_t Get(const char* key) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE key = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    int32_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
  }

 private:
  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  bool ok_ = false;
};

// The store's SetInt against the bare write, one of each per iteration, the order turned
// round every time; a fixed count, so the pairs are taken once. Manual time: the store's writes.
void BM_SqliteSetInt(benchmark::State& state) {
  TempDir dir;
  if (!dir.Ok()) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  std::vector<double> ours, bare, ratios;
  {
    auto store = fm::OpenSqliteStore(dir.Path() / "store");
    BareSqlite direct(dir.Path() / "bare.db");
    if (!direct.Ok()) {
      state.SkipWithError("cannot open the bare SQLite file");
      return;
    }
    int64_t i = 0;
    bool failed = false;
    for (auto _ : state) {
      std::string key = Key(i);
      const auto value = static_cast<int32_t>(i);
      double a = 0, b = 0;
      auto timeStore = [&] {
        auto t0 = Clock::now();
        store->SetInt(key, value);
        a = Seconds(Clock::now() - t0);
      };
      auto timeBare = [&] {
        auto t0 = Clock::now();
        failed |= !direct.Set(key, value);
        b = Seconds(Clock::now() - t0);
      };
      if (i % 2 == 0) {
        timeStore();
        timeBare();
      } else {
        timeBare();
        timeStore();
      }
      ours.push_back(a);
      bare.push_back(b);
      ratios.push_back(a / b);
      state.SetIterationTime(a);
      ++i;
    }
    // Both hold what was written, or the comparison is void.
    const std::string last = Key(i - 1);
    if (failed || store->GetInt(last, -1) != static_cast<int32_t>(i - 1) ||
        direct.Get(last.c_str()) != static_cast<int32_t>(i - 1)) {
      state.SkipWithError("a write did not land");
      return;
    }
    state.SetItemsProcessed(i);
  }
  double sumOurs = 0, sumBare = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) sumOurs += ours[k], sumBare += bare[k];
  const double ratio = Percentile(ratios, 0.5);
  state.counters["store_us"] = 1e6 * Percentile(ours, 0.5);
  state.counters["bare_us"] = 1e6 * Percentile(bare, 0.5);
  state.counters["store_p90_us"] = 1e6 * Percentile(ours, 0.9);
  state.counters["bare_p90_us"] = 1e6 * Percentile(bare, 0.9);
  state.counters["vs_bare"] = ratio;
  state.counters["sum_vs_bare"] = sumOurs / sumBare;
  std::printf(
      "\n%zu durable writes each, in turns: store %.1f us, bare sqlite3 %.1f us (medians)\n"
      "  store / bare = %.2f, median of the pairs (all writes: %.2f; goal <= %.2f: %s)\n",
      ours.size(), 1e6 * Percentile(ours, 0.5), 1e6 * Percentile(bare, 0.5), ratio,
      sumOurs / sumBare, kGoal, ratio <= kGoal ? "met" : "NOT met");
}
BENCHMARK(BM_SqliteSetInt)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MemorySetInt(benchmark::State& state) {
  auto store = fm::MakeMemoryStore();
  int64_t i = 0;
  for (auto _ : state) {
    store->SetInt(Key(i), static_cast<int32_t>(i));
    ++i;
  }
  state.SetItemsProcessed(i);
}
BENCHMARK(BM_MemorySetInt);

}  // namespace

BENCHMARK_MAIN();
