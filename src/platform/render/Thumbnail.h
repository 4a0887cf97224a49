#pragma once
// Pictures of templates: the meshes a template would show, framed by a camera of their own and
// drawn once into a texture (a sign's picture of what it offers). Collecting the meshes and
// framing them need no GL; the drawing is the renderer's (Renderer::TemplateThumbnail).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/DrawList.h"
#include "platform/render/Projection.h"

namespace fm {

class Engine;
class Template;

// Seen from in front, to the right and well above (about 43 degrees down): a model facing +z
// shows its front, its right side and its top, and a vehicle's picture is not much wider than
// it is tall.
inline const Vec3 kThumbnailDirection{-0.4f, -1.0f, -1.0f};

// The meshes of the template's active objects as it would be built at the origin facing +z.
// It is built into a scene of its own with its objects inactive, so none of its components
// runs a callback: nothing of it joins the game, and it draws no random numbers.
void CollectTemplateMeshes(Engine& engine, const Template& t, DrawList& out);

// The largest picture within `largest` pixels that has the proportions of everything the list
// draws as seen along `direction`: wide for a wide model, tall for a tall one, so that framed
// in it (FrameDrawList) the model fills it both ways. Zero for a list that draws nothing.
Vec2 PictureSize(const DrawList& list, Vec3 direction, Vec2 largest);

// A camera looking along `direction` at everything the list draws, fitted into a picture of
// `size` pixels with `margin` (a share of the size) left free on each side. None for a list
// that draws nothing.
std::optional<CameraMatrices> FrameDrawList(const DrawList& list, Vec3 direction, Vec2 size,
                                            float margin = 0.06f);

// A drawn picture: a GL texture and its pixels, RGBA rows top first, transparent where the
// model is not.
struct Thumbnail {
  unsigned Texture = 0;
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;
};

}  // namespace fm
