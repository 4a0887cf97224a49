#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"

namespace fm {

// The launcher of an air strike, on the flyover's object: its animation moves the planes
// across the track and, at the moment of the drop, calls ExplodeAirStrike.
class AirStrike : public Component {
 public:
  int Damage = 1;
  Template AirBomb;
  std::vector<Ref<Transform>> airplanes;

  static void Describe(Schema<AirStrike>& s);
  // One bomb under each plane, pointing down; 1 marks them as the rival's.
  void ExplodeAirStrike(int isEnemy);
};

}  // namespace fm
