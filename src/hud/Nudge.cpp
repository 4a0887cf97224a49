#include "hud/Nudge.h"

#include <cmath>

#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(Nudge);

void Nudge::Describe(Schema<Nudge>& s) {
  s.Field("Seconds", &Nudge::Seconds)
      .Field("Pixels", &Nudge::Pixels)
      .Field("Swings", &Nudge::Swings)
      .Method("Play", &Nudge::Play);
}

void Nudge::Play() {
  left_ = Seconds;
}

void Nudge::OnUpdate() {
  if (left_ <= 0) return;
  left_ = std::max(0.0f, left_ - Time::UnscaledDelta());
  const float t = Seconds > 0 ? 1 - left_ / Seconds : 1;
  // Dies away towards its end, and ends at rest.
  Apply(left_ > 0 ? Pixels * (1 - t) * std::sin(t * Swings * 6.2831853f) : 0);
}

void Nudge::OnDisable() {
  left_ = 0;
  Apply(0);
}

// Relative to wherever the rectangle is: layout or code may move it meanwhile.
void Nudge::Apply(float offset) {
  if (auto* rt = GetComponent<RectTransform>()) {
    rt->AnchoredPosition.x += offset - applied_;
    applied_ = offset;
  }
}

}  // namespace fm
