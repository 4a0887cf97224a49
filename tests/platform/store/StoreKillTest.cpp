// Kills a writing process at random moments and checks that everything it reported as
// written is in the file afterwards, that a batch is there whole or not at all, and that the
// file is never taken for damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "StoreTestSupport.h"
#include "platform/store/SettingsStore.h"

extern char** environ;

namespace fm {
namespace {

using namespace fm::testing_store;

const char* kWriter = FM_TEST_HELPERS_DIR "/store_writer";

struct RunOutput {
  std::string text;
  int status = 0;
};

// Starts the writer on `dir` (in batch mode if `batches`), lets it run for `runFor`, kills it
// and returns what it said.
RunOutput RunAndKill(const fs::path& dir, std::chrono::microseconds runFor, bool batches = false) {
  RunOutput out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::string dirArg = dir.string();
  char batchArg[] = "batch";
  char* argv[] = {const_cast<char*>(kWriter), dirArg.data(), batches ? batchArg : nullptr, nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, kWriter, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start " << kWriter << ": " << std::strerror(rc);
    return out;
  }

  char buf[65536];
  // The run time counts from the first report, so a slow start (a loaded machine, a
  // sanitizer build) still gets killed in the middle of its writes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool started = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;  // the writer ended by itself; the status check reports it
    out.text.append(buf, static_cast<size_t>(n));
    if (!started) {
      started = true;
      deadline = std::chrono::steady_clock::now() + runFor;
    }
  }
  kill(pid, SIGKILL);
  // Lines still in the pipe were reported before the kill, so they count.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.text.append(buf, n);
  close(fds[0]);
  waitpid(pid, &out.status, 0);
  return out;
}

// The check after each kill, reading the file directly so that the next writer meets the
// file exactly as the kill left it (no checkpoint on our close).
void CheckFile(const fs::path& dir, const std::map<std::string, int64_t>& floor) {
  const fs::path file = dir / "settings.db";
  if (!fs::exists(file)) {
    EXPECT_TRUE(floor.empty()) << "values were reported but there is no file";
    return;
  }
  RawDb raw(file, SQLITE_OPEN_READWRITE);
  sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  EXPECT_EQ(raw.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  bool haveTable = false;
  auto rows = raw.Column("SELECT key || ' ' || value FROM settings", &haveTable);
  if (!haveTable) {
    EXPECT_TRUE(floor.empty()) << "values were reported but there is no settings table";
    return;
  }
  std::map<std::string, int64_t> saved;
  for (const std::string& row : rows) {
    std::istringstream in(row);
    std::string key;
    int64_t value = 0;
    in >> key >> value;
    saved[key] = value;
  }
  for (const auto& [key, least] : floor) {
    auto it = saved.find(key);
    ASSERT_NE(it, saved.end()) << key << " was reported as written but is missing";
    EXPECT_GE(it->second, least) << key << " lost a reported write";
  }
}

TEST(StoreKill, ReportedWritesSurviveSigkill) {
  constexpr int kDirs = 5;
  constexpr int kKillsPerDir = 50;  // 250 kills in all
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> runMicros(1000, 40000);

  int reportedTotal = 0;
  for (int d = 0; d < kDirs; ++d) {
    TempDir dir;
    std::map<std::string, int64_t> floor;  // highest value reported per key, over all runs
    for (int k = 0; k < kKillsPerDir; ++k) {
      SCOPED_TRACE("dir " + std::to_string(d) + ", kill " + std::to_string(k));
      RunOutput run = RunAndKill(dir.path(), std::chrono::microseconds(runMicros(rng)));
      ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL)
          << "the writer stopped by itself; said: " << run.text.substr(0, 500);

      std::istringstream lines(run.text);
      for (std::string line; std::getline(lines, line);) {
        if (lines.eof()) break;  // cut off by the kill
        ASSERT_FALSE(line.empty());
        ASSERT_NE(line[0], '!') << "the writer logged an error: " << line;
        std::istringstream in(line);
        std::string key;
        int64_t value = -1;
        ASSERT_TRUE(in >> key >> value) << line;
        floor[key] = std::max(floor[key], value);
        ++reportedTotal;
      }
      CheckFile(dir.path(), floor);
      ASSERT_FALSE(HasFailure());
      ASSERT_TRUE(FilesContaining(dir.path(), "damaged").empty());
    }

    // And the store itself, opened normally, agrees and complains about nothing.
    LogCapture log;
    auto store = OpenSqliteStore(dir.path());
    for (const auto& [key, least] : floor) EXPECT_GE(store->GetInt(key, -1), least) << key;
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(FilesContaining(dir.path(), "damaged").empty());
  }
  // Kills that all land before the first write would prove nothing.
  EXPECT_GT(reportedTotal, kDirs * kKillsPerDir);
}

TEST(StoreKill, ABatchIsInTheFileWholeOrNotAtAll) {
  constexpr int kDirs = 3;
  constexpr int kKillsPerDir = 40;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> runMicros(1000, 40000);

  int rounds = 0;
  for (int d = 0; d < kDirs; ++d) {
    TempDir dir;
    int64_t reported = -1;  // the last round reported as done, over all runs
    for (int k = 0; k < kKillsPerDir; ++k) {
      SCOPED_TRACE("dir " + std::to_string(d) + ", kill " + std::to_string(k));
      RunOutput run = RunAndKill(dir.path(), std::chrono::microseconds(runMicros(rng)), true);
      ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL)
          << "the writer stopped by itself; said: " << run.text.substr(0, 500);
      std::istringstream lines(run.text);
      for (std::string line; std::getline(lines, line);) {
        if (lines.eof()) break;  // cut off by the kill
        ASSERT_NE(line.rfind("round ", 0), std::string::npos) << line;
        reported = std::max<int64_t>(reported, std::stoll(line.substr(6)));
        ++rounds;
      }

      const fs::path file = dir.path() / "settings.db";
      if (!fs::exists(file)) {
        ASSERT_EQ(reported, -1) << "rounds were reported but there is no file";
        continue;
      }
      RawDb raw(file, SQLITE_OPEN_READWRITE);
      sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      ASSERT_EQ(raw.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
      bool haveTable = false;
      auto rows = raw.Column("SELECT key || ' ' || value FROM settings ORDER BY key", &haveTable);
      if (!haveTable) rows.clear();
      std::set<std::string> values;
      for (const std::string& row : rows) values.insert(row.substr(row.find(' ') + 1));
      if (rows.empty()) {
        ASSERT_EQ(reported, -1) << "a reported round is missing";
        continue;
      }
      ASSERT_EQ(rows.size(), 4u) << "a batch landed in part";
      ASSERT_EQ(values.size(), 1u)
          << "the keys of one batch hold different rounds: " << rows[0] << ", " << rows[3];
      ASSERT_GE(std::stoll(*values.begin()), reported) << "a reported round was lost";
    }
  }
  EXPECT_GT(rounds, kDirs * kKillsPerDir);
}

}  // namespace
}  // namespace fm
