#pragma once
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"

namespace fm {

// An air strike on the track: whichever army runs through it calls its own air strike, free.
class TriggerAirStrike : public Component {
 public:
  bool IsEnemy = false;  // stands in the rival's lane: chooses the look
  Template PickUoEffect;
  AudioClip PickupSound;  // heard when the player's army takes it
  Ref<SceneObject> PlayerAirStrike;
  Ref<SceneObject> EnemyAirStrike;
  Ref<SceneObject> EnemyAirStrikeRed;
  Ref<Transform> tr;

  static void Describe(Schema<TriggerAirStrike>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace fm
