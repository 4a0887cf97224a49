#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/core/KeptLookup.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/WorldAnchor.h"

namespace fm {

class IRunState;
class IArmySize;

// The count over one army's runner, shown once the run is going: its label holds the army's
// size from the frame the size changes, and its anchor follows what the army says to follow. When
// the army is wiped out once the run is going, the count turns WipedOutColor, pulses once and shows
// the WipedOut line; the run goes on (the finish decides), and new units bring the count back.
class ArmyCount : public Component {
 public:
  bool Rival = false;  // which army: the player's or the rival's
  Ref<Label> Count;
  Ref<WorldAnchor> Anchor;
  Ref<SceneObject> WipedOut;
  fm::Color WipedOutColor{1, 0.2f, 0.16f, 1};
  float PulseScale = 1.6f;    // the count's size at the pulse's start
  float PulseSeconds = 0.6f;  // back to its own size after this long (unscaled time)
  // Metres higher over a stand-in for the runner (a boss): above its health label.
  float StandInLift = 2.6f;

  static void Describe(Schema<ArmyCount>& s);
  void OnStart() override;
  void OnLateUpdate() override;

  bool ShowsWipedOut() const { return wipedOut_; }

 private:
  IArmySize* Army();
  Ref<Component> army_;            // the army found, for its liveness
  IArmySize* armySize_ = nullptr;  // the same army, cast once
  fm::Color colour_{1, 1, 1, 1};
  Vec3 offset_{0, 0, 0};
  int shown_ = -1;
  bool hadUnits_ = false;
  KeptLookup<IRunState> run_;  // asked every frame
  bool wipedOut_ = false;
  float pulse_ = 0;  // seconds of the pulse still to run
};

}  // namespace fm
