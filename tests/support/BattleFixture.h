#pragma once
// A headless battlefield for unit and projectile tests: the fixture content in
// tests/fixtures/battle (units, projectiles, bosses and effects with the values these tests
// rely on, without their looks), a ground, both army controllers and the service stand-ins,
// with every log line and trace event recorded.
#include <filesystem>
#include <memory>
#include <string>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"
#include "support/EngineFixture.h"

namespace fm::test {

// The fixture content folder every Battle copies.
extern const char* const kBattleContent;

// What the fixture's templates hold and the tests work out their expectations from.
struct BattleValues {
  static constexpr int VehicleHealth = 500;   // units/*Car, *Tank, *Helicopter: Health
  static constexpr int InfantryHealth = 100;  // units/*Gunner, *RPG: Health
  static constexpr int BulletDamage = 20;     // projectiles/Bullet: Damage
  static constexpr int RocketDamage = 10;     // projectiles/RPGRocket: Damage
  static constexpr int GrenadeDamage = 10;    // projectiles/Grenade: Damage
  static constexpr int MineDamage = 60;       // projectiles/Mine: Damage
};

struct BattleOptions {
  double FrameDelta = 1.0 / 60.0;
  std::string Samples = "none";  // the --samples value
  // The content copied under the battle's scene: the fixture unless a test names another.
  std::filesystem::path ContentDir = kBattleContent;
};

class Battle {
 public:
  explicit Battle(BattleOptions options = {});
  ~Battle();

  // A unit from a fixture template (e.g. "units/PlayerGunner"), placed and entered in its
  // army's list with a new marker, as the army controllers do.
  SceneObject& Spawn(const std::string& unitTemplate, Vec3 at, bool rival);
  // An object from a fixture template, as is.
  SceneObject& Make(const std::string& name, Vec3 at, Quat rotation = kIdentity);
  Template Load(const std::string& name);
  void Steps(int n);
  // Trace events `ev` having every given field.
  int Events(std::string_view ev, const Value::Object& fields = {}) const;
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
