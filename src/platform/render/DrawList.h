#pragma once
// What a frame draws, grouped for instancing: one batch per mesh and blend mode, holding a
// model matrix and colours per object. The number of batches is bounded by the meshes and
// blend modes in use, however many objects there are. No GL here.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace fm {

class Scene;

enum class BlendMode : uint8_t {
  Opaque,       // depth-written, drawn first
  Shadow,       // blob shadows: blended, no depth write, after opaque
  Transparent,  // blended, no depth write, last
};

struct InstanceData {
  Mat4 Model{1.0f};
  Vec4 Color{1, 1, 1, 1};
  Vec4 Emissive{0, 0, 0, 0};
};
static_assert(sizeof(InstanceData) == 24 * sizeof(float), "uploaded as is");

struct DrawBatch {
  PrimitiveMesh Mesh = PrimitiveMesh::Box;
  BlendMode Blend = BlendMode::Opaque;
  std::vector<InstanceData> Instances;
};

class DrawList {
 public:
  static constexpr int kMeshCount = 5;
  static constexpr int kBlendCount = 3;

  // Every enabled MeshRenderer and BlobShadow of the scene. Keeps its buffers between frames.
  void Build(const Scene& scene);
  void Clear();
  void Add(PrimitiveMesh mesh, BlendMode blend, const InstanceData& instance);

  // Non-empty batches in drawing order: opaque, shadows, transparent.
  const std::vector<const DrawBatch*>& Batches() const { return ordered_; }
  std::size_t InstanceCount() const;

 private:
  DrawBatch& Slot(PrimitiveMesh mesh, BlendMode blend);
  void Order();
  std::array<DrawBatch, kMeshCount * kBlendCount> slots_{};
  std::vector<const DrawBatch*> ordered_;
};

}  // namespace fm
