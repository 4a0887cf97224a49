/*
 * Checks the generated primitive meshes as geometry, without a renderer. A table of closed shapes
 * pairs each generator with a distance function, bounds and a volume, and the MeshClosed tests run
 * every row through index, edge, volume, surface and normal checks. The plane is open and encloses
 * nothing, so it has a test of its own, and the last test covers the lookup from names to
 * primitives.
 */
#include "platform/render/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <utility>

namespace fm {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Vertices nearer than this count as one point. It has to stay well below the shortest edge, or
// welding would collapse real triangles.
constexpr float kWeld = 1e-5f;

// Does no range checks: k must be 0 to 2 and the triangle must exist.
glm::vec3 Corner(const MeshData& m, size_t triangle, int k) {
  return m.Positions[m.Indices[triangle * 3 + k]];
}

// The length is twice the triangle's area and the direction follows the winding, outward when the
// corners run counter-clockwise seen from outside.
glm::vec3 FaceCross(const MeshData& m, size_t t) {
  glm::vec3 a = Corner(m, t, 0), b = Corner(m, t, 1), c = Corner(m, t, 2);
  return glm::cross(b - a, c - a);
}

// Signed distances to the ideal surfaces, used to check that vertices sit on them.
float BoxDistance(glm::vec3 p) {
  // Positive parts of q measure how far the point is outside, and the largest negative one how
  // deep it is inside. (0.7, 0, 0) gives 0.2, the centre gives -0.5, and a point on a face gives
  // 0.
  glm::vec3 q = glm::abs(p) - glm::vec3(0.5f);
  return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
}
float SphereDistance(glm::vec3 p) {
  return glm::length(p) - 0.5f;
}
float CylinderDistance(glm::vec3 p) {
  // Reduces the point to two distances, past the side and past the caps. (0.3, 1, 0) gives (-0.2,
  // 0) and so 0: points inside a cap's rim lie on the surface too.
  glm::vec2 d(glm::length(glm::vec2(p.x, p.z)) - 0.5f, std::abs(p.y) - 1.0f);
  return std::min(std::max(d.x, d.y), 0.0f) + glm::length(glm::max(d, 0.0f));
}
float CapsuleDistance(glm::vec3 p) {
  // Measures from the nearest point of the axis between y = -0.5 and 0.5, which makes the ends
  // round: (0, 1, 0) is 0.5 from (0, 0.5, 0), so its distance is 0.
  return glm::length(p - glm::vec3(0, std::clamp(p.y, -0.5f, 0.5f), 0)) - 0.5f;
}

struct ClosedCase {
  std::string Name;
  std::function<MeshData()> Make;
  std::function<float(glm::vec3)> Distance;
  glm::vec3 Extent;  // half size of the ideal shape's bounding box
  // Tessellation puts vertices on all six extremes (segments a multiple of 4, an equator).
  bool ReachesExtent;
  float IdealVolume;
  // Set just under what the tessellation can hold. A prism on 3 segments fills about 0.413 of its
  // cylinder, so its bound is 0.4; on 12 it fills about 0.955, against 0.95.
  float MinVolumeFraction;  // a polyhedron inscribed in the ideal shape holds less
};

const float kSphereVolume = 4.0f / 3.0f * kPi * 0.125f;
const float kCylinderVolume = kPi * 0.25f * 2.0f;
// The straight part is 1 high, between y = -0.5 and 0.5, and the two round ends make one whole
// sphere.
const float kCapsuleVolume = kPi * 0.25f + kSphereVolume;

// Besides the default meshes the table holds the coarsest and odd counts. MakeSphere(0, -1) must
// still give a closed, valid mesh, so arguments below the minimum have to be raised, not obeyed.
std::vector<ClosedCase> ClosedCases() {
  return {
      {"box", MakeBox, BoxDistance, {0.5f, 0.5f, 0.5f}, true, 1.0f, 1.0f},
      {"default box",
       [] { return MakePrimitive(PrimitiveMesh::Box); },
       BoxDistance,
       {0.5f, 0.5f, 0.5f},
       true,
       1.0f,
       1.0f},
      {"sphere 16x8",
       [] { return MakeSphere(16, 8); },
       SphereDistance,
       {0.5f, 0.5f, 0.5f},
       true,
       kSphereVolume,
       0.9f},
      {"sphere 5x3 (odd counts)",
       [] { return MakeSphere(5, 3); },
       SphereDistance,
       {0.5f, 0.5f, 0.5f},
       false,
       kSphereVolume,
       0.3f},
      {"sphere below minimum tessellation",
       [] { return MakeSphere(0, -1); },
       SphereDistance,
       {0.5f, 0.5f, 0.5f},
       false,
       kSphereVolume,
       0.1f},
      {"default sphere",
       [] { return MakePrimitive(PrimitiveMesh::Sphere); },
       SphereDistance,
       {0.5f, 0.5f, 0.5f},
       true,
       kSphereVolume,
       0.95f},
      {"cylinder 12",
       [] { return MakeCylinder(12); },
       CylinderDistance,
       {0.5f, 1, 0.5f},
       true,
       kCylinderVolume,
       0.95f},
      {"cylinder 3",
       [] { return MakeCylinder(3); },
       CylinderDistance,
       {0.5f, 1, 0.5f},
       false,
       kCylinderVolume,
       0.4f},
      {"default cylinder",
       [] { return MakePrimitive(PrimitiveMesh::Cylinder); },
       CylinderDistance,
       {0.5f, 1, 0.5f},
       true,
       kCylinderVolume,
       0.98f},
      {"capsule 8x4",
       [] { return MakeCapsule(8, 4); },
       CapsuleDistance,
       {0.5f, 1, 0.5f},
       true,
       kCapsuleVolume,
       0.85f},
      {"capsule 3x1",
       [] { return MakeCapsule(3, 1); },
       CapsuleDistance,
       {0.5f, 1, 0.5f},
       false,
       kCapsuleVolume,
       0.3f},
      {"default capsule",
       [] { return MakePrimitive(PrimitiveMesh::Capsule); },
       CapsuleDistance,
       {0.5f, 1, 0.5f},
       true,
       kCapsuleVolume,
       0.95f},
  };
}

TEST(MeshClosed, IndicesInRangeNormalsUnitAndNoDegenerateTriangles) {
  for (const ClosedCase& c : ClosedCases()) {
    SCOPED_TRACE(c.Name);
    MeshData m = c.Make();
    ASSERT_EQ(m.Positions.size(), m.Normals.size());
    ASSERT_FALSE(m.Indices.empty());
    ASSERT_EQ(m.Indices.size() % 3, 0u);
    // Stops the test at a bad index, because the triangle checks below use indices to read
    // positions.
    for (uint32_t i : m.Indices) ASSERT_LT(i, m.Positions.size());
    for (const glm::vec3& n : m.Normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
    for (size_t t = 0; t < m.Indices.size() / 3; ++t)
      EXPECT_GT(glm::length(FaceCross(m, t)), 1e-6f) << "triangle " << t;
  }
}

TEST(MeshClosed, EveryEdgeSharedByTwoTrianglesInOppositeDirections) {
  for (const ClosedCase& c : ClosedCases()) {
    SCOPED_TRACE(c.Name);
    MeshData m = c.Make();
    // Weld coincident positions: flat shading and seams split vertices that are one point.
    std::vector<uint32_t> weld(m.Positions.size());
    for (size_t i = 0; i < m.Positions.size(); ++i) {
      weld[i] = static_cast<uint32_t>(i);
      for (size_t j = 0; j < i; ++j) {
        if (glm::length(m.Positions[i] - m.Positions[j]) < kWeld) {
          // Entry j is already final, as j is less than i, so all vertices at one point end up
          // with the index of the first.
          weld[i] = weld[j];
          break;
        }
      }
    }
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t t = 0; t < m.Indices.size() / 3; ++t) {
      uint32_t v[3];
      for (int k = 0; k < 3; ++k) v[k] = weld[m.Indices[t * 3 + k]];
      // Two corners welded together would mean a triangle without area, such as one squeezed flat
      // at a pole.
      ASSERT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) << "triangle " << t;
      // Neighbours with the same winding run along their shared edge in opposite directions. A
      // direction seen twice means a flipped or doubled triangle, and one without its opposite
      // means a hole.
      for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
    }
    for (const auto& [edge, count] : directed) {
      EXPECT_EQ(count, 1) << "edge " << edge.first << "->" << edge.second;
      auto back = directed.find({edge.second, edge.first});
      EXPECT_TRUE(back != directed.end() && back->second == 1)
          << "edge " << edge.first << "->" << edge.second << " has no single opposite";
    }
  }
}

