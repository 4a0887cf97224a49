/*
 * Describes a model picture's fields, makes sure it has a RectTransform, and asks the renderer for
 * the thumbnail at start.
 */
#include "platform/ui/ModelImage.h"

#include "platform/render/Renderer.h"
#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(ModelImage);

void ModelImage::Describe(Schema<ModelImage>& s) {
  s.Field("Model", &ModelImage::Model)
      .Field("Fallback", &ModelImage::Fallback)
      .Field("Color", &ModelImage::Color);
}

void ModelImage::OnCreate() {
  if (!GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
}

void ModelImage::OnStart() {
  // The result is dropped, and without a renderer nothing is requested.
  if (Renderer* r = Renderer::Find()) r->TemplateThumbnail(Model);
}

}  // namespace fm
