#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fm {

namespace {

constexpr float kRadius = 0.5f;

void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
  m.Indices.insert(m.Indices.end(), {a, b, c});
}

uint32_t AddVertex(MeshData& m, glm::vec3 position, glm::vec3 normal) {
  m.Positions.push_back(position);
  m.Normals.push_back(normal);
  return static_cast<uint32_t>(m.Positions.size() - 1);
}

// One horizontal ring of a surface of revolution about y. A ring of radius 0 is a pole and
// gets a single vertex, so no degenerate triangles meet there.
struct LatheRow {
  float Radius, Y;
  float NormalRadial, NormalY;
};

// Rows run from top to bottom; consecutive rows are joined by a band of quads.
void AddLathe(MeshData& m, const std::vector<LatheRow>& rows, int segments) {
  std::vector<uint32_t> first;
  for (const LatheRow& row : rows) {
    first.push_back(static_cast<uint32_t>(m.Positions.size()));
    if (row.Radius == 0) {
      AddVertex(m, {0, row.Y, 0}, {0, row.NormalY > 0 ? 1.0f : -1.0f, 0});
      continue;
    }
    for (int j = 0; j < segments; ++j) {
      double theta = 2 * std::numbers::pi * j / segments;
      float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
      AddVertex(m, {row.Radius * c, row.Y, row.Radius * s},
                {row.NormalRadial * c, row.NormalY, row.NormalRadial * s});
    }
  }
  auto pole = [&](size_t i) { return rows[i].Radius == 0; };
  auto at = [&](size_t i, int j) {
    return pole(i) ? first[i] : first[i] + static_cast<uint32_t>(j % segments);
  };
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    for (int j = 0; j < segments; ++j) {
      uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Going down the rows and round the ring by increasing angle, (a, d, c) faces out.
      if (!pole(i)) AddTriangle(m, a, d, c);
      if (!pole(i + 1)) AddTriangle(m, a, c, b);
    }
  }
}

// Rows of a half-sphere of radius 0.5 centred at height centreY, from polar angle phi0 to phi1.
void AppendSphereRows(std::vector<LatheRow>& rows, double phi0, double phi1, int bands,
                      float centreY) {
  for (int i = 0; i <= bands; ++i) {
    double phi = phi0 + (phi1 - phi0) * i / bands;
    float s = static_cast<float>(std::sin(phi)), c = static_cast<float>(std::cos(phi));
    // Exact poles, so they collapse to one vertex.
    if (std::abs(std::sin(phi)) < 1e-9) s = 0, c = c > 0 ? 1.0f : -1.0f;
    rows.push_back({kRadius * s, centreY + kRadius * c, s, c});
  }
}

void AddCap(MeshData& m, float y, int segments) {
  glm::vec3 normal(0, y > 0 ? 1.0f : -1.0f, 0);
  uint32_t centre = AddVertex(m, {0, y, 0}, normal);
  uint32_t first = static_cast<uint32_t>(m.Positions.size());
  for (int j = 0; j < segments; ++j) {
    double theta = 2 * std::numbers::pi * j / segments;
    AddVertex(m,
              {kRadius * static_cast<float>(std::cos(theta)), y,
               kRadius * static_cast<float>(std::sin(theta))},
              normal);
  }
  for (int j = 0; j < segments; ++j) {
    uint32_t p = first + j, q = first + (j + 1) % segments;
    // Increasing angle turns clockwise seen from +y.
    if (y > 0)
      AddTriangle(m, centre, q, p);
    else
      AddTriangle(m, centre, p, q);
  }
}

}  // namespace

MeshData MakeBox() {
  // Per face: the outward normal and two edge directions u, v with u x v = normal.
  struct Face {
    glm::vec3 N, U, V;
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  MeshData m;
  for (const Face& f : faces) {
    glm::vec3 c = f.N * 0.5f;
    uint32_t a = AddVertex(m, c + (-f.U - f.V) * 0.5f, f.N);
    uint32_t b = AddVertex(m, c + (f.U - f.V) * 0.5f, f.N);
    uint32_t d = AddVertex(m, c + (f.U + f.V) * 0.5f, f.N);
    uint32_t e = AddVertex(m, c + (-f.U + f.V) * 0.5f, f.N);
    AddTriangle(m, a, b, d);
    AddTriangle(m, a, d, e);
  }
  return m;
}

MeshData MakeSphere(int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  std::vector<LatheRow> rows;
  AppendSphereRows(rows, 0, std::numbers::pi, rings, 0);
  MeshData m;
  AddLathe(m, rows, segments);
  return m;
}

MeshData MakeCylinder(int segments) {
  segments = std::max(segments, 3);
  MeshData m;
  AddLathe(m, {{kRadius, 1, 1, 0}, {kRadius, -1, 1, 0}}, segments);
  AddCap(m, 1, segments);
  AddCap(m, -1, segments);
  return m;
}

MeshData MakeCapsule(int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 1);
  constexpr double kHalfPi = std::numbers::pi / 2;
  std::vector<LatheRow> rows;
  // The band between the two equators is the tube; its normals are horizontal.
  AppendSphereRows(rows, 0, kHalfPi, rings, 0.5f);
  AppendSphereRows(rows, kHalfPi, std::numbers::pi, rings, -0.5f);
  MeshData m;
  AddLathe(m, rows, segments);
  return m;
}

MeshData MakePlane() {
  MeshData m;
  const glm::vec3 up(0, 1, 0);
  // Corners ordered so that (b - a) x (c - a) is +y.
  uint32_t a = AddVertex(m, {-5, 0, -5}, up);
  uint32_t b = AddVertex(m, {-5, 0, 5}, up);
  uint32_t c = AddVertex(m, {5, 0, 5}, up);
  uint32_t d = AddVertex(m, {5, 0, -5}, up);
  AddTriangle(m, a, b, c);
  AddTriangle(m, a, c, d);
  return m;
}

MeshData MakePrimitive(PrimitiveMesh primitive) {
  switch (primitive) {
    case PrimitiveMesh::Box:
      return MakeBox();
    case PrimitiveMesh::Sphere:
      return MakeSphere(24, 16);
    case PrimitiveMesh::Cylinder:
      return MakeCylinder(24);
    case PrimitiveMesh::Capsule:
      return MakeCapsule(24, 8);
    case PrimitiveMesh::Plane:
      return MakePlane();
  }
  return {};
}

std::optional<PrimitiveMesh> PrimitiveFromName(std::string_view name) {
  if (name == "box") return PrimitiveMesh::Box;
  if (name == "sphere") return PrimitiveMesh::Sphere;
  if (name == "cylinder") return PrimitiveMesh::Cylinder;
  if (name == "capsule") return PrimitiveMesh::Capsule;
  if (name == "plane") return PrimitiveMesh::Plane;
  return std::nullopt;
}

}  // namespace fm