TEST(MeshClosed, EnclosesPositiveVolumeCloseToTheIdealShape) {
  for (const ClosedCase& c : ClosedCases()) {
    SCOPED_TRACE(c.Name);
    MeshData m = c.Make();
    // Divergence theorem: positive only if the triangles face outward.
    double volume = 0;
    // Adds the signed volumes of the tetrahedra between the origin and each triangle.
    for (size_t t = 0; t < m.Indices.size() / 3; ++t)
      volume += glm::dot(Corner(m, t, 0), glm::cross(Corner(m, t, 1), Corner(m, t, 2))) / 6.0;
    EXPECT_LE(volume, c.IdealVolume * 1.0001);
    EXPECT_GE(volume, c.IdealVolume * c.MinVolumeFraction);
  }
}

TEST(MeshClosed, VerticesLieOnTheSurfaceAndFillTheDocumentedBounds) {
  for (const ClosedCase& c : ClosedCases()) {
    SCOPED_TRACE(c.Name);
    MeshData m = c.Make();
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : m.Positions) {
      EXPECT_NEAR(c.Distance(p), 0.0f, 1e-5f) << p.x << "," << p.y << "," << p.z;
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // Poles and caps always reach the ends along y.
    EXPECT_NEAR(lo.y, -c.Extent.y, 1e-6f);
    EXPECT_NEAR(hi.y, c.Extent.y, 1e-6f);
    for (int axis : {0, 2}) {
      if (c.ReachesExtent) {
        EXPECT_NEAR(lo[axis], -c.Extent[axis], 1e-6f) << "axis " << axis;
        EXPECT_NEAR(hi[axis], c.Extent[axis], 1e-6f) << "axis " << axis;
      } else {
        // Few or odd segments can miss the extremes on x and z, so only a rough width is asked
        // for: with a half size of 0.5 it must exceed 0.25.
        EXPECT_GT(hi[axis] - lo[axis], 0.5f * c.Extent[axis]) << "axis " << axis;
      }
    }
  }
}

