/*
 * Lists the image's content fields and, on creation, adds a RectTransform if the object has none,
 * leaving an existing one alone.
 */
#include "platform/ui/Image.h"

#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(Image);

void Image::Describe(Schema<Image>& s) {
  s.Field("Sprite", &Image::Sprite)
      .Field("Color", &Image::Color)
      .Field("RaycastTarget", &Image::RaycastTarget)
      .Field("FillAmount", &Image::FillAmount);
}

void Image::OnCreate() {
  if (!GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
}

}  // namespace fm
