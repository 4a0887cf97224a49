#pragma once
// Small helpers shared by the HUD's files: scene data may leave a HUD slot empty.
#include <string>

#include "platform/core/ComponentApi.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace fm::hud {

inline void Show(const Ref<SceneObject>& o, bool on) {
  if (o) o->SetActive(on);
}
inline void SetText(const Ref<Label>& l, const std::string& text) {
  if (l) l->SetText(text);
}
inline void SetSprite(const Ref<Image>& i, const Sprite& s) {
  if (i) i->Sprite = s;
}

}  // namespace fm::hud
