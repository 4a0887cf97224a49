#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// A volume that reloads the level at once when the player's runner enters it: no
// advertisement, no key changed, no report.
class RestartLevel : public Component {
 public:
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace fm
