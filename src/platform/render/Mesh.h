#pragma once
// CPU-side triangle meshes for the built-in primitives. No GL here: the renderer uploads these.
// Axes: x right, y up, z forward. Triangles wind counter-clockwise seen from outside, so
// (b - a) x (c - a) points out of the surface.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace fm {

struct MeshData {
  std::vector<glm::vec3> Positions, Normals;
  std::vector<uint32_t> Indices;
};

enum class PrimitiveMesh { Box, Sphere, Cylinder, Capsule, Plane };

// Unit cube centred at the origin, side 1; each face has its own vertices (flat shading).
MeshData MakeBox();
// Radius 0.5 at the origin. segments: slices around y (at least 3); rings: bands from pole to
// pole (at least 2).
MeshData MakeSphere(int segments, int rings);
// Radius 0.5, y from -1 to 1, smooth sides and flat caps. segments: at least 3.
MeshData MakeCylinder(int segments);
// Radius 0.5, y from -1 to 1: a unit-tall tube between two half-spheres. rings: bands in each
// half-sphere (at least 1).
MeshData MakeCapsule(int segments, int rings);
// 10 x 10 in xz at y = 0, facing +y only.
MeshData MakePlane();

MeshData MakePrimitive(PrimitiveMesh primitive);
// "box", "sphere", "cylinder", "capsule", "plane" (lower case, as written in content files).
std::optional<PrimitiveMesh> PrimitiveFromName(std::string_view name);

}  // namespace fm
