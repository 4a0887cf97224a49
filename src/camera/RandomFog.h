#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"

namespace fm {

// Picks the scene's fog colour from a list when the level loads.
class RandomFog : public Component {
 public:
  std::vector<Color> colors;

  static void Describe(Schema<RandomFog>& s);
  void OnStart() override;
};

}  // namespace fm
