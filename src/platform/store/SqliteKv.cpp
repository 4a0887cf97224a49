/*
 * Keeps 32-bit integer settings in a SQLite file, one table per store. OpenSqliteTables checks the
 * table names, makes the folder and calls TryOpen, which inspects the file with reads before
 * changing anything. A damaged file is renamed and opened afresh once; if no open succeeds, the
 * stores live in memory. Stores from one open share a Connection, whose mutex guards the handle as
 * well as the stores' statements and pending values. SetInt puts a value in pending_ first and
 * flushes it at once or when the outermost batch ends, so a failed write stays readable and is
 * retried.
 */
#include "platform/store/SqliteKv.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/log/Log.h"

namespace fm::store {

namespace fs = std::filesystem;

namespace {

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// One open file; the stores made from it share the handle and its lock.
struct Connection {
  sqlite3* db = nullptr;
  std::string path;
  std::mutex mutex;
  // sqlite3_close_v2 also accepts a handle with unfinalized statements and frees it once the last
  // of them is gone. The handle can be null when SQLite could not allocate one.
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
};

// Table names are pasted into SQL text, including a quoted literal in CheckTable, without
// escaping, so this check is what keeps that SQL well formed. "ui_2" passes; "", "2ui" and "a-b"
// do not.
bool IsPlainName(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Joins pieces; unlike "literal" + std::string it draws no false -Wrestrict from GCC 12.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::string Quoted(std::string_view name) {
  return Cat({"\"", name, "\""});
}

// Errors that say "this file is not what we expect", as opposed to "we cannot get at it now"
// (permissions, locks, I/O, full disk): only the former justify moving the file aside.
bool MeansDamaged(int rc) {
  // The low byte is the primary code, so extended codes fall in with their family:
  // SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11, SQLITE_CORRUPT.
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:
    case SQLITE_FORMAT:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
      return true;
    default:
      return false;
  }
}

using Rows = std::vector<std::vector<std::string>>;

// Runs one statement to its end and returns SQLITE_OK or the failing code. Columns are collected
// as text, with NULL turned into "", so callers compare strings such as "0" and "ok". With null
// rows the results are stepped over and dropped. After a failure partway, rows may already hold
// the earlier ones.
int Query(sqlite3* db, const std::string& sql, Rows* rows) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  // Owned before rc is looked at, so every return below finalizes the statement.
  Stmt stmt(raw);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (!rows) continue;
    auto& row = rows->emplace_back();
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const unsigned char* text = sqlite3_column_text(raw, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Compares without regard to case, as SQLite does for table and column names. The casts matter
// because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Sets `why` when an existing table is not (key TEXT PRIMARY KEY, value INTEGER NOT NULL)
// holding text keys and 32-bit values. A missing table is fine: it gets created.
int CheckTable(sqlite3* db, std::string_view name, std::string& why) {
  Rows kind;
  // sqlite_schema holds names as they were typed, so both sides are lowered: a table created as
  // "Prefs" is found when "prefs" is asked for.
  int rc = Query(db,
                 Cat({"SELECT type FROM sqlite_schema WHERE type IN ('table', 'view', 'index') AND "
                      "lower(name) = lower('",
                      name, "')"}),
                 &kind);
  // An empty result means the name is unused; why stays empty and TryOpen creates the table later.
  if (rc != SQLITE_OK || kind.empty()) return rc;
  if (kind[0][0] != "table") {
    why = Cat({"'", name, "' is a ", kind[0][0], ", not a table"});
    return SQLITE_OK;
  }
  Rows cols;  // cid, name, type, notnull, dflt_value, pk
  rc = Query(db, Cat({"PRAGMA table_info(", Quoted(name), ")"}), &cols);
  if (rc != SQLITE_OK) return rc;
  // The flags arrive as text. The key column's notnull flag is not tested because SQLite reports 0
  // for a plain TEXT PRIMARY KEY, which is how TryOpen creates it; the scan below turns down null
  // keys through typeof.
  bool shapeOk = cols.size() == 2 && SameName(cols[0][1], "key") && SameName(cols[0][2], "TEXT") &&
                 cols[0][5] == "1" && SameName(cols[1][1], "value") &&
                 SameName(cols[1][2], "INTEGER") && cols[1][3] == "1" && cols[1][5] == "0";
  if (!shapeOk) {
    why = Cat({"table '", name, "' has the wrong columns"});
    return SQLITE_OK;
  }
  Rows bad;
  rc = Query(db,
             Cat({"SELECT count(*) FROM ", Quoted(name),
                  " WHERE typeof(key) <> 'text' OR typeof(value) <> 'integer' OR value NOT BETWEEN "
                  "-2147483648 AND 2147483647"}),
             &bad);
  if (rc != SQLITE_OK) return rc;
  // count(*) gives one row, "0" when every row fits. A single stored 2147483648 is one past the
  // range, makes it "1" and so condemns the table.
  if (bad.empty() || bad[0][0] != "0") {
    why = Cat({"table '", name, "' holds values that are not 32-bit integers"});
  }
  return SQLITE_OK;
}

enum class Opened { Ok, Damaged, Unavailable };
// The result of one TryOpen: conn is set only with Ok, and why is the text for the log otherwise.
struct OpenAttempt {
  Opened status = Opened::Unavailable;
  std::string why;
  std::shared_ptr<Connection> conn;
};

// SQLite takes some tiny non-database files for empty databases and would overwrite them.
bool LooksLikeSqlite(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return true;  // absent: new; odd kinds: open reports it
  std::ifstream in(file, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  const auto got = in.gcount();
  // The 15 characters and the literal's closing NUL make up the 16 header bytes. An empty file
  // passes, since SQLite treats it as a new database; a 5-byte file is turned down here, before
  // SQLite sees it.
  return got == 0 || (got == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0);
}

// Opens and checks the file, then switches it to WAL and creates missing tables, in that order,
// because the later steps write. On failure the local conn is dropped on return, which closes the
// file before OpenSqliteTables renames it.
OpenAttempt TryOpen(const fs::path& file, std::span<const std::string_view> tables,
                    const SqliteOptions& options) {
  if (!LooksLikeSqlite(file)) return {Opened::Damaged, "no SQLite header", nullptr};
  auto conn = std::make_shared<Connection>();
  conn->path = file.string();
  int rc = sqlite3_open_v2(conn->path.c_str(), &conn->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, options.vfs);
  // Sorts a failure by its code and takes the message from the handle while it is still open;
  // without a handle only the code's generic text is available.
  auto fail = [&](int code, const std::string& step) {
    std::string msg = conn->db ? sqlite3_errmsg(conn->db) : sqlite3_errstr(code);
    return OpenAttempt{MeansDamaged(code) ? Opened::Damaged : Opened::Unavailable,
                       step + ": " + msg, nullptr};
  };
  if (rc != SQLITE_OK) return fail(rc, "open");
  sqlite3_extended_result_codes(conn->db, 1);
  // Another connection's lock is waited for this long. If it still holds, the code is SQLITE_BUSY,
  // which MeansDamaged does not list, so the file stays where it is.
  sqlite3_busy_timeout(conn->db, options.busyTimeoutMs);
  // A damaged file must leave exactly as it came: no checkpoint into it when we close.
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // Only reads until the file is known good, so a damaged one is moved aside unchanged.
  Rows check;
  rc = Query(conn->db, "PRAGMA quick_check", &check);
  if (rc != SQLITE_OK) return fail(rc, "check");
  // A sound database answers with exactly one row, "ok"; otherwise the rows describe problems, and
  // the first goes into the log.
  if (check.size() != 1 || check[0][0] != "ok") {
    return {Opened::Damaged, Cat({"quick_check: ", check.empty() ? "no result" : check[0][0]}),
            nullptr};
  }
  for (std::string_view table : tables) {
    std::string why;
    rc = CheckTable(conn->db, table, why);
    if (rc != SQLITE_OK) return fail(rc, "check");
    if (!why.empty()) return {Opened::Damaged, why, nullptr};
  }

  Rows mode;
  rc = Query(conn->db, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail(rc, "journal mode");
  if (mode.empty() || mode[0][0] != "wal") {
    // Still durable (rollback journal with full syncs), only slower.
    Log::Warning("Settings file ", conn->path, " could not use WAL; journal mode is ",
                 mode.empty() ? "unknown" : mode[0][0]);
  }
  rc = Query(conn->db, "PRAGMA synchronous=FULL", nullptr);
  if (rc != SQLITE_OK) return fail(rc, "synchronous");
  for (std::string_view table : tables) {
    rc = Query(conn->db,
               Cat({"CREATE TABLE IF NOT EXISTS ", Quoted(table),
                    "(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"}),
               nullptr);
    if (rc != SQLITE_OK) return fail(rc, "create table");
  }
  // The file has passed, so closing the last connection may again fold the WAL back into it.
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return {Opened::Ok, "", std::move(conn)};
}

// One table seen as a store. Public methods take the connection's mutex and then call the Locked
// helpers, which expect it to be held; the mutex is not recursive, so a helper must not call a
// public method.
class SqliteKvStore final : public SettingsStore {
 public:
  // Needs the table to exist already, since SQLite resolves names while preparing; TryOpen sees to
  // that. The chain stops at the first statement that fails, Prepare logs it, and the caller gets
  // null.
  static std::unique_ptr<SqliteKvStore> Create(std::shared_ptr<Connection> conn,
                                               std::string_view table) {
    // The constructor is private, so std::make_unique could not reach it.
    auto store = std::unique_ptr<SqliteKvStore>(new SqliteKvStore(std::move(conn)));
    const std::string t = Quoted(table);
    bool ok = store->Prepare(Cat({"SELECT value FROM ", t, " WHERE key = ?1"}), store->get_) &&
              store->Prepare(Cat({"SELECT key, value FROM ", t}), store->all_) &&
              store->Prepare(Cat({"INSERT INTO ", t,
                                  "(key, value) VALUES(?1, ?2) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"}),
                             store->put_) &&
              store->Prepare("BEGIN IMMEDIATE", store->begin_) &&
              store->Prepare("COMMIT", store->commit_) &&
              store->Prepare("ROLLBACK", store->rollback_);
    if (!ok) return nullptr;
    return store;
  }

  // Last chance to save: values of a batch still open, or left by a failed write, are tried once
  // more here.
  ~SqliteKvStore() override {
    std::lock_guard lock(conn_->mutex);
    if (pending_.empty()) return;
    std::string error;
    if (!FlushLocked(error)) {
      Log::Error("Lost ", pending_.size(), " unsaved setting(s) in ", conn_->path, ": ", error);
    }
  }

  int32_t GetInt(std::string_view key, int32_t defaultValue) const override {
    std::lock_guard lock(conn_->mutex);
    // ReadLocked writes to value only when it finds one, so the default survives a missing key and
    // a failed read.
    int32_t value = defaultValue;
    ReadLocked(key, value);
    return value;
  }

  bool HasKey(std::string_view key) const override {
    std::lock_guard lock(conn_->mutex);
    int32_t ignored = 0;
    return ReadLocked(key, ignored);
  }

  std::vector<std::pair<std::string, int32_t>> Entries() const override {
    std::lock_guard lock(conn_->mutex);
    // Read as GetInt reads: unsaved values first, stored ones outside 32 bits are missing.
    std::map<std::string, int32_t, std::less<>> all;
    sqlite3_stmt* s = all_.get();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      int64_t v = sqlite3_column_int64(s, 1);
      // The text pointer lasts only until the next step or reset; the map's std::string key takes
      // its own copy.
      if (key && v >= std::numeric_limits<int32_t>::min() &&
          v <= std::numeric_limits<int32_t>::max())
        all.emplace(key, static_cast<int32_t>(v));
    }
    if (rc != SQLITE_DONE)
      Log::Error("Could not read settings from ", conn_->path, ": ", sqlite3_errmsg(conn_->db));
    sqlite3_reset(s);
    // Pending values go in last so that they replace stored ones: with 5 saved and 7 pending for a
    // key, the result holds 7. The map also leaves the entries sorted by key.
    for (const auto& [k, v] : pending_) all.insert_or_assign(k, v);
    return {all.begin(), all.end()};
  }

  void SetInt(std::string_view key, int32_t value) override {
    std::lock_guard lock(conn_->mutex);
    // Stored in memory before any write, so reads see the value even if the save fails. Setting a
    // key twice in a batch keeps only the later value.
    pending_.insert_or_assign(std::string(key), value);
    if (batchDepth_ == 0) SaveLocked();
  }

  // A batch's writes wait in pending_, where reads find them, for one commit at its end.
  void BeginBatch() override {
    std::lock_guard lock(conn_->mutex);
    ++batchDepth_;
  }

  void EndBatch() override {
    std::lock_guard lock(conn_->mutex);
    // An EndBatch without a matching BeginBatch is ignored and the depth cannot go below zero.
    // Nested batches save once: two begins give depth 2, the first end leaves 1 and writes
    // nothing, the second reaches 0 and saves.
    if (batchDepth_ == 0) return;
    if (--batchDepth_ == 0 && !pending_.empty()) SaveLocked();
  }

 private:
  // Commits everything pending; a failure keeps it all pending for the next change.
  void SaveLocked() {
    std::string error;
    if (FlushLocked(error)) {
      // The flag limits the log to one error when saving starts to fail and one note when it works
      // again, however many changes come between.
      if (writeFailing_) {
        writeFailing_ = false;
        Log::Info("Settings in ", conn_->path, " are being saved again");
      }
      return;
    }
    if (!writeFailing_) {
      writeFailing_ = true;
      Log::Error("Could not save settings to ", conn_->path, " (", error, "); keeping ",
                 pending_.size(), " change(s) in memory and retrying at the next change");
    }
  }

  explicit SqliteKvStore(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {}

  bool Prepare(const std::string& sql, Stmt& out) {
    sqlite3_stmt* raw = nullptr;
    int rc =
        sqlite3_prepare_v3(conn_->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    if (rc != SQLITE_OK) {
      Log::Error("Settings file ", conn_->path, ": cannot prepare '", sql,
                 "': ", sqlite3_errmsg(conn_->db));
    }
    return rc == SQLITE_OK;
  }

  // True when the key has a value (unsaved ones first); a failed read counts as missing.
  bool ReadLocked(std::string_view key, int32_t& value) const {
    if (auto it = pending_.find(key); it != pending_.end()) {
      value = it->second;
      return true;
    }
    sqlite3_stmt* s = get_.get();
    // SQLITE_TRANSIENT makes SQLite copy the key, so the statement holds no pointer into the
    // caller's string after this call.
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(s);
    bool found = false;
    if (rc == SQLITE_ROW) {
      int64_t v = sqlite3_column_int64(s, 0);
      // The value is read as 64 bits and range-checked first; a direct cast would turn 4294967297
      // into 1 instead of reporting the key as missing.
      found = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
      if (found) value = static_cast<int32_t>(v);
    } else if (rc != SQLITE_DONE && !readFailing_) {
      readFailing_ = true;
      Log::Error("Could not read settings from ", conn_->path, ": ", sqlite3_errmsg(conn_->db));
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) readFailing_ = false;
    // Ends the read. A statement left on its row would keep a read transaction open and could not
    // be bound again.
    sqlite3_reset(s);
    return found;
  }

  // Writes every pending value in one commit; on failure they all stay pending.
  bool FlushLocked(std::string& error) {
    auto step = [&](sqlite3_stmt* s) {
      int rc = sqlite3_step(s);
      // The message is taken before the reset, and only the first is kept, so a failing rollback
      // cannot hide the cause.
      if (rc != SQLITE_DONE && error.empty()) error = sqlite3_errmsg(conn_->db);
      sqlite3_reset(s);
      return rc == SQLITE_DONE;
    };
    // A lone upsert is its own transaction. Three pending values take BEGIN, three upserts and
    // COMMIT, so the file gets all of them or none.
    const bool batch = pending_.size() > 1;
    bool ok = !batch || step(begin_.get());
    for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) {
      sqlite3_stmt* s = put_.get();
      // SQLITE_STATIC avoids a copy: the key lives in a map node that stays put until pending_ is
      // cleared, and the bindings are cleared right after the step.
      sqlite3_bind_text(s, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 2, it->second);
      ok = step(s);
      sqlite3_clear_bindings(s);
    }
    if (ok && batch) ok = step(commit_.get());
    if (!ok) {
      // Autocommit is off only inside a transaction. It is still on when BEGIN itself failed, or
      // when SQLite has already rolled back after an error, and a ROLLBACK would then fail.
      if (!sqlite3_get_autocommit(conn_->db)) step(rollback_.get());
      return false;
    }
    pending_.clear();
    return true;
  }

  std::shared_ptr<Connection> conn_;  // first: outlives the statements below
  // Prepared once and reused, so each use must end in sqlite3_reset.
  Stmt get_, all_, put_, begin_, commit_, rollback_;
  std::map<std::string, int32_t, std::less<>> pending_;  // set but not yet saved
  int batchDepth_ = 0;                                   // Batch scopes open on this store
  bool writeFailing_ = false;
  // Mutable because const reads update it; it keeps repeated read failures to one log line until a
  // read works.
  mutable bool readFailing_ = false;
};

// Local time to the second, 15 characters long. Two calls within a second give the same stamp,
// which MoveAsideDamaged settles with its -N suffix.
std::string NowStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// Looks at the link itself, so a dangling symlink counts as present; a rename would otherwise
// replace it.
bool PathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

fs::path MoveAsideDamaged(const fs::path& file, std::string_view stamp, std::error_code& ec) {
  // The WAL goes first: left behind, it would be replayed into the fresh file.
  static constexpr std::array<const char*, 3> kParts = {"-wal", "-shm", ""};
  // The caller passes an error_code that earlier calls may have set, and a stale error would look
  // like a failed move.
  ec.clear();
  for (int n = 1; n < 1000; ++n) {
    std::string suffix = ".damaged-";
    suffix += stamp;
    if (n > 1) {
      suffix += '-';
      suffix += std::to_string(n);
    }
    bool taken = false;
    // One suffix must be free for all three names, so the parts stay recognisable as a set. For
    // s.db and stamp T, an existing s.db-wal.damaged-T alone sends all three on to .damaged-T-2.
    for (const char* part : kParts) taken = taken || PathExists(file.string() + part + suffix);
    if (taken) continue;
    for (const char* part : kParts) {
      fs::path from = file.string() + part;
      if (!PathExists(from)) continue;
      fs::rename(from, from.string() + suffix, ec);
      if (ec) return {};
    }
    return file.string() + suffix;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

std::vector<std::unique_ptr<SettingsStore>> OpenSqliteTables(
    const fs::path& file, std::span<const std::string_view> tables, const SqliteOptions& options) {
  // Names are checked before the disk is touched, so a bad one throws without leaving a folder or
  // file behind.
  for (std::string_view table : tables) {
    if (!IsPlainName(table)) {
      throw std::invalid_argument(Cat({"settings table name must be an identifier: ", table}));
    }
  }
  // One memory store per table, so callers get the same count and order as from the file.
  auto inMemory = [&] {
    std::vector<std::unique_ptr<SettingsStore>> stores;
    for (size_t i = 0; i < tables.size(); ++i) stores.push_back(MakeMemoryStore());
    return stores;
  };
  const std::string name = file.string();
  const char* notKept = "; settings will not be kept after this run";

  std::error_code ec;
  if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
  if (ec) {
    Log::Error("Cannot create the settings folder ", file.parent_path().string(), ": ",
               ec.message(), notKept);
    return inMemory();
  }

  const std::string companions[] = {name + "-wal", name + "-shm"};
  // Noted before TryOpen, because opening the database can itself create these files.
  const bool hadCompanion[] = {PathExists(companions[0]), PathExists(companions[1])};
  OpenAttempt attempt = TryOpen(file, tables, options);
  if (attempt.status == Opened::Damaged) {
    // Only what was there before is evidence; the empty ones our look created are not.
    for (int i = 0; i < 2; ++i) {
      if (!hadCompanion[i]) fs::remove(companions[i], ec);
    }
    fs::path moved = MoveAsideDamaged(file, NowStamp(), ec);
    if (ec) {
      Log::Error("Settings file ", name, " is damaged (", attempt.why,
                 ") and could not be moved aside: ", ec.message(), notKept);
      return inMemory();
    }
    Log::Error("Settings file ", name, " is damaged (", attempt.why, "); moved it to ",
               moved.string(), " and starting with fresh settings");
    // Tried once more only; if this fails too, whatever the reason, the stores fall back to
    // memory.
    attempt = TryOpen(file, tables, options);
  }
  if (attempt.status != Opened::Ok) {
    Log::Error("Cannot open settings file ", name, " (", attempt.why, ")", notKept);
    return inMemory();
  }

  std::vector<std::unique_ptr<SettingsStore>> stores;
  for (std::string_view table : tables) {
    auto store = SqliteKvStore::Create(attempt.conn, table);
    // One table that cannot be prepared sends them all to memory, rather than some being kept and
    // some not.
    if (!store) return inMemory();
    stores.push_back(std::move(store));
  }
  return stores;
}

}  // namespace fm::store
