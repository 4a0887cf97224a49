#pragma once
// The first step of a recorded session: what the run must start from to play the same
// session again.
//   {"session": {"seed": "DIGITS", "scene": NAME, "samples": LIST, "fps": N,
//                "size": [width, height], "scripted": BOOL,
//                "store": {TABLE: {KEY: VALUE, ...}, ...}}}
// "samples" only when the session was given its samples (else the store's table holds the
// ones it drew or kept); the seed is a string of decimal digits, so every 64-bit seed reads
// back exactly. "scripted": a script drove the session (advertisements answered at once).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"
#include "platform/store/SettingsStore.h"

namespace fm {

struct SessionHeader {
  using Table = std::map<std::string, int32_t>;

  uint64_t Seed = 1;
  std::string Scene;
  std::optional<std::string> Samples;
  int Fps = 60;
  int Width = 540, Height = 960;
  bool Scripted = false;
  // The store's starting values, by table name.
  std::map<std::string, Table> Store;

  Value ToStep() const;
  // Reads the step; throws ContentError starting with `where` on a bad value.
  static SessionHeader FromStep(const Value& step, const std::string& where);
  // The header a script starts with, if it has one (the script is checked by the runner).
  static std::optional<SessionHeader> Of(const Value& script, const std::string& file);

  // Keeps every value of each store under its table name (stores[i] is tables[i]).
  void KeepStores(std::span<const std::string_view> tables,
                  std::span<const std::unique_ptr<SettingsStore>> stores);
  // Stores in memory holding the header's values, one per table name (a table the header
  // lacks starts empty). Throws ContentError starting with `where` for a table the header
  // has and tables lacks.
  std::vector<std::unique_ptr<SettingsStore>> MemoryStores(std::span<const std::string_view> tables,
                                                           const std::string& where) const;
};

}  // namespace fm
