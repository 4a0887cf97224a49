#pragma once
#include "platform/core/Engine.h"

namespace fm {

// Money on the track: credited to the army that runs through it (the rival ignores money).
class TriggerAddMoney : public Component {
 public:
  int MoneyToAdd = 0;
  Template PickUoEffect;
  Ref<Transform> tr;

  static void Describe(Schema<TriggerAddMoney>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace fm
