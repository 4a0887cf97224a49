#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Spawns copies of a template at a fixed rate and destroys each after its lifetime.
class Spawner : public Component {
 public:
  Template Prefab;
  float Rate = 2;        // copies per second
  float Lifetime = 1;    // seconds each copy lives
  Vec3 Offset{0, 0, 0};  // from this object's position
  int Spawned = 0;
  int MaxSpawns = 1000;
  Ref<SceneObject> LastSpawned;

  static void Describe(Schema<Spawner>& s);
  void OnUpdate() override;
  // Spawns one copy now.
  void SpawnOne();

 private:
  float timer = 0;
};

}  // namespace fm
