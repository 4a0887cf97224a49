#pragma once
// A real gameplay scene (Frontmarch_B unless told) for HUD and shop tests: its store keys set
// before it loads, its first frame run, and small readers of what the HUD shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "hud/UI.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"
#include "platform/services/Services.h"
#include "platform/store/SettingsStore.h"
#include "support/EngineFixture.h"

namespace fm::test {

class GameSceneTest : public ::testing::Test {
 protected:
  ~GameSceneTest() override;
  // The gameplay scene with these keys already in the store, up to its first frame.
  void Load(std::initializer_list<std::pair<const char*, int>> keys = {},
            const char* samples = "none", const char* scene = "Frontmarch_B");
  // Called after the trace is connected, before the scene loads.
  virtual void BeforeLoad() {}
  bool Shown(const char* name);
  std::string Text(const char* name);
  void Tap(const char* name);
  int Key(const char* k) { return engine->GetStore().GetInt(k, -99); }

  LogRecorder log;
  TraceWriter trace;
  uint64_t seed = 1;              // of the engines Load makes
  std::filesystem::path dataDir;  // when set, Load's engines keep their store in a file there
  std::unique_ptr<Engine> engine;
  Services* services = nullptr;
  UI* ui = nullptr;
};

}  // namespace fm::test
