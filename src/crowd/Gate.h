#pragma once
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"
#include "platform/ui/Label.h"

namespace fm {

// An arithmetic gate: adds to, subtracts from, multiplies or divides the crowd of any leader
// that enters it, every time one does; PassSound plays when it is the player's leader.
class Gate : public Component {
 public:
  int Number = 0;
  bool isPlus = false, isMinus = false, isMultiply = false, isDivide = false;
  bool isEnemyGate = false;
  Ref<Label> GateCanvas;
  Ref<Gate> ClosestGate;
  AudioClip PassSound;

  static void Describe(Schema<Gate>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;

  // The label's prefix by the first flag set; empty when none is.
  const char* Prefix() const;
  // True for a gate that adds or multiplies.
  bool Grows() const { return isPlus || isMultiply; }
};

}  // namespace fm
