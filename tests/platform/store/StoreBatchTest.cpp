// A batch of writes: read back at once, committed whole at the end of the outermost scope,
// and gone whole when the process dies before that.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include "StoreTestSupport.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/script/ScriptRunner.h"
#include "platform/script/TraceWriter.h"
#include "platform/store/SettingsStore.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

using namespace fm::testing_store;
class SqliteBatch : public ::testing::Test {
 protected:
  fs::path File() const { return dir_.path() / "settings.db"; }
  // What another connection finds in the file now.
  std::vector<std::string> Saved() {
    RawDb raw(File(), SQLITE_OPEN_READWRITE);
    return raw.Column("SELECT key || '=' || value FROM settings ORDER BY key");
  }
  TempDir dir_;
  LogCapture log_;
};

TEST_F(SqliteBatch, NothingIsSavedUntilTheOutermostScopeEndsAndThenInOneCommit) {
  auto store = OpenSqliteStore(dir_.path());
  // Outside a batch every write is a commit of its own: the count sees each.
  int commits = WalCommits(File());
  store->SetInt("a", 1);
  store->SetInt("b", 1);
  store->SetInt("c", 1);
  EXPECT_EQ(WalCommits(File()) - commits, 3);

  commits = WalCommits(File());
  {
    SettingsStore::Batch outer(*store);
    store->SetInt("a", 2);
    {
      SettingsStore::Batch inner(*store);
      store->SetInt("b", 2);
    }
    EXPECT_EQ(Saved(), (std::vector<std::string>{"a=1", "b=1", "c=1"}))
        << "the inner scope's end commits nothing";
    store->SetInt("c", 2);
    store->SetInt("d", 2);
    EXPECT_EQ(Saved(), (std::vector<std::string>{"a=1", "b=1", "c=1"}));
    EXPECT_EQ(WalCommits(File()), commits);
  }
  EXPECT_EQ(Saved(), (std::vector<std::string>{"a=2", "b=2", "c=2", "d=2"}));
  EXPECT_EQ(WalCommits(File()) - commits, 1);

  // An empty batch commits nothing.
  { SettingsStore::Batch empty(*store); }
  EXPECT_EQ(WalCommits(File()) - commits, 1);
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(SqliteBatch, ReadsInsideStillReadTheFileForKeysTheBatchHasNotWritten) {
  auto store = OpenSqliteStore(dir_.path());
  store->SetInt("mine", 1);
  SettingsStore::Batch batch(*store);
  store->SetInt("mine", 2);
  RawDb other(File(), SQLITE_OPEN_READWRITE);
  other.Exec("INSERT INTO settings(key, value) VALUES('theirs', 7)");
  other.Exec("UPDATE settings SET value = 9 WHERE key = 'mine'");
  EXPECT_EQ(store->GetInt("theirs", 0), 7);
  EXPECT_EQ(store->GetInt("mine", 0), 2);  // the batch's own value over the file's
}

TEST_F(SqliteBatch, ABatchOfOneTableLeavesTheOtherTablesWritesImmediate) {
  static constexpr std::string_view kTables[] = {"publisher"};
  auto stores = OpenSqliteStores(dir_.path(), kTables);
  SettingsStore& game = *stores[0];
  SettingsStore& services = *stores[1];
  {
    SettingsStore::Batch batch(game);
    game.SetInt("level", 2);
    services.SetInt("sessions", 5);
    RawDb raw(File(), SQLITE_OPEN_READWRITE);
    EXPECT_EQ(raw.Column("SELECT value FROM publisher WHERE key = 'sessions'"),
              std::vector<std::string>{"5"});
    EXPECT_EQ(raw.Column("SELECT count(*) FROM settings"), std::vector<std::string>{"0"});
  }
  EXPECT_EQ(Saved(), std::vector<std::string>{"level=2"});
  EXPECT_TRUE(log_.Errors().empty());
}

// A child writes `keys` (each to 2, over 1s saved before) in one batch and stops after write
// number `cut`, telling the parent, which kills it there.
struct KillCase {
  const char* name;
  int cut;
  bool nested;  // the writes before the cut in a nested scope that has ended
};
void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreBatchKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(StoreBatchKill, AKillBetweenTheWritesOfABatchKeepsNoneOfThem) {
  const KillCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> keys = {"levels", "FirstStart", "level", "money"};
  {
    auto store = OpenSqliteStore(dir.path());
    for (const std::string& k : keys) store->SetInt(k, 1);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    auto store = OpenSqliteStore(dir.path());
    auto stop = [&] {
      const char byte = 'w';
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      for (;;) pause();
    };
    SettingsStore::Batch batch(*store);
    int written = 0;
    if (c.nested) {
      SettingsStore::Batch inner(*store);
      while (written < c.cut) store->SetInt(keys[written++], 2);
    }
    for (; written < static_cast<int>(keys.size()); ++written) {
      if (written == c.cut) stop();
      store->SetInt(keys[written], 2);
    }
    stop();  // not reached with a cut inside the batch
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child never reached its cut";
  close(ready[0]);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // The file as the kill left it: sound, and every key still at its value before the batch.
  {
    RawDb raw(dir.path() / "settings.db", SQLITE_OPEN_READWRITE);
    sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(raw.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(raw.Column("SELECT count(*) FROM settings WHERE value <> 1"),
              std::vector<std::string>{"0"});
  }
  LogCapture log;
  auto store = OpenSqliteStore(dir.path());
  for (const std::string& k : keys) EXPECT_EQ(store->GetInt(k, -1), 1) << k;
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(FilesContaining(dir.path(), "damaged").empty());
}

const KillCase kKills[] = {
    {"AfterTheFirstWrite", 1, false},
    {"AfterTheSecondWrite", 2, false},
    {"BeforeTheLastWrite", 3, false},
    {"AfterANestedScopeEnded", 2, true},
};
INSTANTIATE_TEST_SUITE_P(Cuts, StoreBatchKill, ::testing::ValuesIn(kKills),
                         [](const auto& info) { return std::string(info.param.name); });

// An engine keeping its store in a fresh folder, its trace recorded.
class EngineStoreBatch : public ::testing::Test {
 protected:
  EngineStoreBatch() { engine.SetTrace(&trace); }
  ~EngineStoreBatch() override { engine.SetTrace(nullptr); }
  int Commits() const { return WalCommits(dir.path() / "settings.db"); }

  TempDir dir;
  LogCapture log;
  Engine engine{EngineOptions{}, OpenSqliteStore(dir.path())};
  TraceWriter trace;
};

// The engine's store, as components reach it: a batch changes no event of the trace, each write
// is traced as it is made, and the batch commits when its scope ends.
TEST_F(EngineStoreBatch, EachWriteIsTracedAsItIsMadeAndTheBatchCommitsAtItsEnd) {
  const int before = Commits();
  {
    Store::Batch batch;
    Store::SetInt("levels", 2);
    EXPECT_EQ(test::CountEvents(trace.Text(), "store", {{"key", "levels"}, {"value", 2}}), 1);
    {
      Store::Batch nested;
      Store::SetInt("level", 2);
      Store::SetInt("level", 3);
    }
    EXPECT_EQ(Store::GetInt("level", 0), 3);
    EXPECT_EQ(Commits(), before);
  }
  EXPECT_EQ(Commits() - before, 1);
  const auto events = test::ParseTrace(trace.Text());
  ASSERT_EQ(events.size(), 3u) << trace.Text();
  const std::pair<const char*, int> expected[] = {{"levels", 2}, {"level", 2}, {"level", 3}};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_TRUE(test::EventMatches(events[i], "store",
                                   {{"key", expected[i].first}, {"value", expected[i].second}}))
        << trace.Text();
  }
  EXPECT_TRUE(log.Errors().empty());
}

// A script's store step sets its keys as one batch.
TEST_F(EngineStoreBatch, AScriptStoreStepIsOneCommit) {
  ScriptedTouchSource touches;
  ScriptRunner runner(engine, touches);
  runner.Load(Content::ParseJson(R"([{"store": {"levels": 5, "level": 5, "money": 9}}])", "s.json"),
              "s.json");
  const int before = Commits();
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(Commits() - before, 1);
  EXPECT_EQ(test::CountEvents(trace.Text(), "store"), 3) << trace.Text();
  EXPECT_EQ(engine.GetStore().GetInt("level", 0), 5);
  EXPECT_TRUE(log.Errors().empty());
}

}  // namespace
}  // namespace fm
