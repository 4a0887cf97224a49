#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/ui/RectTransform.h"

namespace fm {

// On the first level, once the run has started: a hand sweeping left and right that shows
// how to steer, gone for good as soon as the player drags.
class HandHint : public Component {
 public:
  Ref<SceneObject> Hint;    // the whole hint, shown while it is needed
  Ref<RectTransform> Hand;  // swept across
  float Sweep = 180;        // canvas units either side
  float SweepsPerSecond = 0.6f;

  static void Describe(Schema<HandHint>& s);
  void OnStart() override;
  void OnUpdate() override;

 private:
  bool firstLevel_ = false;
  bool steered_ = false;
  float baseX_ = 0;
  float phase_ = 0;
};

}  // namespace fm