TEST(MeshClosed, NormalsPointOutward) {
  for (const ClosedCase& c : ClosedCases()) {
    SCOPED_TRACE(c.Name);
    MeshData m = c.Make();
    for (size_t i = 0; i < m.Positions.size(); ++i) {
      glm::vec3 p = m.Positions[i], n = m.Normals[i];
      // The shapes are centred on the origin, so an outward normal points to the same side as its
      // vertex's position.
      EXPECT_GT(glm::dot(n, p), 0.0f) << "vertex " << i;
      // Every shape is convex, so a true outward normal makes a plane with the whole mesh
      // behind it. That also catches normals tilted away from the surface.
      float worst = -1;
      for (const glm::vec3& q : m.Positions) worst = std::max(worst, glm::dot(n, q - p));
      EXPECT_LE(worst, 1e-5f) << "vertex " << i;
    }
  }
}

TEST(MeshClosed, TriangleNormalsAgreeWithTheirVertexNormals) {
  for (const ClosedCase& c : ClosedCases()) {
    SCOPED_TRACE(c.Name);
    MeshData m = c.Make();
    for (size_t t = 0; t < m.Indices.size() / 3; ++t) {
      // Only the same side is required, not equality, because smooth normals lean away from the
      // flat face. A triangle wound the wrong way fails even if its normals are right.
      glm::vec3 face = glm::normalize(FaceCross(m, t));
      for (int k = 0; k < 3; ++k)
        EXPECT_GT(glm::dot(face, m.Normals[m.Indices[t * 3 + k]]), 0.0f)
            << "triangle " << t << " corner " << k;
    }
  }
}

TEST(MeshPlane, FacesUpAndCoversTenByTen) {
  MeshData m = MakePrimitive(PrimitiveMesh::Plane);
  ASSERT_EQ(m.Positions.size(), m.Normals.size());
  ASSERT_FALSE(m.Indices.empty());
  ASSERT_EQ(m.Indices.size() % 3, 0u);
  for (uint32_t i : m.Indices) ASSERT_LT(i, m.Positions.size());
  for (const glm::vec3& n : m.Normals) {
    EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.y, 1.0f, 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
  }
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const glm::vec3& p : m.Positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
  EXPECT_EQ(lo, glm::vec3(-5, 0, -5));
  EXPECT_EQ(hi, glm::vec3(5, 0, 5));
  // Counter-clockwise seen from above: every cross product points up, and the areas add up
  // to the whole plane (no overlap, no gap).
  float area = 0;
  for (size_t t = 0; t < m.Indices.size() / 3; ++t) {
    glm::vec3 cross = FaceCross(m, t);
    EXPECT_GT(cross.y, 0.0f) << "triangle " << t;
    EXPECT_NEAR(glm::length(glm::vec2(cross.x, cross.z)), 0.0f, 1e-6f);
    // Half the cross product is the area of a flat triangle, and the whole must come to 10 * 10 =
    // 100.
    area += cross.y / 2;
  }
  EXPECT_NEAR(area, 100.0f, 1e-3f);
}

TEST(MeshNames, NamesMapToPrimitivesAndOthersAreRejected) {
  // Matching is exact: a capital, a plural or a trailing space makes a name unknown.
  const std::pair<const char*, std::optional<PrimitiveMesh>> cases[] = {
      {"box", PrimitiveMesh::Box},
      {"sphere", PrimitiveMesh::Sphere},
      {"cylinder", PrimitiveMesh::Cylinder},
      {"capsule", PrimitiveMesh::Capsule},
      {"plane", PrimitiveMesh::Plane},
      {"", std::nullopt},
      {"cube", std::nullopt},
      {"box ", std::nullopt},
      {"spheres", std::nullopt},
      {"Plane", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PrimitiveFromName(name), expected);
    if (expected) {
      EXPECT_FALSE(MakePrimitive(*expected).Indices.empty());
    }
  }
}

}  // namespace
}  // namespace fm
