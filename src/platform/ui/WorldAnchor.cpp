/*
 * Registers the anchor's fields by name and gives its object a RectTransform on creation if it has
 * none, as layout needs one.
 */
#include "platform/ui/WorldAnchor.h"

#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(WorldAnchor);

void WorldAnchor::Describe(Schema<WorldAnchor>& s) {
  s.Field("Target", &WorldAnchor::Target)
      .Field("Offset", &WorldAnchor::Offset)
      .Field("KeepInside", &WorldAnchor::KeepInside);
}

void WorldAnchor::OnCreate() {
  if (!GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
}

}  // namespace fm
