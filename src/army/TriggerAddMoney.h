#pragma once
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"

namespace fm {

// Money on the track: credited to the army that runs through it (the rival ignores money).
class TriggerAddMoney : public Component {
 public:
  int MoneyToAdd = 0;
  Template PickUoEffect;
  AudioClip PickupSound;  // heard when the player's army takes it
  Ref<Transform> tr;

  static void Describe(Schema<TriggerAddMoney>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace fm
