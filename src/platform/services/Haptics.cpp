/*
 * Plays a pattern by emitting its name as a trace event; a value outside the enum is traced as
 * "unknown".
 */
#include "platform/services/Haptics.h"

#include "platform/core/Engine.h"

namespace fm {

const char* HapticPatternName(HapticPattern p) {
  switch (p) {
    case HapticPattern::Light:
      return "light";
    case HapticPattern::Warning:
      return "warning";
  }
  return "unknown";
}

void HapticsStandIn::Play(HapticPattern pattern) {
  engine_.Emit("haptic", {{"pattern", HapticPatternName(pattern)}});
}

}  // namespace fm
