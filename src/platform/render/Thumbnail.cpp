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
  host.SetActive(false);
  const Vec3 origin(0);
  const Quat facing = kIdentity;
  scratch.Build(*t.Proto(), &host.GetTransform(), &origin, &facing);
  scratch.ForEachObject([&](SceneObject& o) {
    if (&o == &host || !ActiveUnder(o, host.GetTransform())) return;
    const Mat4 world = o.GetTransform().WorldMatrix();
    for (const auto& c : o.Components()) {
      const auto* mr = dynamic_cast<const MeshRenderer*>(c.get());
      if (!mr || !mr->Enabled() || mr->Color.a <= 0) continue;
      const Color& k = mr->Color;
      out.Add(mr->Mesh, k.a < 1 ? BlendMode::Transparent : BlendMode::Opaque,
              InstanceData{mr->ModelMatrix(world), Vec4(k.r, k.g, k.b, k.a),
                           Vec4(mr->Emissive.r, mr->Emissive.g, mr->Emissive.b, 0)});
    }
  });
}

std::optional<CameraMatrices> FrameDrawList(const DrawList& list, Vec3 direction, Vec2 size,
                                            float margin) {
  if (list.Batches().empty() || size.x <= 0 || size.y <= 0) return std::nullopt;
  const Vec3 forward = glm::normalize(direction);
  const Quat rotation = LookRotation(forward, Vec3(0, 1, 0));
  const Vec3 right = rotation * Vec3(1, 0, 0), up = rotation * Vec3(0, 1, 0);
  // The box in the camera's axes that holds every vertex drawn.
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  MeshData meshes[DrawList::kMeshCount];
  for (const DrawBatch* b : list.Batches()) {
    MeshData& m = meshes[static_cast<int>(b->Mesh)];
    if (m.Positions.empty()) m = MakePrimitive(b->Mesh);
    for (const InstanceData& in : b->Instances)
      for (const Vec3& p : m.Positions) {
        const Vec3 w = Vec3(in.Model * Vec4(p, 1));
        const Vec3 c(glm::dot(w, right), glm::dot(w, up), glm::dot(w, forward));
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
      }
  }
  const Vec3 half = glm::max((hi - lo) * 0.5f, Vec3(1e-3f));
  const Vec3 mid = (hi + lo) * 0.5f;
  const Vec3 centre = right * mid.x + up * mid.y + forward * mid.z;
  // A parallel view: the model keeps its proportions and fits the picture exactly.
  const float aspect = size.x / size.y;
  const float fill = std::max(0.1f, 1.0f - 2.0f * margin);
  const float halfHeight = std::max(half.y, half.x / aspect) / fill;
  const float distance = half.z + 1.0f;
  CameraMatrices view = MakeCameraView(centre - forward * distance, rotation, 60.0f, 0.01f,
                                       distance + half.z + 1.0f, size);
  view.Projection = glm::ortho(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight,
                               0.01f, distance + half.z + 1.0f);
  view.ViewProjection = view.Projection * view.View;
  return view;
}

}  // namespace fm
