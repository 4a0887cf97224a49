#include "platform/render/MeshRenderer.h"

#include <glm/gtc/matrix_transform.hpp>

namespace fm {

FM_COMPONENT(MeshRenderer);
FM_COMPONENT(BlobShadow);

const char* PrimitiveName(PrimitiveMesh m) {
  switch (m) {
    case PrimitiveMesh::Box:
      return "box";
    case PrimitiveMesh::Sphere:
      return "sphere";
    case PrimitiveMesh::Cylinder:
      return "cylinder";
    case PrimitiveMesh::Capsule:
      return "capsule";
    case PrimitiveMesh::Plane:
      return "plane";
  }
  return "box";
}

PrimitiveMesh FieldTraits<PrimitiveMesh>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsString()) ctx.Fail(std::string("expected a mesh name, got ") + v.KindName());
  auto m = PrimitiveFromName(v.AsString());
  if (!m) ctx.Fail("unknown mesh '" + v.AsString() + "' (box, sphere, cylinder, capsule, plane)");
  return *m;
}

Value FieldTraits<PrimitiveMesh>::ToValue(const PrimitiveMesh& m) {
  return Value(PrimitiveName(m));
}

namespace {
// Swap-remove lists: enabling and disabling thousands of units stays O(1).
template <class T>
void Join(std::vector<T*>& list, T* self, int& index) {
  if (index >= 0) return;
  index = static_cast<int>(list.size());
  list.push_back(self);
}
template <class T>
void Leave(std::vector<T*>& list, int& index, int T::*indexMember) {
  if (index < 0) return;
  T* last = list.back();
  list[index] = last;
  last->*indexMember = index;
  list.pop_back();
  index = -1;
}
}  // namespace

void MeshRenderer::Describe(Schema<MeshRenderer>& s) {
  s.Field("Mesh", &MeshRenderer::Mesh)
      .Field("Color", &MeshRenderer::Color)
      .Field("Emissive", &MeshRenderer::Emissive)
      .Field("Offset", &MeshRenderer::Offset)
      .Field("Rotation", &MeshRenderer::Rotation)
      .Field("Scale", &MeshRenderer::Scale);
}

std::vector<MeshRenderer*>& MeshRenderer::List() {
  static std::vector<MeshRenderer*> list;
  return list;
}

void MeshRenderer::OnEnable() {
  Join(List(), this, index_);
}

void MeshRenderer::OnDisable() {
  Leave(List(), index_, &MeshRenderer::index_);
}

Mat4 MeshRenderer::ModelMatrix() const {
  Mat4 m = GetTransform().WorldMatrix();
  if (Offset != Vec3(0) || Rotation != Vec3(0) || Scale != Vec3(1))
    m = m * glm::translate(Mat4(1.0f), Offset) * glm::mat4_cast(Euler(Rotation)) *
        glm::scale(Mat4(1.0f), Scale);
  return m;
}

void BlobShadow::Describe(Schema<BlobShadow>& s) {
  s.Field("Radius", &BlobShadow::Radius)
      .Field("Opacity", &BlobShadow::Opacity)
      .Field("GroundY", &BlobShadow::GroundY)
      .Field("FadeHeight", &BlobShadow::FadeHeight);
}

std::vector<BlobShadow*>& BlobShadow::List() {
  static std::vector<BlobShadow*> list;
  return list;
}

void BlobShadow::OnEnable() {
  Join(List(), this, index_);
}

void BlobShadow::OnDisable() {
  Leave(List(), index_, &BlobShadow::index_);
}

}  // namespace fm
