/*
 * Builds settings files that are corrupt, wrongly shaped or impossible to open, opens a store on
 * them, and checks what happens to the files, the log and the values. Two tables of named cases
 * drive the parameterized tests: each case's function fills a temporary directory, then a shared
 * test body opens it. A damaged file is expected to be renamed with a time stamp and replaced by a
 * working store, while an unusable location is expected to give a store in memory and leave the
 * disk alone. Stores are closed before being reopened, so values checked after a reopen come from
 * the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <ostream>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <random>

#include "StoreTestSupport.h"
#include "platform/store/SettingsStore.h"
#include "platform/store/SqliteKv.h"

namespace fm {
namespace {

using namespace fm::testing_store;

// The fixed seed gives the same bytes on every run, so a failing case can be repeated. The cast
// keeps the low 8 bits of each 32-bit output.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// A real store with enough rows to span several pages.
void MakeRealStore(const fs::path& dir, int rows) {
  auto store = OpenSqliteStore(dir);
  // The 40 padding characters make the rows large: 400 keys of up to 46 characters are about 18 KB
  // of key text alone, more than four pages of 4096 bytes.
  for (int i = 0; i < rows; ++i) store->SetInt("key" + std::to_string(i) + std::string(40, 'p'), i);
  // The damage test later expects this key to be absent, which tells a fresh store from one that
  // salvaged old rows.
  store->SetInt("volume", 99);
}

// A plain SQLite file (rollback journal) built from SQL.
void MakeDbFromSql(const fs::path& file, const std::string& sql) {
  // The connection closes when this function returns, so the store under test never shares the
  // file with it.
  RawDb raw(file);
  raw.Exec(sql);
}

// settings.db.damaged-YYYYMMDD-HHMMSS
bool IsStampedName(const std::string& name) {
  const std::string prefix = "settings.db.damaged-";
  const std::string shape = "dddddddd-dddddd";
  // Checking the length first keeps the indexing below in range. It also rejects a counted name:
  // prefix and shape are 20 + 15 = 35 characters, so a stamp followed by "-2" has 37 and fails.
  if (name.size() != prefix.size() + shape.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = name[prefix.size() + i];
    // A 'd' in the shape accepts any digit and any other character must match itself. Only the
    // form is checked, so 99999999-999999 would pass. The cast matters because isdigit is
    // undefined for negative char values.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i])
      return false;
  }
  return true;
}

struct DamageCase {
  const char* name;
  std::function<void(const fs::path& dir)> make;  // writes dir/settings.db (and maybe more)
};
// Tests name the case, not its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

const DamageCase kDamageCases[] = {
    {"RandomGarbage",
     [](const fs::path& d) { WriteBytes(d / "settings.db", RandomBytes(4096, 1)); }},
    {"GarbageAfterSqliteHeader",
     [](const fs::path& d) {
       // The length of 16 is explicit because the SQLite header string ends in a zero byte, which
       // a plain C string conversion would drop. With the header intact, the damage lies only in
       // what follows.
       WriteBytes(d / "settings.db", std::string("SQLite format 3\0", 16) + RandomBytes(8192, 2));
     }},
    {"NewlineOnly", [](const fs::path& d) { WriteBytes(d / "settings.db", "\n"); }},
    {"ShortTextFile", [](const fs::path& d) { WriteBytes(d / "settings.db", "volume=3\n"); }},
    {"TruncatedRealStore",
     [](const fs::path& d) {
       MakeRealStore(d, 400);
       // The start of the file survives with its header, but pages that the header and the tables
       // refer to are gone.
       fs::resize_file(d / "settings.db", fs::file_size(d / "settings.db") / 2);
     }},
    {"RealStoreWithGarbagePage",
     [](const fs::path& d) {
       MakeRealStore(d, 400);
       std::string bytes = ReadBytes(d / "settings.db");
       const size_t page = 4096;
       // This ASSERT returns only from the lambda, so the test body has to check for a fatal
       // failure itself before going on.
       ASSERT_GT(bytes.size(), 4 * page);
       // SQLite counts pages from 1, so page 2 is bytes 4096 to 8191. Page 1, with the header and
       // schema, stays readable, and looking at the schema alone would not reveal the damage.
       bytes.replace(page, page, RandomBytes(page, 3));  // page 2: the settings table's root
       WriteBytes(d / "settings.db", bytes);
     }},
    {"GarbageWithWalAndShm",
     [](const fs::path& d) {
       WriteBytes(d / "settings.db", RandomBytes(4096, 4));
       WriteBytes(d / "settings.db-wal", RandomBytes(1000, 5));
       WriteBytes(d / "settings.db-shm", RandomBytes(1000, 6));
     }},
    {"WrongColumns",
     [](const fs::path& d) {
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(name TEXT, amount REAL);"
                     "INSERT INTO settings VALUES('volume', 0.5);");
     }},
    {"ValueColumnAllowsNull",
     [](const fs::path& d) {
       // The missing NOT NULL on value is the only difference from the table that the
       // healthy-store test expects to be kept.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER);"
                     "INSERT INTO settings VALUES('volume', 3);");
     }},
    {"KeyIsIntegerRowid",
     [](const fs::path& d) {
       // INTEGER PRIMARY KEY makes key an alias of the rowid, so this table cannot hold text keys
       // at all.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(key INTEGER PRIMARY KEY, value INTEGER NOT NULL);"
                     "INSERT INTO settings VALUES(1, 3);");
     }},
    {"ExtraColumn",
     [](const fs::path& d) {
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL, x);"
                     "INSERT INTO settings VALUES('volume', 3, 0);");
     }},
    {"SettingsIsAView",
     [](const fs::path& d) {
       // Reading through the view gives the right columns and row, but SQLite refuses writes to a
       // view that has no trigger for them.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE t(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                     "INSERT INTO t VALUES('volume', 3);"
                     "CREATE VIEW settings AS SELECT * FROM t;");
     }},
    {"TextValue",
     [](const fs::path& d) {
       // The column's INTEGER affinity converts only text that looks like a number, so 'loud' is
       // stored as text. The schema is right and only the row is wrong.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                     "INSERT INTO settings VALUES('volume', 'loud');");
     }},
    {"ValueBeyond32Bits",
     [](const fs::path& d) {
       // 4294967296 is 2^32. SQLite stores it as a 64-bit integer, but its low 32 bits are all
       // zero, so a narrowing read would silently give 0.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                     "INSERT INTO settings VALUES('volume', 4294967296);");
     }},
    {"IndexNamedSettings",
     [](const fs::path& d) {
       // Tables and indexes share one namespace in SQLite, so a settings table cannot be created
       // while this index exists.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE t(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                     "CREATE INDEX settings ON t(value);");
     }},
    {"UnknownVirtualTable",
     [](const fs::path& d) {
       // CREATE VIRTUAL TABLE would fail for an unknown module, so the row is written straight
       // into the schema table. Its rootpage is 0 because a virtual table has no pages of its own.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE other(x);"
                     "PRAGMA writable_schema=ON;"
                     "INSERT INTO sqlite_schema(type, name, tbl_name, rootpage, sql) VALUES("
                     "'table', 'settings', 'settings', 0,"
                     "'CREATE VIRTUAL TABLE settings USING nosuchmodule(key, value)');");
     }},
    {"MalformedSchema",
     [](const fs::path& d) {
       // The stored statement lacks its closing parenthesis. This connection has already parsed
       // the schema, so the error appears when the next one reads it, and it affects the whole
       // database, not just this table.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE other(x);"
                     "PRAGMA writable_schema=ON;"
                     "UPDATE sqlite_schema SET sql = 'CREATE TABLE other(x' WHERE name = 'other';");
     }},
    {"WrongShapeStillInWal",
     [](const fs::path& d) {
       // As left by a process that died before checkpointing: the table exists only in the WAL.
       RawDb raw(d / "settings.db");
       // Without this, closing the last connection would copy the WAL into the main file and
       // delete it, and the case would lose its point.
       sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
       raw.Exec("PRAGMA journal_mode=WAL;");
       raw.Exec("CREATE TABLE keep(x); INSERT INTO keep VALUES(1);");
       // Moves the keep table into the main file and empties the WAL, so the main file is a valid
       // database by itself and the table created next exists only in the WAL.
       raw.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
       raw.Exec(
           "CREATE TABLE settings(name TEXT, amount REAL);"
           "INSERT INTO settings VALUES('volume', 0.5);");
     }},
    {"NullKey",
     [](const fs::path& d) {
       // SQLite allows NULL in a primary key that is not an INTEGER one unless NOT NULL is given,
       // so this insert succeeds under the expected schema.
       MakeDbFromSql(d / "settings.db",
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                     "INSERT INTO settings VALUES(NULL, 3);");
     }},
};

class StoreDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(StoreDamage, FileIsMovedAsideAndAFreshStoreIsUsed) {
  TempDir dir;
  const fs::path file = dir.path() / "settings.db";
  {
    // Swallows whatever the setup logs. Its scope ends before the next capture starts, so setup
    // messages cannot count towards the single error expected below.
    LogCapture quiet;
    GetParam().make(dir.path());
  }
  ASSERT_FALSE(HasFatalFailure());
  std::map<std::string, std::string> before;  // companion suffix -> bytes
  // The empty suffix stands for the main file. The bytes are read before the store opens, since
  // opening may move or change them.
  for (const char* part : {"", "-wal", "-shm"}) {
    if (fs::exists(file.string() + part)) before[part] = ReadBytes(file.string() + part);
  }

  LogCapture log;
  auto store = OpenSqliteStore(dir.path());

  // Companions are named like settings.db-wal.damaged-..., which does not contain this text, so
  // the count is one even when three files were moved.
  const auto moved = FilesContaining(dir.path(), "settings.db.damaged-");
  ASSERT_EQ(moved.size(), 1u);
  const std::string movedName = moved[0].filename().string();
  EXPECT_TRUE(IsStampedName(movedName)) << movedName;
  // What follows "settings.db" is the shared suffix; the loop expects each companion to carry the
  // same one, so the parts of one database can be matched up.
  const std::string suffix = movedName.substr(std::string("settings.db").size());
  for (const auto& [part, bytes] : before) {
    const fs::path aside = file.string() + part + suffix;
    ASSERT_TRUE(fs::exists(aside)) << aside;
    // The -shm is only an index SQLite may rebuild while looking; the data files must not change.
    if (part != "-shm") {
      // Comparing inside EXPECT_TRUE keeps a failure from printing kilobytes of binary data.
      EXPECT_TRUE(ReadBytes(aside) == bytes) << aside << " differs from the original";
    }
  }

  const auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(moved[0].string()), std::string::npos) << errors[0];

  EXPECT_FALSE(store->HasKey("volume"));
  EXPECT_EQ(store->GetInt("volume", 7), 7);
  store->SetInt("volume", 3);
  store.reset();

  log.Clear();
  store = OpenSqliteStore(dir.path());
  EXPECT_EQ(store->GetInt("volume", 7), 3);
  EXPECT_TRUE(log.Errors().empty());
  // This search also matches moved companions, so the count equals the number of original files
  // only if reopening moved nothing more.
  EXPECT_EQ(FilesContaining(dir.path(), "damaged").size(), before.size());
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, StoreDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings table here is valid and holds a row, yet the file is moved as a whole, so that row
// is expected to be gone too. The returned stores follow the order of kTables.
TEST(StoreDamageSecondTable, WrongShapeInAnyTableMovesTheFileAside) {
  TempDir dir;
  const fs::path file = dir.path() / "settings.db";
  MakeDbFromSql(file,
                "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                "INSERT INTO settings VALUES('volume', 3);"
                "CREATE TABLE progress(level INTEGER);");
  LogCapture log;
  constexpr std::string_view kTables[] = {"settings", "progress"};
  auto stores = store::OpenSqliteTables(file, kTables);
  EXPECT_EQ(FilesContaining(dir.path(), "settings.db.damaged-").size(), 1u);
  EXPECT_EQ(log.Errors().size(), 1u);
  EXPECT_FALSE(stores[0]->HasKey("volume"));
  stores[1]->SetInt("level", 2);
  stores.clear();
  EXPECT_EQ(store::OpenSqliteTables(file, kTables)[1]->GetInt("level", 0), 2);
}

// SQLite treats a zero-length file as an empty database, so no damage is reported, unlike the file
// holding a single newline.
TEST(StoreDamageZeroLength, EmptyFileIsANewStore) {
  TempDir dir;
  WriteBytes(dir.path() / "settings.db", "");
  LogCapture log;
  auto store = OpenSqliteStore(dir.path());
  EXPECT_FALSE(store->HasKey("volume"));
  store->SetInt("volume", 4);
  store.reset();
  EXPECT_EQ(OpenSqliteStore(dir.path())->GetInt("volume", 0), 4);
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(FilesContaining(dir.path(), "damaged").empty());
}

TEST(StoreDamageHealthy, ValidStoreWithOtherTablesIsKept) {
  TempDir dir;
  MakeDbFromSql(dir.path() / "settings.db",
                "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                "INSERT INTO settings VALUES('volume', 3);"
                "CREATE TABLE unrelated(anything);");
  LogCapture log;
  EXPECT_EQ(OpenSqliteStore(dir.path())->GetInt("volume", 0), 3);
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(FilesContaining(dir.path(), "damaged").empty());
}

// When no file can be used, play goes on with settings in memory and nothing is moved.
struct FallbackCase {
  const char* name;
  std::function<fs::path(const fs::path& tmp)> make;  // returns the data dir to open
  // True for cases that rely on permission bits, which root bypasses.
  bool needsNonRoot;
};
// Tests name the case, not its bytes.
void PrintTo(const FallbackCase& c, std::ostream* os) {
  *os << c.name;
}

const FallbackCase kFallbackCases[] = {
    {"DataDirIsAFile",
     [](const fs::path& t) {
       WriteBytes(t / "plain", "x");
       return t / "plain";
     },
     false},
    {"DataDirUnderAFile",
     [](const fs::path& t) {
       WriteBytes(t / "plain", "x");
       return t / "plain" / "sub";
     },
     false},
    {"SettingsFileIsADirectory",
     [](const fs::path& t) {
       fs::create_directories(t / "settings.db" / "inside");
       return t;
     },
     false},
    {"ReadOnlyDataDir",
     [](const fs::path& t) {
       fs::create_directories(t / "ro");
       // Read and execute still allow listing the directory and opening files in it, but not
       // creating or renaming entries.
       fs::permissions(t / "ro", fs::perms::owner_read | fs::perms::owner_exec);
       return t / "ro";
     },
     true},
    {"ReadOnlyDataDirWithDamagedFile",
     [](const fs::path& t) {
       fs::create_directories(t / "ro");
       WriteBytes(t / "ro" / "settings.db", RandomBytes(4096, 7));
       // Write access goes last, because the damaged file has to be created first. Renaming needs
       // write access to the directory, so this file cannot be moved aside.
       fs::permissions(t / "ro", fs::perms::owner_read | fs::perms::owner_exec);
       return t / "ro";
     },
     true},
};

class StoreFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(StoreFallback, UsesMemoryAndLogs) {
  if (GetParam().needsNonRoot && geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  TempDir tmp;
  const fs::path dataDir = GetParam().make(tmp.path());
  std::vector<std::string> before;
  // The listing is taken after the case has built its files and before the store opens, so any
  // difference comes from the store.
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
    before.push_back(e.path().string());
  }

  LogCapture log;
  auto store = OpenSqliteStore(dataDir);
  ASSERT_NE(store, nullptr);
  EXPECT_GE(log.Errors().size(), 1u);
  EXPECT_EQ(store->GetInt("volume", 7), 7);
  store->SetInt("volume", 3);
  EXPECT_EQ(store->GetInt("volume", 7), 3);
  EXPECT_TRUE(store->HasKey("volume"));

  std::vector<std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
    after.push_back(e.path().string());
  }
  // Directory iteration has no fixed order, so both lists are sorted before comparing. They hold
  // paths only, not file contents.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);  // nothing created, nothing moved
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreFallback, ::testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreDamageNaming, CountsUpWhenANameIsTaken) {
  const std::string stamp = "20240102-030405";
  struct Case {
    const char* name;
    std::vector<std::string> taken;    // existing files, relative to the dir
    std::vector<std::string> present;  // files to move
    std::string expectedSuffix;
  };
  // A suffix counts as free only if no file being moved would collide. In the last case just the
  // -wal name is taken, yet all three files are expected to get "-2", so they stay together.
  const std::vector<Case> cases = {
      {"Free", {}, {"settings.db"}, ".damaged-" + stamp},
      {"MainTaken", {"settings.db.damaged-" + stamp}, {"settings.db"}, ".damaged-" + stamp + "-2"},
      {"TwoTaken",
       {"settings.db.damaged-" + stamp, "settings.db.damaged-" + stamp + "-2"},
       {"settings.db", "settings.db-wal"},
       ".damaged-" + stamp + "-3"},
      {"OnlyWalNameTaken",
       {"settings.db-wal.damaged-" + stamp},
       {"settings.db", "settings.db-wal", "settings.db-shm"},
       ".damaged-" + stamp + "-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The "old" and "new" contents show afterwards whether a move overwrote an existing file and
    // whether each file landed under its own name.
    for (const auto& t : c.taken) WriteBytes(dir.path() / t, "old " + t);
    for (const auto& p : c.present) WriteBytes(dir.path() / p, "new " + p);
    std::error_code ec;
    fs::path moved = store::MoveAsideDamaged(dir.path() / "settings.db", stamp, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(moved, dir.path() / ("settings.db" + c.expectedSuffix));
    for (const auto& t : c.taken) EXPECT_EQ(ReadBytes(dir.path() / t), "old " + t);
    for (const auto& p : c.present) {
      EXPECT_FALSE(fs::exists(dir.path() / p)) << p;
      EXPECT_EQ(ReadBytes(dir.path() / (p + c.expectedSuffix)), "new " + p);
    }
  }
}

}  // namespace
}  // namespace fm
