#include "platform/render/DrawList.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/MeshRenderer.h"

namespace fm {

DrawBatch& DrawList::Slot(PrimitiveMesh mesh, BlendMode blend, Detail level) {
  // Laid out in drawing order: by blend first.
  int i = (static_cast<int>(blend) * kMeshCount + static_cast<int>(mesh)) * kDetailCount +
          static_cast<int>(level);
  DrawBatch& b = slots_[i];
  b.Mesh = mesh;
  b.Blend = blend;
  b.Level = level;
  return b;
}

Detail DrawList::LevelFor(PrimitiveMesh mesh, const Mat4& model, const Vec3* eye) {
  if (!eye || mesh == PrimitiveMesh::Box || mesh == PrimitiveMesh::Plane) return Detail::Fine;
  float size = std::max(
      {glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
  float distance = std::max(glm::distance(Vec3(model[3]), *eye), 1.0f);
  return size < kCoarseBelow * distance ? Detail::Coarse : Detail::Fine;
}

void DrawList::Clear() {
  for (auto& s : slots_) s.Instances.clear();
  ordered_.clear();
}

void DrawList::Add(PrimitiveMesh mesh, BlendMode blend, const InstanceData& instance,
                   Detail level) {
  Slot(mesh, blend, level).Instances.push_back(instance);
  Order();
}

void DrawList::Order() {
  ordered_.clear();
  for (const auto& s : slots_)  // slots are laid out in drawing order
    if (!s.Instances.empty()) ordered_.push_back(&s);
}

void DrawList::Build(const Scene& scene, const Vec3* eye) {
  for (auto& s : slots_) s.Instances.clear();
  for (const MeshRenderer* mr : scene.EnabledOf<MeshRenderer>()) {
    const Color& c = mr->Color;
    if (c.a <= 0) continue;
    BlendMode blend = c.a < 1 ? BlendMode::Transparent : BlendMode::Opaque;
    Mat4 model = mr->ModelMatrix();
    Slot(mr->Mesh, blend, LevelFor(mr->Mesh, model, eye))
        .Instances.push_back(InstanceData{model, Vec4(c.r, c.g, c.b, c.a),
                                          Vec4(mr->Emissive.r, mr->Emissive.g, mr->Emissive.b, 0)});
  }
  for (const BlobShadow* bs : scene.EnabledOf<BlobShadow>()) {
    Vec3 p = bs->GetTransform().Position();
    float height = std::max(0.0f, p.y - bs->GroundY);
    float fade = bs->FadeHeight > 0 ? 1.0f - Clamp01(height / bs->FadeHeight) : 1.0f;
    float alpha = bs->Opacity * fade;
    if (alpha <= 0 || bs->Radius <= 0) continue;
    // The plane mesh is 10 x 10: scale it to the disc's diameter; a little above the ground
    // so it never fights with it.
    float s = 2.0f * bs->Radius * (0.6f + 0.4f * fade) / 10.0f;
    Mat4 m = glm::translate(Mat4(1.0f), Vec3(p.x, bs->GroundY + 0.03f, p.z)) *
             glm::scale(Mat4(1.0f), Vec3(s, 1, s));
    Slot(PrimitiveMesh::Plane, BlendMode::Shadow, Detail::Fine)
        .Instances.push_back(InstanceData{m, Vec4(0, 0, 0, alpha), Vec4(0)});
  }
  Order();
}

std::size_t DrawList::InstanceCount() const {
  std::size_t n = 0;
  for (const DrawBatch* b : ordered_) n += b->Instances.size();
  return n;
}

}  // namespace fm
