#pragma once
// A picture of a template's model in its object's rectangle (centred, keeping its
// proportions): the renderer draws it once and keeps it. Where there is no picture (no
// window, or a template that draws nothing) the Fallback sprite is drawn instead.
#include "platform/core/ComponentApi.h"
#include "platform/ui/Sprite.h"

namespace fm {

class ModelImage : public Component {
 public:
  fm::Template Model;
  fm::Sprite Fallback;
  fm::Color Color{1, 1, 1, 1};  // multiplies the picture's (or the fallback's) colours

  static void Describe(Schema<ModelImage>& s);
  void OnCreate() override;
  // The picture is drawn here, before the first frame shows it.
  void OnStart() override;
};

}  // namespace fm
