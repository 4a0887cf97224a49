/*
 * Checks the integer key-value store, first as one contract that the memory and the SQLite
 * versions must both meet, then for what only the file version does, and last for how the data
 * folder is chosen from the environment. The contract tests write through the store, read back,
 * then close and reopen it and read again. Where the stored rows themselves matter, the store is
 * closed and the file is read directly by SQL. Captured log errors must stay empty in most tests,
 * so a failure that was logged but survived is caught too.
 */
#include "platform/store/SettingsStore.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstdint>
#include <limits>
#include <optional>

#include "StoreTestSupport.h"
#include "platform/store/SqliteKv.h"

namespace fm {
namespace {

using namespace fm::testing_store;

// The ends of the range, where a store that narrows, changes sign or reserves a value as "missing"
// would give itself away.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

enum class Kind { Memory, Sqlite };
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the number
// when a test fails.
void PrintTo(Kind k, std::ostream* os) {
  *os << (k == Kind::Sqlite ? "Sqlite" : "Memory");
}

// The same contract for both stores; "reopen" is a no-op for memory.
class SettingsStoreContract : public ::testing::TestWithParam<Kind> {
 protected:
  // For memory each call gives a new, empty store. A test that expects its values to survive must
  // go through Reopen.
  std::unique_ptr<SettingsStore> Open() {
    return GetParam() == Kind::Sqlite ? OpenSqliteStore(dir_.path()) : MakeMemoryStore();
  }
  void Reopen(std::unique_ptr<SettingsStore>& store) {
    if (GetParam() != Kind::Sqlite) return;
    // The old store is closed before the new one opens. Assigning directly would have both open at
    // once, and the test would no longer show that closing kept the values.
    store.reset();
    store = Open();
  }
  bool Sqlite() const { return GetParam() == Kind::Sqlite; }
  fs::path File() const { return dir_.path() / "settings.db"; }

