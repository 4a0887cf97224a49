#pragma once
// A headless battlefield for unit and projectile tests: the game's real content (unit,
// projectile and effect templates), a ground, both army controllers and the service
// stand-ins, with every log line and trace event recorded.
#include <memory>
#include <string>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"
#include "support/EngineFixture.h"

namespace fm::test {

struct BattleOptions {
  double FrameDelta = 1.0 / 60.0;
  std::string Samples = "none";  // the --samples value
};

class Battle {
 public:
  explicit Battle(BattleOptions options = {});
  ~Battle();

  // A unit from a real template (e.g. "units/PlayerGunner"), placed and entered in its
  // army's list with a new marker, as the army controllers do.
  SceneObject& Spawn(const std::string& unitTemplate, Vec3 at, bool rival);
  // An object from a real template, as is.
  SceneObject& Make(const std::string& name, Vec3 at, Quat rotation = kIdentity);
  Template Load(const std::string& name);
  void Steps(int n);
  // Trace lines holding `needle`.
  int Events(const std::string& needle) const;
  // Objects in the scene with a component of type T.
  template <class T>
  int Count() {
    int n = 0;
    engine->GetScene().ForEachObject([&](SceneObject& o) { n += o.GetComponent<T>() != nullptr; });
    return n;
  }
  // Camera shakes traced with exactly these values.
  int Shakes(float magnitude, float roughness, float fadeIn, float fadeOut) const;
  int Errors() const { return log.Count(LogLevel::Error, {}); }

  LogRecorder log;
  TempContent files;
  std::unique_ptr<Engine> engine;
  TraceWriter trace;
  PlayerMilitary* player = nullptr;
  BotMilitary* bot = nullptr;
};

}  // namespace fm::test
