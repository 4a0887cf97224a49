#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/render/Mesh.h"

namespace fm {

// Content names meshes as written in files: "box", "sphere", "cylinder", "capsule", "plane".
template <>
struct FieldTraits<PrimitiveMesh> {
  using Parsed = PrimitiveMesh;
  static std::string Name() { return "mesh name (box, sphere, cylinder, capsule, plane)"; }
  static Parsed Parse(const Value& v, CompileContext& ctx);
  static PrimitiveMesh Resolve(const Parsed& p, ApplyContext&) { return p; }
  static Value ToValue(const PrimitiveMesh& m);
};
const char* PrimitiveName(PrimitiveMesh m);

// Draws a built-in mesh at its object, lit by the scene's light. Colour alpha below 1 draws
// blended (after everything opaque). Objects sharing a mesh and blend are drawn together.
class MeshRenderer : public Component {
 public:
  PrimitiveMesh Mesh = PrimitiveMesh::Box;
  fm::Color Color{1, 1, 1, 1};
  fm::Color Emissive{0, 0, 0, 1};  // added after lighting (glow, muzzle flashes)
  // A pose relative to the object, so one object can show a part without a child.
  Vec3 Offset{0, 0, 0};
  Vec3 Rotation{0, 0, 0};  // Euler degrees
  Vec3 Scale{1, 1, 1};

  static void Describe(Schema<MeshRenderer>& s);
  Mat4 ModelMatrix() const;
  // The same from the object's world matrix, when the caller has it.
  Mat4 ModelMatrix(const Mat4& objectWorld) const;

  // Listed among the scene's enabled components, which the draw list walks.
  void OnEnable() override;

 private:
  // The pose relative to the object as a matrix, worked out again only when Offset, Rotation
  // or Scale have changed since: the draw list asks for it every frame.
  mutable Vec3 poseOffset_{0, 0, 0}, poseRotation_{0, 0, 0}, poseScale_{1, 1, 1};
  mutable Mat4 pose_{1.0f};
  mutable bool poseIsIdentity_ = true;
};

// A soft dark disc on the ground under its object: a cheap stand-in for a shadow. Fainter
// and smaller the higher the object is above GroundY.
class BlobShadow : public Component {
 public:
  float Radius = 0.5f;
  float Opacity = 0.35f;
  float GroundY = 0;
  float FadeHeight = 6;  // no shadow at all this far above the ground

  static void Describe(Schema<BlobShadow>& s);
  void OnEnable() override;
};

}  // namespace fm
