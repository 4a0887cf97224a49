#pragma once
// A sprite drawn in its object's rectangle, tinted by Color.
#include "platform/core/ComponentApi.h"
#include "platform/ui/Sprite.h"

namespace fm {

class Image : public Component {
 public:
  fm::Sprite Sprite;
  fm::Color Color{1, 1, 1, 1};  // multiplies the sprite's colours
  bool RaycastTarget = true;    // takes clicks away from what lies under it
  float FillAmount = 1;         // share of the width drawn, from the left (bars)

  static void Describe(Schema<Image>& s);
  void OnCreate() override;
};

}  // namespace fm
