#pragma once
// Haptic patterns played once. Desktop has no actuator: the stand-in writes the trace event
// `haptic` {pattern}.
#include <string_view>

namespace fm {

class Engine;

enum class HapticPattern { Light, Warning };
const char* HapticPatternName(HapticPattern p);

class IHaptics {
 public:
  virtual ~IHaptics() = default;
  virtual void Play(HapticPattern pattern) = 0;
};

class HapticsStandIn : public IHaptics {
 public:
  explicit HapticsStandIn(Engine& engine) : engine_(engine) {}
  void Play(HapticPattern pattern) override;

 private:
  Engine& engine_;
};

}  // namespace fm
