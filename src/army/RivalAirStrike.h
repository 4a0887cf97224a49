#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// On a level template: how hard the rival's air strike hits on this level. Each of its bombs
// deals Damage, as the player's bombs deal the upgraded strike damage.
class RivalAirStrike : public Component {
 public:
  int Damage = 1;

  // The player's strike starts at 1 and its upgrades stop at 31: the rival's stays in that range.
  static constexpr int kMinDamage = 1;
  static constexpr int kMaxDamage = 31;

  static void Describe(Schema<RivalAirStrike>& s);
  void OnStart() override;
};

}  // namespace fm