  TempDir dir_;
  LogCapture log_;
};

TEST_P(SettingsStoreContract, MissingKeyGivesDefaultAndIsNotCreated) {
  auto store = Open();
  store->SetInt("present", 5);
  // Each fallback must come back unchanged, the extremes included, so none of them can double as a
  // marker for a missing key.
  for (int32_t fallback : {0, -1, 42, kMin, kMax}) {
    EXPECT_EQ(store->GetInt("absent", fallback), fallback);
  }
  EXPECT_FALSE(store->HasKey("absent"));
  EXPECT_TRUE(store->HasKey("present"));
  Reopen(store);
  EXPECT_FALSE(store->HasKey("absent"));
  EXPECT_EQ(store->GetInt("absent", 9), 9);
  if (Sqlite()) {
    // Closed first, so that the file is read after the store has finished with it. The single row
    // shows that asking for "absent" did not insert it.
    store.reset();
    RawDb raw(File());
    EXPECT_EQ(raw.Column("SELECT key FROM settings"), std::vector<std::string>{"present"});
  }
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_P(SettingsStoreContract, ValuesRoundTripAndSurviveReopen) {
  struct Case {
    std::string key;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"zero", 0},
      {"one", 1},
      {"minus_one", -1},
      {"min", kMin},
      {"max", kMax},
      {"min_plus_one", kMin + 1},
      {"max_minus_one", kMax - 1},
      {"negative", -123456789},
      {"", 17},
      {"with space and 'quote\"", 18},
      {"\xc3\xbcml\xc3\xa4ut", 19},
      {std::string(1000, 'x'), 20},
      {"Volume", 21},
      {"volume", 22},  // keys are case-sensitive
  };
  auto store = Open();
  // All keys are written before any is read. If two of them were taken for the same key, such as
  // "Volume" and "volume", the later value would replace the earlier and the check would fail.
  for (const Case& c : cases) store->SetInt(c.key, c.value);
  // The first pass reads from the store that did the writing, the second from the reopened one.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE("key '" + c.key.substr(0, 20) + "', pass " + std::to_string(pass));
      EXPECT_TRUE(store->HasKey(c.key));
      // The fallback always differs from the expected value, 1 for a stored 0 and 0 for the rest,
      // so a lookup that misses cannot pass by luck.
      EXPECT_EQ(store->GetInt(c.key, c.value == 0 ? 1 : 0), c.value);
    }
    Reopen(store);
  }
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_P(SettingsStoreContract, LastWriteWinsAcrossReopen) {
  auto store = Open();
  store->SetInt("k", 1);
  store->SetInt("k", kMin);
  EXPECT_EQ(store->GetInt("k", 0), kMin);
  Reopen(store);
  EXPECT_EQ(store->GetInt("k", 0), kMin);
  store->SetInt("k", kMax);
  Reopen(store);
  EXPECT_EQ(store->GetInt("k", 0), kMax);
  if (Sqlite()) {
    store.reset();
    RawDb raw(File());
    // Three writes to the same key leave one row: a write replaces the row instead of adding
    // another.
    EXPECT_EQ(raw.Column("SELECT count(*) FROM settings"), std::vector<std::string>{"1"});
  }
}

TEST_P(SettingsStoreContract, EntriesListEveryKeyOnceInKeyOrder) {
  using Entries = std::vector<std::pair<std::string, int32_t>>;
  auto store = Open();
  EXPECT_EQ(store->Entries(), Entries{});
  store->SetInt("b", 2);
  store->SetInt("a", kMin);
  store->SetInt("c", kMax);
  store->SetInt("a", 1);
  // Written as b, a, c and then a again, but listed by key, with the second value of "a" and no
  // duplicate.
  EXPECT_EQ(store->Entries(), (Entries{{"a", 1}, {"b", 2}, {"c", kMax}}));
  Reopen(store);
  EXPECT_EQ(store->Entries(), (Entries{{"a", 1}, {"b", 2}, {"c", kMax}}));
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_P(SettingsStoreContract, ABatchsWritesAreReadInsideItAndNestedScopesJoinTheOuterOne) {
  using Entries = std::vector<std::pair<std::string, int32_t>>;
  const Entries all = {{"a", 2}, {"b", 3}, {"c", 4}, {"kept", 1}};
  auto store = Open();
  store->SetInt("kept", 1);
  {
    // The surrounding braces matter: the batch refers to the store and has to end before Reopen
    // destroys it.
    SettingsStore::Batch outer(*store);
    store->SetInt("a", 1);
    EXPECT_EQ(store->GetInt("a", 0), 1);
    {
      SettingsStore::Batch inner(*store);
      store->SetInt("a", 2);
      store->SetInt("b", 3);
      EXPECT_EQ(store->GetInt("a", 0), 2);
    }
    store->SetInt("c", 4);
    EXPECT_TRUE(store->HasKey("b"));
    EXPECT_FALSE(store->HasKey("d"));
    EXPECT_EQ(store->GetInt("b", 0), 3);
    // The list joins what the batch has written so far with "kept", which was stored before it
    // began.
    EXPECT_EQ(store->Entries(), all);
  }
  EXPECT_EQ(store->Entries(), all);
  Reopen(store);
  EXPECT_EQ(store->Entries(), all);
  EXPECT_TRUE(log_.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreContract,
                         ::testing::Values(Kind::Memory, Kind::Sqlite), [](const auto& info) {
                           // Becomes the last part of the test's name, so it may hold only
                           // letters, digits and underscores.
                           return info.param == Kind::Sqlite ? "Sqlite" : "Memory";
                         });

TEST(SqliteStore, CreatesMissingDataDirs) {
  TempDir dir;
  LogCapture log;
  const fs::path nested = dir.path() / "a" / "b" / "c";
  // The store is a temporary, closed at the end of the statement. The read below therefore opens
  // the file anew.
  OpenSqliteStore(nested)->SetInt("k", 3);
  EXPECT_TRUE(fs::is_regular_file(nested / "settings.db"));
  EXPECT_EQ(OpenSqliteStore(nested)->GetInt("k", 0), 3);
  EXPECT_TRUE(log.Errors().empty());
}

TEST(SqliteStore, SecondTableInSameFileIsIndependent) {
  TempDir dir;
  LogCapture log;
  const fs::path file = dir.path() / "settings.db";
  constexpr std::string_view kTables[] = {"settings", "progress"};
  {
    // The stores come back in the order of the table names: index 0 is "settings", index 1 is
    // "progress". The same key "level" holds 1 in one and 7 in the other.
    auto stores = store::OpenSqliteTables(file, kTables);
    ASSERT_EQ(stores.size(), 2u);
    stores[0]->SetInt("level", 1);
    stores[1]->SetInt("level", 7);
    stores[1]->SetInt("stars", 3);
    EXPECT_EQ(stores[0]->GetInt("level", 0), 1);
    EXPECT_FALSE(stores[0]->HasKey("stars"));
  }
  auto settings = OpenSqliteStore(dir.path());
  EXPECT_EQ(settings->GetInt("level", 0), 1);
  EXPECT_FALSE(settings->HasKey("stars"));
  settings.reset();
  // In between, the file was opened by a store that knows only "settings". The other table must
  // have come through that untouched.
  auto stores = store::OpenSqliteTables(file, kTables);
  EXPECT_EQ(stores[1]->GetInt("level", 0), 7);
  EXPECT_EQ(stores[1]->GetInt("stars", 0), 3);
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(FilesContaining(dir.path(), "damaged").empty());
}

// SQL cannot take a table name as a bound parameter, so it has to become part of the statement
// text. Anything that is not a plain identifier is refused with an exception before that.
TEST(SqliteStore, RejectsTableNamesThatAreNotIdentifiers) {
  TempDir dir;
  for (std::string_view bad : {"", "1abc", "a b", "x\"; DROP TABLE settings; --", "a-b"}) {
    const std::string_view tables[] = {bad};
    EXPECT_THROW(store::OpenSqliteTables(dir.path() / "s.db", tables), std::invalid_argument)
        << bad;
  }
}

// Sets (or unsets) environment variables for one scope.
class ScopedEnv {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // once the variable is changed.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    Apply(name, value);
  }
  ~ScopedEnv() {
    // Undone from the last to the first, so a variable set twice ends at its original value. With
    // XDG_DATA_HOME set and then unset, the first undo brings back the path the test set, the
    // second what was there before.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }

 private:
  static void Apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Only the pointer to the name is kept, so names must outlive the object; string literals do.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A relative XDG_DATA_HOME is passed over, not joined to the working directory: "relative/xdg"
// with HOME at /home/u gives /home/u/.local/share/frontmarch, and without HOME it gives
// ./frontmarch-data.
TEST(SettingsStoreDataDir, FollowsXdgThenHomeThenWorkingDir) {
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/xdg/data", "/home/u", "/xdg/data/frontmarch"},
      {"/xdg/data", std::nullopt, "/xdg/data/frontmarch"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/frontmarch"},
      {"", "/home/u", "/home/u/.local/share/frontmarch"},
      {std::nullopt, "/home/u", "/home/u/.local/share/frontmarch"},
      {std::nullopt, std::nullopt, "./frontmarch-data"},
      {std::nullopt, "", "./frontmarch-data"},
      {"relative/xdg", std::nullopt, "./frontmarch-data"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so every case starts from the real environment and not from the
    // previous case's settings.
    ScopedEnv env;
    env.Set("XDG_DATA_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(DefaultDataDir("frontmarch"), c.expected)
        << "XDG_DATA_HOME=" << c.xdg.value_or("<unset>") << " HOME=" << c.home.value_or("<unset>");
  }
  // The folder is the application's name, whichever root it lands in.
  ScopedEnv env;
  env.Set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(DefaultDataDir("arcade"), "/xdg/data/arcade");
  env.Set("XDG_DATA_HOME", std::nullopt);
  env.Set("HOME", std::nullopt);
  EXPECT_EQ(DefaultDataDir("arcade"), "./arcade-data");
}

}  // namespace
}  // namespace fm
