#pragma once
// The 3D scene on the window's OpenGL context: a frame's draw list, one instanced draw per
// batch, lit by the scene's directional light over a sky-and-ground ambient, faded into its
// fog colour with distance. Blob shadows and see-through effects (flashes, smoke) are blended
// after the opaque batches, as the draw list orders them. Two shadings, full (per pixel, with
// a rim and a highlight) and plain (per vertex), and multisampling through a framebuffer of
// its own, as the render path chooses; blob shadows have a program of their own.
#include <cstddef>
#include <cstdint>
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

  // Draws the list as the view sees it into a new width x height texture, transparent where
  // nothing is drawn, with mipmaps for drawing it smaller; its pixels go to rgba (rows top
  // first). Returns the texture (0, with a warning, when no framebuffer can be made). The
  // window's framebuffer is bound again afterwards.
  unsigned DrawPicture(const DrawList& list, const CameraMatrices& view,
                       const SceneSettings& settings, int width, int height,
                       std::vector<uint8_t>& rgba);
  void DeleteTexture(unsigned texture);

  // msaa: samples per pixel (0: none); falls back to none, with a warning, when the
  // multisampled framebuffer can't be made.
  void SetPath(int msaa, bool plainShading);
  int Msaa() const { return msaa_; }
  // GL_MAX_SAMPLES of the current context.
  static int MaxSamples();

 private:
  struct Program {
    unsigned Id = 0;
    int ViewProj = -1, Eye = -1, LightDir = -1, LightColor = -1, Sky = -1, Ground = -1,
        FogColor = -1, Fog = -1;
  };
  enum { kFull, kPlain, kShadow, kProgramCount };
  struct MeshBuffers {
    unsigned Vao = 0, Vbo = 0, Ebo = 0;  // GL names
    int Count = 0;
  };
  // Draw into `framebuffer` (0: the window's, multisampled when the path says so), cleared to
  // the fog colour with that alpha.
  int DrawInto(const DrawList& list, const CameraMatrices* view, const SceneSettings& settings,
               int width, int height, unsigned framebuffer, float clearAlpha);
  void Upload(MeshBuffers& m, const MeshData& d);
  void UploadInstances(const DrawList& list);
  static void SetUniforms(const Program& p, const CameraMatrices& view,
                          const SceneSettings& settings);
  bool BindMultisampled(int width, int height);
  void ReleaseMultisampled();

  Program programs_[kProgramCount];
  bool plain_ = false;
  int msaa_ = 0;
  unsigned fbo_ = 0, fboColor_ = 0, fboDepth_ = 0;
  int fboWidth_ = 0, fboHeight_ = 0, fboSamples_ = 0;
  MeshBuffers meshes_[DrawList::kMeshCount][DrawList::kDetailCount];
  unsigned instanceVbo_ = 0;
  std::size_t instanceCapacity_ = 0;
  std::vector<InstanceData> staging_;
};

}  // namespace fm
