#pragma once
// What a frame draws, grouped for instancing: one batch per mesh, detail level and blend
// mode, holding a model matrix and colours per object. The number of batches is bounded by
// the meshes and blend modes in use, however many objects there are. No GL here.
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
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

// Round meshes come in two tessellations; small or far instances take the coarse one.
enum class Detail : uint8_t { Fine, Coarse };

struct DrawBatch {
  PrimitiveMesh Mesh = PrimitiveMesh::Box;
  BlendMode Blend = BlendMode::Opaque;
  Detail Level = Detail::Fine;
  std::vector<InstanceData> Instances;
};

// What a camera sees, so that the list can leave out what it can't: instances wholly outside
// the view's frustum, or wholly farther than HiddenBeyond metres from the eye (fully fogged
// into the clear colour, they would look the same drawn or not).
struct DrawView {
  Mat4 ViewProjection{1.0f};
  Vec3 Eye{0, 0, 0};
  float HiddenBeyond = std::numeric_limits<float>::infinity();
  bool AllCoarse = false;  // every round mesh coarse, however large it shows
};

struct CameraMatrices;
struct SceneSettings;
// The camera's view, hidden past the fog's end when the scene has fog.
DrawView MakeDrawView(const CameraMatrices& camera, const SceneSettings& settings);

class DrawList {
 public:
  static constexpr int kMeshCount = 5;
  static constexpr int kBlendCount = 3;
  static constexpr int kDetailCount = 2;
  // Size over distance below which a round mesh is drawn coarse (about 25 pixels across on a
  // 960-pixel-tall screen).
  static constexpr float kCoarseBelow = 0.035f;

  // Every enabled MeshRenderer and BlobShadow of the scene. Keeps its buffers between frames.
  // Without an eye everything is drawn fine.
  void Build(const Scene& scene, const Vec3* eye = nullptr);
  // The same for what the view can see: its eye picks the detail levels (unless AllCoarse).
  void Build(const Scene& scene, const DrawView& view);
  void Clear();
  void Add(PrimitiveMesh mesh, BlendMode blend, const InstanceData& instance,
           Detail level = Detail::Fine);
  // Coarse for a small or far round mesh; boxes and planes are always fine.
  static Detail LevelFor(PrimitiveMesh mesh, const Mat4& model, const Vec3* eye);

  // Non-empty batches in drawing order: opaque, shadows, transparent.
  const std::vector<const DrawBatch*>& Batches() const { return ordered_; }
  std::size_t InstanceCount() const;
  // Instances the last Build left out as unseen.
  std::size_t CulledCount() const { return culled_; }

 private:
  struct Frustum;
  DrawBatch& Slot(PrimitiveMesh mesh, BlendMode blend, Detail level);
  void Order();
  void SortOpaqueBySize();
  void Collect(const Scene& scene, const Vec3* eye, const Frustum* seen, bool allCoarse);
  std::array<DrawBatch, kMeshCount * kBlendCount * kDetailCount> slots_{};
  std::vector<const DrawBatch*> ordered_;
  std::size_t culled_ = 0;
  std::vector<std::pair<float, uint32_t>> keys_;  // scratch of the sort
  std::vector<InstanceData> sorted_;
};

}  // namespace fm
