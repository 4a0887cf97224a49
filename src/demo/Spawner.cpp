/*
 * Each update compares the clock with the time the next copy is due and spawns at most one, so the
 * frame rate caps the real rate.
 */
#include "demo/Spawner.h"

namespace fm {

FM_COMPONENT(Spawner);

void Spawner::Describe(Schema<Spawner>& s) {
  s.Field("Prefab", &Spawner::Prefab)
      .Check(Instantiated())
      .Field("Rate", &Spawner::Rate)
      .Field("Lifetime", &Spawner::Lifetime)
      .Field("Offset", &Spawner::Offset)
      .Field("Spawned", &Spawner::Spawned)
      .Check(Counter())
      .Field("MaxSpawns", &Spawner::MaxSpawns)
      .Check(Counter())
      .Field("LastSpawned", &Spawner::LastSpawned)
      .Method("SpawnOne", &Spawner::SpawnOne);
}

void Spawner::OnUpdate() {
  if (Time::Now() > timer && Spawned < MaxSpawns) {
    SpawnOne();
    // The next time counts from now, so missed spawns are not made up; a Rate of 2 waits 0.5 s.
    timer = Time::Now() + 1.0f / Rate;
  }
}

// The limit and the timer belong to OnUpdate: a direct call ignores MaxSpawns and leaves the timer
// as it was.
void Spawner::SpawnOne() {
  if (!Prefab) return;
  Vec3 at = GetTransform().Position() + Offset +
            Vec3(Random::Range(-1.0f, 1.0f), 0, Random::Range(-1.0f, 1.0f));
  SceneObject* copy = Instantiate(Prefab, at, GetTransform().Rotation());
  copy->SetName(copy->Name() + "_" + std::to_string(++Spawned));
  LastSpawned = copy;
  Destroy(copy, Lifetime);
}

}  // namespace fm
