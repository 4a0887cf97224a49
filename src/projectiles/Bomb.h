#pragma once
#include "platform/audio/AudioSource.h"
#include "platform/core/ComponentApi.h"

namespace fm {

// A mine on the track: goes off once, on the first damageable thing that enters its trigger,
// and pushes everything in its blast, tanks too. Mines in the player's lanes (x > -3) also
// ask for the warning vibration.
class Bomb : public Component {
 public:
  int Damage = 0;
  float radius = 0;
  float force = 0;
  int from = 0;
  Template EffectExplosion;
  Ref<AudioSource> audioSource;
  bool Active = true;

  static constexpr float kPlayerSideX = -3;

  static void Describe(Schema<Bomb>& s);
  void OnTriggerEnter(Collider& other) override;
  void AreaDamageEnemies(Vec3 location, float radius, float force);
};

}  // namespace fm
