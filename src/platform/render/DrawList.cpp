#include "platform/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Projection.h"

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

namespace {

// What the culling and the detail level need of a model matrix, worked out once: its
// columns' lengths and its centre.
struct Stretch {
  float X, Y, Z;
  Vec3 Centre;
  explicit Stretch(const Mat4& m)
      : X(glm::length(Vec3(m[0]))),
        Y(glm::length(Vec3(m[1]))),
        Z(glm::length(Vec3(m[2]))),
        Centre(m[3]) {}
};

Detail LevelOf(PrimitiveMesh mesh, const Stretch& s, float distance, bool allCoarse = false) {
  if (mesh == PrimitiveMesh::Box || mesh == PrimitiveMesh::Plane) return Detail::Fine;
  if (allCoarse) return Detail::Coarse;
  return std::max({s.X, s.Y, s.Z}) < DrawList::kCoarseBelow * std::max(distance, 1.0f)
             ? Detail::Coarse
             : Detail::Fine;
}

}  // namespace

Detail DrawList::LevelFor(PrimitiveMesh mesh, const Mat4& model, const Vec3* eye) {
  if (!eye) return Detail::Fine;
  const Stretch s(model);
  return LevelOf(mesh, s, glm::distance(s.Centre, *eye));
}

void DrawList::Clear() {
  for (auto& s : slots_) s.Instances.clear();
  ordered_.clear();
  culled_ = 0;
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

// Small before large: what stands on the ground, the track and the arena is drawn before
// them, so most of their hidden pixels fail the depth test instead of being shaded and then
// covered. (On a software rasteriser that halves the pixels shaded at a level's finish.)
void DrawList::SortOpaqueBySize() {
  for (int i = 0; i < kMeshCount * kDetailCount; ++i) {  // the opaque slots come first
    std::vector<InstanceData>& in = slots_[i].Instances;
    if (in.size() < 2) continue;
    keys_.clear();
    for (std::size_t k = 0; k < in.size(); ++k) {
      const Mat4& m = in[k].Model;
      keys_.push_back({glm::dot(Vec3(m[0]), Vec3(m[0])) + glm::dot(Vec3(m[1]), Vec3(m[1])) +
                           glm::dot(Vec3(m[2]), Vec3(m[2])),
                       static_cast<uint32_t>(k)});
    }
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted_.clear();
    for (const auto& key : keys_) sorted_.push_back(in[key.second]);
    in.swap(sorted_);
  }
}

DrawView MakeDrawView(const CameraMatrices& camera, const SceneSettings& settings) {
  DrawView v{camera.ViewProjection, camera.Position};
  // The shader's fog is whole from here on: everything is the clear colour.
  if (settings.fog) v.HiddenBeyond = std::max(settings.fogEnd, settings.fogStart + 0.001f);
  return v;
}

namespace {

// The unit meshes' extent about their origin: half sizes along each axis, and the radius of
// the sphere that holds them.
struct MeshExtent {
  Vec3 Half;
  float Radius;
};
MeshExtent ExtentOf(PrimitiveMesh mesh) {
  switch (mesh) {
    case PrimitiveMesh::Box:
      return {Vec3(0.5f), 0.8660254f};
    case PrimitiveMesh::Sphere:
      return {Vec3(0.5f), 0.5f};
    case PrimitiveMesh::Cylinder:
      return {Vec3(0.5f, 1, 0.5f), 1.118034f};
    case PrimitiveMesh::Capsule:
      return {Vec3(0.5f, 1, 0.5f), 1.0f};
    case PrimitiveMesh::Plane:
      break;
  }
  return {Vec3(5, 0, 5), 7.0710678f};
}

// How far from its centre the model can take a point of the mesh. Two bounds that hold under
// any rotation, scale and shear, each tight where the other is loose (flat or long shapes,
// round ones): the columns weighted by the half sizes, and the radius times the columns'
// joint length.
float Reach(PrimitiveMesh mesh, const Stretch& s) {
  const MeshExtent e = ExtentOf(mesh);
  return std::min(e.Half.x * s.X + e.Half.y * s.Y + e.Half.z * s.Z,
                  e.Radius * std::sqrt(s.X * s.X + s.Y * s.Y + s.Z * s.Z));
}

}  // namespace

// The six planes of a view's clip volume (inward normals, unit length) and the fog's reach.
struct DrawList::Frustum {
  Vec4 Planes[6];
  Vec3 Eye;
  float HiddenBeyond;

  explicit Frustum(const DrawView& v) : Eye(v.Eye), HiddenBeyond(v.HiddenBeyond) {
    const Mat4& m = v.ViewProjection;
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const Vec4 w = row(3);
    for (int i = 0; i < 3; ++i) {
      Planes[2 * i] = w + row(i);
      Planes[2 * i + 1] = w - row(i);
    }
    for (Vec4& p : Planes) {
      float n = glm::length(Vec3(p));
      if (n > 0) p /= n;
    }
  }

  // False only when the mesh is wholly outside a plane or wholly beyond the fog; distance is
  // the centre's from the eye.
  bool MaySee(PrimitiveMesh mesh, const Stretch& s, float distance) const {
    const float reach = Reach(mesh, s);
    if (distance - reach >= HiddenBeyond) return false;
    for (const Vec4& p : Planes)
      if (glm::dot(Vec3(p), s.Centre) + p.w < -reach) return false;
    return true;
  }
};

void DrawList::Build(const Scene& scene, const Vec3* eye) {
  Collect(scene, eye, nullptr, false);
}

void DrawList::Build(const Scene& scene, const DrawView& view) {
  const Frustum seen(view);
  Collect(scene, &view.Eye, &seen, view.AllCoarse);
}

void DrawList::Collect(const Scene& scene, const Vec3* eye, const Frustum* seen, bool allCoarse) {
  for (auto& s : slots_) s.Instances.clear();
  culled_ = 0;
  // Renderers come in runs on one object or on siblings: the object's and its parent's world
  // matrices are worked out once per run instead of once per renderer.
  const Transform* parent = nullptr;
  Mat4 parentWorld(1.0f);
  const Transform* object = nullptr;
  Mat4 objectWorld(1.0f);
  for (const MeshRenderer* mr : scene.EnabledOf<MeshRenderer>()) {
    const Color& c = mr->Color;
    if (c.a <= 0) continue;
    BlendMode blend = c.a < 1 ? BlendMode::Transparent : BlendMode::Opaque;
    const Transform& t = mr->GetTransform();
    if (&t != object) {
      if (t.Parent() && t.Parent() != parent) {
        parent = t.Parent();
        parentWorld = parent->WorldMatrix();
      }
      object = &t;
      objectWorld = t.Parent() ? parentWorld * t.LocalMatrix() : t.LocalMatrix();
    }
    const Mat4 model = mr->ModelMatrix(objectWorld);
    const Stretch stretch(model);
    const float distance = eye ? glm::distance(stretch.Centre, *eye) : 0;
    if (seen && !seen->MaySee(mr->Mesh, stretch, distance)) {
      ++culled_;
      continue;
    }
    Slot(mr->Mesh, blend, eye ? LevelOf(mr->Mesh, stretch, distance, allCoarse) : Detail::Fine)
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
    if (seen &&
        !seen->MaySee(PrimitiveMesh::Plane, Stretch(m), glm::distance(Vec3(m[3]), seen->Eye))) {
      ++culled_;
      continue;
    }
    Slot(PrimitiveMesh::Plane, BlendMode::Shadow, Detail::Fine)
        .Instances.push_back(InstanceData{m, Vec4(0, 0, 0, alpha), Vec4(0)});
  }
  SortOpaqueBySize();
  Order();
}

std::size_t DrawList::InstanceCount() const {
  std::size_t n = 0;
  for (const DrawBatch* b : ordered_) n += b->Instances.size();
  return n;
}

}  // namespace fm
