#pragma once
#include "platform/core/Engine.h"

namespace fm {

// In the start scene: loads the gameplay scene variant of the player's experiment samples.
class AB_Test : public Component {
 public:
  void OnStart() override;
};

}  // namespace fm
