/*
 * Tests that a settings store over SQLite keeps its values when the disk refuses writes or syncs,
 * or when another connection holds the write lock. A wrapper VFS forwards file operations to
 * SQLite's default one and, while a global switch is on, returns a chosen error instead of writing
 * or syncing. The parameterized tests turn that switch on for a scope and compare what the store
 * answers from memory, what a separate connection finds in the file, and how many errors were
 * logged. The switch is process-wide, so each scope has to turn it off again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <ostream>

#include <atomic>
#include <cstring>

#include "StoreTestSupport.h"
#include "platform/store/SettingsStore.h"
#include "platform/store/SqliteKv.h"

namespace fm {
namespace {

using namespace fm::testing_store;

// A VFS over SQLite's default one that, while armed, fails writes or syncs of every file
// (database and WAL) the way a full or failing disk does.
namespace faultvfs {

enum class Op { Write, Sync };
std::atomic<bool> gArmed{false};
Op gOp = Op::Write;
int gCode = SQLITE_FULL;
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// SQLite sees only the base, which must stay the first member so that a sqlite3_file pointer can
// be cast to File. The method table is kept per file because the default VFS may hand out
// different tables for different files.
struct File {
  sqlite3_file base;
  sqlite3_io_methods methods;
  sqlite3_file* real;
};
sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<File*>(f)->real;
}

int Close(sqlite3_file* f) {
  return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xRead(Real(f), b, n, o);
}
// The error is returned before the real file is touched, so a refused write leaves no partial data
// behind.
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (gArmed && gOp == Op::Write) return gCode;
  return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
// Shrinking a file changes it too, so it fails together with writes, not with syncs.
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (gArmed && gOp == Op::Write) return gCode;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (gArmed && gOp == Op::Sync) return gCode;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) {
  return Real(f)->pMethods->xFileSize(Real(f), s);
}
int Lock(sqlite3_file* f, int l) {
  return Real(f)->pMethods->xLock(Real(f), l);
}
int Unlock(sqlite3_file* f, int l) {
  return Real(f)->pMethods->xUnlock(Real(f), l);
}
int CheckReservedLock(sqlite3_file* f, int* r) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
}
int FileControl(sqlite3_file* f, int op, void* a) {
  return Real(f)->pMethods->xFileControl(Real(f), op, a);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// The shared-memory calls carry the WAL index and are forwarded even while armed, so readers and
// locks go on working during a fault.
int ShmMap(sqlite3_file* f, int i, int sz, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), i, sz, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int del) {
  return Real(f)->pMethods->xShmUnmap(Real(f), del);
}
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return Real(f)->pMethods->xFetch(Real(f), o, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return Real(f)->pMethods->xUnfetch(Real(f), o, p);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  // SQLite allocates szOsFile bytes per file, which Install sets to sizeof(File) plus the real
  // VFS's own size. The real file object therefore lives directly behind this one and needs no
  // allocation or release.
  file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
  file->base.pMethods = nullptr;
  int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
  const sqlite3_io_methods* r = file->real->pMethods;
  // A null method table tells SQLite not to call xClose. When the real open leaves it null, the
  // wrapper's stays null too; when it is set, even on an error, the wrapper is installed so that
  // the close reaches the real file.
  if (!r) return rc;
  file->methods = *r;
  sqlite3_io_methods& m = file->methods;
  m.xClose = Close;
  m.xRead = Read;
  m.xWrite = Write;
  m.xTruncate = Truncate;
  m.xSync = Sync;
  m.xFileSize = FileSize;
  m.xLock = Lock;
  m.xUnlock = Unlock;
  m.xCheckReservedLock = CheckReservedLock;
  m.xFileControl = FileControl;
  m.xSectorSize = SectorSize;
  m.xDeviceCharacteristics = DeviceCharacteristics;
  // The shared-memory methods exist from version 2 of the table and the memory-mapping ones from
  // version 3. The copied iVersion makes SQLite call just what the real file offers.
  if (r->iVersion >= 2) {
    m.xShmMap = ShmMap;
    m.xShmLock = ShmLock;
    m.xShmBarrier = ShmBarrier;
    m.xShmUnmap = ShmUnmap;
  }
  if (r->iVersion >= 3) {
    m.xFetch = Fetch;
    m.xUnfetch = Unfetch;
  }
  file->base.pMethods = &m;
  return rc;
}

// Registers the VFS on the first call and returns the name to open databases with. Entries not
// replaced here, such as delete and access, remain those of the default VFS.
const char* Install() {
  static const bool installed = [] {
    gReal = sqlite3_vfs_find(nullptr);
    gVfs = *gReal;
    gVfs.zName = "fm_fault";
    gVfs.szOsFile = static_cast<int>(sizeof(File)) + gReal->szOsFile;
    gVfs.xOpen = Open;
    gVfs.pNext = nullptr;
    // The 0 keeps this from becoming the default VFS, so connections that do not ask for it by
    // name never meet the fault.
    return sqlite3_vfs_register(&gVfs, 0) == SQLITE_OK;
  }();
  EXPECT_TRUE(installed);
  return "fm_fault";
}

}  // namespace faultvfs

// The name also becomes the suffix of the test name, so it must be unique and made of letters,
// digits or underscores.
struct FaultCase {
  const char* name;
  faultvfs::Op op;
  int code;
};
// Tests name the case, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

const FaultCase kFaults[] = {
    {"DiskFull", faultvfs::Op::Write, SQLITE_FULL},
    {"WriteIoError", faultvfs::Op::Write, SQLITE_IOERR_WRITE},
    {"SyncIoError", faultvfs::Op::Sync, SQLITE_IOERR_FSYNC},
};

class StoreWriteFault : public ::testing::TestWithParam<FaultCase> {
 protected:
  // While alive, every write (or sync) fails.
  struct Armed {
    // The switch goes on last, so an operation that sees it on also sees the operation and code of
    // this case.
    explicit Armed(const FaultCase& c) {
      faultvfs::gOp = c.op;
      faultvfs::gCode = c.code;
      faultvfs::gArmed = true;
    }
    ~Armed() { faultvfs::gArmed = false; }
  };

  std::unique_ptr<SettingsStore> Open(bool throughFaultVfs) {
    static constexpr std::string_view kTables[] = {"settings"};
    store::SqliteOptions options;
    options.vfs = throughFaultVfs ? faultvfs::Install() : nullptr;
    return std::move(store::OpenSqliteTables(File(), kTables, options)[0]);
  }
  fs::path File() const { return dir_.path() / "settings.db"; }
  // Reads the file over a second connection, which shows what was committed and not what the store
  // still holds in memory. The key is pasted into the SQL, so it must not contain a quote.
  std::string SavedValue(const std::string& key) {
    RawDb raw(File(), SQLITE_OPEN_READWRITE);
    auto v = raw.Column("SELECT value FROM settings WHERE key = '" + key + "'");
    return v.empty() ? "<none>" : v[0];
  }

  TempDir dir_;
  LogCapture log_;
};

TEST_P(StoreWriteFault, FailedWritesStayReadableAndAreSavedLater) {
  auto store = Open(true);
  store->SetInt("a", 1);
  ASSERT_TRUE(log_.Errors().empty());
  {
    Armed armed(GetParam());
    store->SetInt("a", 2);
    store->SetInt("b", 3);
    store->SetInt("a", 4);
    EXPECT_EQ(store->GetInt("a", 0), 4);
    EXPECT_EQ(store->GetInt("b", 0), 3);
    EXPECT_TRUE(store->HasKey("b"));
    // Listed as they are read: the unsaved values over the saved ones.
    EXPECT_EQ(store->Entries(), (std::vector<std::pair<std::string, int32_t>>{{"a", 4}, {"b", 3}}));
    EXPECT_EQ(SavedValue("a"), "1");  // the fault was real: nothing new reached the file
    EXPECT_EQ(SavedValue("b"), "<none>");
  }
  EXPECT_EQ(log_.Errors().size(), 1u) << "one message per burst of failures";

  // The first write that succeeds also ends the burst, which is why the failure of "d" below is
  // logged as a second message.
  store->SetInt("c", 5);  // carries the earlier values along
  EXPECT_EQ(SavedValue("a"), "4");
  EXPECT_EQ(SavedValue("b"), "3");
  EXPECT_EQ(log_.Errors().size(), 1u);

  {
    Armed armed(GetParam());
    store->SetInt("d", 6);
    EXPECT_EQ(store->GetInt("d", 0), 6);
  }
  EXPECT_EQ(log_.Errors().size(), 2u) << "a new burst is reported again";
  // Saves "d" along with "e", so nothing is unsaved when the store closes and the error count
  // stays at 2.
  store->SetInt("e", 7);
  store.reset();

  auto reopened = Open(false);
  const std::pair<const char*, int32_t> expected[] = {
      {"a", 4}, {"b", 3}, {"c", 5}, {"d", 6}, {"e", 7}};
  for (const auto& [key, value] : expected) EXPECT_EQ(reopened->GetInt(key, -1), value) << key;
  EXPECT_EQ(log_.Errors().size(), 2u);
  EXPECT_TRUE(FilesContaining(dir_.path(), "damaged").empty());
}

TEST_P(StoreWriteFault, ABatchWhoseCommitFailsKeepsAllOfItAndSavesItWholeLater) {
  auto store = Open(true);
  store->SetInt("a", 1);
  // Counted from here: a failed sync may leave the attempt's frames in the WAL, which the
  // retry then writes over.
  const int commits = WalCommits(File());
  {
    Armed armed(GetParam());
    {
      // The batch ends inside the armed scope, so its commit is what fails, giving one error for
      // both values.
      SettingsStore::Batch batch(*store);
      store->SetInt("a", 2);
      store->SetInt("b", 3);
      EXPECT_TRUE(log_.Errors().empty()) << "nothing is written before the batch ends";
    }
    EXPECT_EQ(log_.Errors().size(), 1u);
    EXPECT_EQ(SavedValue("a"), "1");
    EXPECT_EQ(SavedValue("b"), "<none>");
    EXPECT_EQ(store->GetInt("a", 0), 2);
    EXPECT_EQ(store->GetInt("b", 0), 3);
  }
  // The next change carries the whole batch along, in the same commit.
  store->SetInt("c", 4);
  EXPECT_EQ(WalCommits(File()) - commits, 1);
  EXPECT_EQ(SavedValue("a"), "2");
  EXPECT_EQ(SavedValue("b"), "3");
  EXPECT_EQ(SavedValue("c"), "4");
  EXPECT_EQ(log_.Errors().size(), 1u);
}

TEST_P(StoreWriteFault, ClosingWithUnsavedValuesIsReported) {
  auto store = Open(true);
  Armed armed(GetParam());
  store->SetInt("x", 1);
  ASSERT_EQ(log_.Errors().size(), 1u);
  // Closed while the fault is still on, so the last attempt cannot succeed and the loss of the one
  // value has to be logged.
  store.reset();
  const auto errors = log_.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("1 unsaved"), std::string::npos) << errors[1];
}

TEST_P(StoreWriteFault, FailingDiskAtOpenIsNotMistakenForDamage) {
  {
    auto store = Open(false);
    store->SetInt("a", 1);
  }
  TempDir fresh;
  Armed armed(GetParam());
  // Opening an existing database and reading from it needs no write that could fail, so the value
  // is found and nothing is logged. Creating one in the empty directory below does need writes.
  auto existing = Open(true);
  EXPECT_EQ(existing->GetInt("a", 0), 1);
  EXPECT_TRUE(log_.Errors().empty());

  static constexpr std::string_view kTables[] = {"settings"};
  store::SqliteOptions options;
  options.vfs = faultvfs::Install();
  auto created =
      std::move(store::OpenSqliteTables(fresh.path() / "settings.db", kTables, options)[0]);
  EXPECT_EQ(log_.Errors().size(), 1u);  // could not create: in memory for this run
  created->SetInt("b", 2);
  EXPECT_EQ(created->GetInt("b", 0), 2);

  EXPECT_TRUE(FilesContaining(dir_.path(), "damaged").empty());
  EXPECT_TRUE(FilesContaining(fresh.path(), "damaged").empty());
}

// Another process holding the write lock is a run-time failure too, and must not lose values.
TEST(StoreWriteLocked, ValuesWaitInMemoryUntilTheLockIsFree) {
  TempDir dir;
  LogCapture log;
  const fs::path file = dir.path() / "settings.db";
  static constexpr std::string_view kTables[] = {"settings"};
  store::SqliteOptions options;
  options.busyTimeoutMs = 1;  // give up at once instead of waiting for the other holder
  auto store = std::move(store::OpenSqliteTables(file, kTables, options)[0]);
  store->SetInt("a", 1);
  {
    RawDb other(file, SQLITE_OPEN_READWRITE);
    // Takes the write lock at once without changing anything, so the store's next writes find the
    // database busy while reads stay possible.
    other.Exec("BEGIN IMMEDIATE");
    store->SetInt("a", 2);
    store->SetInt("b", 3);
    EXPECT_EQ(store->GetInt("a", 0), 2);
    EXPECT_EQ(store->GetInt("b", 0), 3);
    EXPECT_EQ(log.Errors().size(), 1u);
    other.Exec("ROLLBACK");
  }
  store->SetInt("c", 4);
  store.reset();
  auto reopened = OpenSqliteStore(dir.path());
  EXPECT_EQ(reopened->GetInt("a", 0), 2);
  EXPECT_EQ(reopened->GetInt("b", 0), 3);
  EXPECT_EQ(reopened->GetInt("c", 0), 4);
  EXPECT_EQ(log.Errors().size(), 1u);
}

// Runs the four parameterized tests once per fault, twelve in all, with names ending in the case,
// such as "/DiskFull".
INSTANTIATE_TEST_SUITE_P(Faults, StoreWriteFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fm
