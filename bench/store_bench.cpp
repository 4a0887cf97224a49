// SetInt throughput: the SQLite store commits durably on every call, the memory store is the
// floor to compare against. The SQLite file goes to $TMPDIR (or /tmp): point TMPDIR at the
// disk you care about, since a tmpfs makes fsync free.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

std::string Key(int64_t i) {
  return "key" + std::to_string(i % 16);
}

void BM_SqliteSetInt(benchmark::State& state) {
  std::string dir = (fs::temp_directory_path() / "fm-store-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  {
    auto store = fm::OpenSqliteStore(dir);
    int64_t i = 0;
    for (auto _ : state) {
      store->SetInt(Key(i), static_cast<int32_t>(i));
      ++i;
    }
    state.SetItemsProcessed(i);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SqliteSetInt)->UseRealTime();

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
