#pragma once
#include <string>
#include <vector>

#include "platform/core/ComponentApi.h"

namespace fm {

// In the start scene: loads the gameplay scene variant of the player's experiment samples.
class AB_Test : public Component {
 public:
  static constexpr const char* kDesignSample = "design";
  static constexpr const char* kBonusSample = "bonus";
  // The experiment samples the game runs (the publisher services draw and keep them).
  static std::vector<std::string> Samples() { return {kDesignSample, kBonusSample}; }

  void OnStart() override;
};

}  // namespace fm
