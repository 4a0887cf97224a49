// Child process for the store kill test: opens the store in argv[1] and writes keys k0..k15
// with an ever-increasing counter, reporting "key value" on stdout after each SetInt returns.
// Logged errors are reported as "! text" lines so the test can fail on them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_writer DATA_DIR\n");
    return 2;
  }
  fm::Log::AddSink([](fm::LogLevel level, std::string_view text) {
    if (level == fm::LogLevel::Error) WriteAll("! " + std::string(text) + "\n");
  });
  auto store = fm::OpenSqliteStore(argv[1]);

  // Continue above earlier runs, so every value ever reported stays a lower bound.
  int32_t next = 0;
  for (int k = 0; k < 16; ++k) {
    next = std::max(next, store->GetInt("k" + std::to_string(k), -1) + 1);
  }
  for (int32_t i = next; i < std::numeric_limits<int32_t>::max(); ++i) {
    std::string key = "k" + std::to_string(i % 16);
    store->SetInt(key, i);
    if (!WriteAll(key + " " + std::to_string(i) + "\n")) return 1;
  }
  return 0;
}
