#pragma once
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"

namespace fm {

// A grenade on the track: whichever army runs through it throws one at the other, free.
class TriggerTrowGrenade : public Component {
 public:
  bool IsEnemy = false;  // stands in the rival's lane: chooses the look
  Template PickUoEffect;
  AudioClip PickupSound;  // heard when the player's army takes it
  Ref<SceneObject> PlayerGrenade;
  Ref<SceneObject> EnemyGrenade;
  Ref<SceneObject> EnemyGrenadeRed;
  Ref<Transform> tr;

  static void Describe(Schema<TriggerTrowGrenade>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace fm
