/*
 * Turns a template into a draw list and works out how to picture it. CollectTemplateMeshes builds
 * the template in a temporary scene and copies out what its mesh renderers would show. PictureSize
 * and FrameDrawList then both measure that list with BoxInView, so a picture size and a camera
 * made for the same direction agree. Nothing is kept between calls.
 */
#include "platform/render/Thumbnail.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/Prototype.h"
#include "platform/core/Scene.h"
#include "platform/core/Template.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace fm {

namespace {

// Active as built: itself and every parent up to the host (which is inactive on purpose).
bool ActiveUnder(const SceneObject& o, const Transform& host) {
  // Asks each object for its own flag, since the inactive host makes the whole hierarchy count as
  // inactive.
  for (const Transform* t = &o.GetTransform(); t && t != &host; t = t->Parent())
    if (!t->Owner().ActiveSelf()) return false;
  return true;
}

}  // namespace

void CollectTemplateMeshes(Engine& engine, const Template& t, DrawList& out) {
  out.Clear();
  if (!t.Proto()) return;
  Scene scratch(engine, "Thumbnail");
  SceneObject& host = scratch.CreateObject("Host");
  // Must come before Build, so that the objects are created under a parent that is already
  // inactive.
  host.SetActive(false);
  const Vec3 origin(0);
  const Quat facing = kIdentity;
  scratch.Build(*t.Proto(), &host.GetTransform(), &origin, &facing);
  scratch.ForEachObject([&](SceneObject& o) {
    if (&o == &host || !ActiveUnder(o, host.GetTransform())) return;
    const Mat4 world = o.GetTransform().WorldMatrix();
    for (const auto& c : o.Components()) {
      const auto* mr = dynamic_cast<const MeshRenderer*>(c.get());
      // A fully transparent mesh is left out, so it doesn't widen the box the picture is fitted to
      // either.
      if (!mr || !mr->Enabled() || mr->Color.a <= 0) continue;
      const Color& k = mr->Color;
      out.Add(mr->Mesh, k.a < 1 ? BlendMode::Transparent : BlendMode::Opaque,
              InstanceData{mr->ModelMatrix(world), Vec4(k.r, k.g, k.b, k.a),
                           Vec4(mr->Emissive.r, mr->Emissive.g, mr->Emissive.b, 0)});
    }
  });
}

namespace {

// The box in the axes of a camera looking along `forward` that holds every vertex drawn.
struct ViewBox {
  Quat Rotation;
  Vec3 Right, Up, Forward;
  Vec3 Lo, Hi;
};

// Measures real vertices rather than transformed bounding boxes, so the fit is tight for a rotated
// model. Lo and Hi are distances along Right, Up and Forward, not world coordinates.
std::optional<ViewBox> BoxInView(const DrawList& list, Vec3 direction) {
  if (list.Batches().empty()) return std::nullopt;
  ViewBox b;
  b.Forward = glm::normalize(direction);
  b.Rotation = LookRotation(b.Forward, Vec3(0, 1, 0));
  b.Right = b.Rotation * Vec3(1, 0, 0);
  b.Up = b.Rotation * Vec3(0, 1, 0);
  // Starts inside out, so the first vertex sets both corners.
  b.Lo = Vec3(std::numeric_limits<float>::max());
  b.Hi = Vec3(-std::numeric_limits<float>::max());
  MeshData meshes[DrawList::kMeshCount];
  for (const DrawBatch* batch : list.Batches()) {
    MeshData& m = meshes[static_cast<int>(batch->Mesh)];
    // Each kind of mesh is generated once, on first use, and shared by its batches.
    if (m.Positions.empty()) m = MakePrimitive(batch->Mesh);
    for (const InstanceData& in : batch->Instances)
      for (const Vec3& p : m.Positions) {
        const Vec3 w = Vec3(in.Model * Vec4(p, 1));
        const Vec3 c(glm::dot(w, b.Right), glm::dot(w, b.Up), glm::dot(w, b.Forward));
        b.Lo = glm::min(b.Lo, c);
        b.Hi = glm::max(b.Hi, c);
      }
  }
  return b;
}

}  // namespace

Vec2 PictureSize(const DrawList& list, Vec3 direction, Vec2 largest) {
  const std::optional<ViewBox> b = BoxInView(list, direction);
  if (!b || largest.x < 1 || largest.y < 1) return Vec2(0);
  // Keeps a flat or edge-on model from dividing by zero below.
  const Vec2 extent = glm::max(Vec2(b->Hi - b->Lo), Vec2(1e-3f));
  // The model's proportions (a margin of the same share on each side keeps them).
  const float aspect = extent.x / extent.y;
  // The side that hits its limit first decides. With 200 x 100 allowed, a 3 x 1 model has aspect 3
  // against 2 and gets 200 x 67 after rounding; a 1 x 1 model gets 100 x 100.
  const Vec2 size = aspect >= largest.x / largest.y ? Vec2(largest.x, largest.x / aspect)
                                                    : Vec2(largest.y * aspect, largest.y);
  // Whole pixels, and never thinner than a few of them.
  return glm::clamp(glm::round(size), glm::min(Vec2(4), largest), largest);
}

std::optional<CameraMatrices> FrameDrawList(const DrawList& list, Vec3 direction, Vec2 size,
                                            float margin) {
  if (size.x <= 0 || size.y <= 0) return std::nullopt;
  const std::optional<ViewBox> b = BoxInView(list, direction);
  if (!b) return std::nullopt;
  const Vec3 half = glm::max((b->Hi - b->Lo) * 0.5f, Vec3(1e-3f));
  const Vec3 mid = (b->Hi + b->Lo) * 0.5f;
  // Back from the camera's axes to world space, which works because the three axes are
  // perpendicular unit vectors.
  const Vec3 centre = b->Right * mid.x + b->Up * mid.y + b->Forward * mid.z;
  // A parallel view: the model keeps its proportions and fits the picture exactly.
  const float aspect = size.x / size.y;
  // A margin of 0.06 leaves 0.88 of the picture; the floor of 0.1 keeps a large margin from giving
  // zero or a negative share.
  const float fill = std::max(0.1f, 1.0f - 2.0f * margin);
  // Whichever way is tighter sets the scale. Half sizes 3 x 1 in a 200 x 100 picture give max(1, 3
  // / 2) = 1.5, then about 1.7 with the default margin.
  const float halfHeight = std::max(half.y, half.x / aspect) / fill;
  // Puts the camera one unit in front of the box's nearest face; the far plane lies one unit
  // behind its farthest.
  const float distance = half.z + 1.0f;
  CameraMatrices view = MakeCameraView(centre - b->Forward * distance, b->Rotation, 60.0f, 0.01f,
                                       distance + half.z + 1.0f, size);
  view.Projection = glm::ortho(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight,
                               0.01f, distance + half.z + 1.0f);
  // Recomputed because the projection was just replaced; the view matrix stays as it was.
  view.ViewProjection = view.Projection * view.View;
  return view;
}

}  // namespace fm
