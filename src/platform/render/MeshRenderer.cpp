/*
 * Holds the mesh and blob shadow components' field schemas, the conversion of mesh names to and
 * from content values, and the model matrix of a renderer. Both components register with the scene
 * when enabled. The matrix combines the object's world matrix with a cached local pose.
 */
#include "platform/render/MeshRenderer.h"

#include <glm/gtc/matrix_transform.hpp>

namespace fm {

FM_COMPONENT(MeshRenderer);
FM_COMPONENT(BlobShadow);

// These names must stay the ones PrimitiveFromName accepts, or a value written by ToValue could
// not be parsed back.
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
  // Relies on Fail not returning: m is empty here for an unknown name.
  return *m;
}

Value FieldTraits<PrimitiveMesh>::ToValue(const PrimitiveMesh& m) {
  return Value(PrimitiveName(m));
}

void MeshRenderer::Describe(Schema<MeshRenderer>& s) {
  s.Field("Mesh", &MeshRenderer::Mesh)
      .Field("Color", &MeshRenderer::Color)
      .Field("Emissive", &MeshRenderer::Emissive)
      .Field("Offset", &MeshRenderer::Offset)
      .Field("Rotation", &MeshRenderer::Rotation)
      .Field("Scale", &MeshRenderer::Scale);
}

void MeshRenderer::OnEnable() {
  Owner().GetScene().TrackEnabled(*this);
}

Mat4 MeshRenderer::ModelMatrix() const {
  return ModelMatrix(GetTransform().WorldMatrix());
}

// Const, yet it refreshes the mutable cache, so calls on one renderer must not overlap across
// threads. The cache starts out matching the default fields, so an untouched pose is never built.
Mat4 MeshRenderer::ModelMatrix(const Mat4& objectWorld) const {
  if (Offset != poseOffset_ || Rotation != poseRotation_ || Scale != poseScale_) {
    poseOffset_ = Offset;
    poseRotation_ = Rotation;
    poseScale_ = Scale;
    poseIsIdentity_ = Offset == Vec3(0) && Rotation == Vec3(0) && Scale == Vec3(1);
    // Applied right to left: scale, rotate, then move. With Scale 2, no rotation and Offset (0, 1,
    // 0), mesh point (0.5, 0, 0) lands at (1, 1, 0).
    pose_ = glm::translate(Mat4(1.0f), Offset) * glm::mat4_cast(Euler(Rotation)) *
            glm::scale(Mat4(1.0f), Scale);
  }
  return poseIsIdentity_ ? objectWorld : objectWorld * pose_;
}

void BlobShadow::Describe(Schema<BlobShadow>& s) {
  s.Field("Radius", &BlobShadow::Radius)
      .Field("Opacity", &BlobShadow::Opacity)
      .Field("GroundY", &BlobShadow::GroundY)
      .Field("FadeHeight", &BlobShadow::FadeHeight);
}

void BlobShadow::OnEnable() {
  Owner().GetScene().TrackEnabled(*this);
}

}  // namespace fm
