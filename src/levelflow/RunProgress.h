#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/core/KeptLookup.h"
#include "platform/ui/Image.h"
#include "units/IRunDistance.h"

namespace fm {

class Finish;

// The run display's bar of the distance covered: empty at the start line, full at the
// finish; hidden where the level has no finish line.
class RunProgress : public Component, public IRunDistance {
 public:
  Ref<SceneObject> Bar;  // shown while there is a finish to run to
  Ref<Image> Fill;       // FillAmount is the share of the way

  static void Describe(Schema<RunProgress>& s);
  void OnStart() override;
  void OnUpdate() override;
  float Share() const override;

 private:
  float ShareTo(const Finish* finish) const;
  float startZ_ = 0;
  mutable KeptLookup<Finish> finish_;  // asked every frame, by the bar and the run display
};

}  // namespace fm
