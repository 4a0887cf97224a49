#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.h"

namespace fm::testing_store {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "fm-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    // Tests make folders read-only; give write access back so everything can go.
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code ignored;
      if (it->is_directory(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Records what is logged while it lives, with stderr quiet.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture() {
    Log::SetStderr(false);
    id_ = Log::AddSink([this](LogLevel level, std::string_view text) {
      lines_.push_back({level, std::string(text)});
    });
  }
  ~LogCapture() {
    Log::RemoveSink(id_);
    Log::SetStderr(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const Line& l : lines_) {
      if (l.level == LogLevel::Error) out.push_back(l.text);
    }
    return out;
  }
  void Clear() { lines_.clear(); }

 private:
  int id_ = 0;
  std::vector<Line> lines_;
};

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Direct SQLite access, to look at a file without going through the store.
class RawDb {
 public:
  explicit RawDb(const fs::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  sqlite3* get() { return db_; }

  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (err ? err : "?");
    }
    sqlite3_free(err);
  }

  // First column of every row as text; sets *ok to false on an error.
  std::vector<std::string> Column(const std::string& sql, bool* ok = nullptr) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    while (s && (rc = sqlite3_step(s)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    sqlite3_finalize(s);
    bool good = rc == SQLITE_DONE;
    if (ok) {
      *ok = good;
    } else if (!good) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    }
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Transactions committed to the WAL of the database `file` since the WAL last started over:
// its frames that carry the WAL's current salt and end a transaction. What counts the
// commits of a step, from outside the store (one that changes no page leaves no frame).
inline int WalCommits(const fs::path& file) {
  const std::string wal = ReadBytes(file.string() + "-wal");
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(wal[at + i]);
    return v;
  };
  constexpr size_t kHeader = 32, kFrameHeader = 24;
  if (wal.size() < kHeader) return 0;
  const uint32_t pageSize = be32(8) == 1 ? 65536 : be32(8);
  const uint32_t salt1 = be32(16), salt2 = be32(20);
  int commits = 0;
  for (size_t at = kHeader; at + kFrameHeader + pageSize <= wal.size();
       at += kFrameHeader + pageSize) {
    if (be32(at + 8) != salt1 || be32(at + 12) != salt2) break;  // left from before a reset
    if (be32(at + 4) != 0) ++commits;  // the database's size after commit: the last frame
  }
  return commits;
}

// Files in `dir` whose name contains `part`.
inline std::vector<fs::path> FilesContaining(const fs::path& dir, std::string_view part) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path());
  }
  return out;
}

}  // namespace fm::testing_store
