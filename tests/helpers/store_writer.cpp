// Child process for the store kill tests: opens the store in argv[1] and writes keys k0..k15
// with an ever-increasing counter, reporting "key value" on stdout after each SetInt returns.
// With "batch" as argv[2] it writes k0..k3 to the same counter in one batch per round and
// reports "round value" after each batch ends.
// Logged errors are reported as "! text" lines so the test can fail on them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/log/Log.h"
#include "platform/store/SettingsStore.h"

namespace {

bool WriteAll(const std::string& text) {
  // write(2), not stdio: a line counts as reported only once the kernel has it.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool batches = argc == 3 && std::strcmp(argv[2], "batch") == 0;
  if (argc != 2 && !batches) {
    std::fprintf(stderr, "usage: store_writer DATA_DIR [batch]\n");
    return 2;
  }
  fm::Log::AddSink([](fm::LogLevel level, std::string_view text) {
    if (level == fm::LogLevel::Error) WriteAll("! " + std::string(text) + "\n");
  });
  auto store = fm::OpenSqliteStore(argv[1]);
  const int keys = batches ? 4 : 16;

  // Continue above earlier runs, so every value ever reported stays a lower bound.
  int32_t next = 0;
  for (int k = 0; k < keys; ++k) {
    next = std::max(next, store->GetInt("k" + std::to_string(k), -1) + 1);
  }
  for (int32_t i = next; i < std::numeric_limits<int32_t>::max(); ++i) {
    if (batches) {
      {
        fm::SettingsStore::Batch batch(*store);
        for (int k = 0; k < keys; ++k) store->SetInt("k" + std::to_string(k), i);
      }
      if (!WriteAll("round " + std::to_string(i) + "\n")) return 1;
      continue;
    }
    std::string key = "k" + std::to_string(i % keys);
    store->SetInt(key, i);
    if (!WriteAll(key + " " + std::to_string(i) + "\n")) return 1;
  }
  return 0;
}
