#pragma once
// How frames are drawn on the OpenGL renderer a window got. A renderer that rasterises on the
// CPU (Mesa's llvmpipe under Xvfb, say) pays for every sample and every shading instruction
// of every pixel and for every triangle, so it gets no multisampling, the plain shading and
// the coarse meshes; hardware keeps 4x MSAA, the full shading and the fine meshes up close.
// The multisampling is chosen from the renderer's name unless asked for by hand. No GL here.
#include <string>
#include <string_view>

namespace fm {

// RendererOptions::Msaa when the renderer chooses.
inline constexpr int kAutoMsaa = -1;

// The renderer's GL_RENDERER string names a software rasteriser: Mesa's llvmpipe, softpipe
// and swrast, "Software Rasterizer", Apple's "Apple Software Renderer", Windows' "GDI
// Generic" and "Microsoft Basic Render Driver", SwiftShader. Case is ignored.
bool IsSoftwareRenderer(std::string_view glRenderer);

struct RenderPath {
  bool Software = false;
  int Msaa = 0;               // samples per pixel; 0: none
  bool PlainShading = false;  // lighting per vertex, no rim or highlight
  bool CoarseMeshes = false;  // round meshes coarse, however large they show
  bool Asked = false;         // Msaa came from the options, not from the renderer
  int Wanted = 0;             // what was asked for or chosen, before maxSamples cut it
};

// requestedMsaa: 0, 2, 4, 8, or kAutoMsaa (4 on hardware, none in software). maxSamples is
// the most the context can do; a larger choice is lowered to it.
RenderPath ChooseRenderPath(std::string_view glRenderer, int requestedMsaa, int maxSamples);

// The log line: "render: llvmpipe (LLVM 15.0.6, 256 bits) (software): MSAA off, plain
// shading, coarse meshes".
std::string DescribeRenderPath(std::string_view glRenderer, const RenderPath& path);

}  // namespace fm
