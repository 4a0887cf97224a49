#pragma once
// The 3D scene on the window's OpenGL context: a frame's draw list, one instanced draw per
// batch, lit by the scene's directional light over a sky-and-ground ambient, faded into its
// fog colour with distance. Blob shadows and see-through effects (flashes, smoke) are blended
// after the opaque batches, as the draw list orders them.
#include <cstddef>
#include <vector>

#include "platform/render/DrawList.h"
#include "platform/render/Projection.h"

namespace fm {

struct SceneSettings;

class SceneRenderer {
 public:
  // Needs a current OpenGL 3.3 core context; throws std::runtime_error when the shaders
  // don't build.
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears the framebuffer to the fog colour, then draws the list as the view sees it (none
  // without a view). Returns the draw calls.
  int Draw(const DrawList& list, const CameraMatrices* view, const SceneSettings& settings,
           int width, int height);

 private:
  struct MeshBuffers {
    unsigned Vao = 0, Vbo = 0, Ebo = 0;  // GL names
    int Count = 0;
  };
  void Upload(MeshBuffers& m, const MeshData& d);
  void UploadInstances(const DrawList& list);

  unsigned program_ = 0;
  int uViewProj_ = -1, uEye_ = -1, uLightDir_ = -1, uLightColor_ = -1, uSky_ = -1, uGround_ = -1,
      uFogColor_ = -1, uFog_ = -1, uMode_ = -1;
  MeshBuffers meshes_[DrawList::kMeshCount][DrawList::kDetailCount];
  unsigned instanceVbo_ = 0;
  std::size_t instanceCapacity_ = 0;
  std::vector<InstanceData> staging_;
};

}  // namespace fm
