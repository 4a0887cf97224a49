/*
 * Checks two linked steps: a renderer string is classed as software or hardware, then that class,
 * the requested samples and the renderer's limit decide a path and its one-line description. Both
 * tests are tables, so another driver or combination is one more row. The second test also
 * compares the path's Software flag with the classifier that the first test pins down, so the two
 * cannot drift apart.
 */
#include "platform/render/RenderPath.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

// Renderer strings as drivers report them.
constexpr const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr const char* kIntel = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";

// LLVM also appears in strings of hardware drivers, as in the polaris10 and SVGA3D rows, so
// matching on it alone would fail here. Letter case must not matter, and a software name wrapped
// inside another, as in the zink row, still counts.
TEST(RenderPath, SoftwareRenderersAreKnownByNameNotByLlvm) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {kLlvmpipe, true},
      {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
      {"Gallium 0.4 on softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Apple Software Renderer", true},
      {"GDI Generic", true},
      {"Microsoft Basic Render Driver", true},
      {"Google SwiftShader", true},
      {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
      {kIntel, false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"SVGA3D; build: RELEASE; LLVM;", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(RenderPath, SoftwareDrawsPlainWithoutMsaaUnlessAskedAndHardwareKeepsIt) {
  struct Case {
    const char* renderer;
    // A limit of 0 or 1 both mean no MSAA: asking for 2 with a limit of 1 gives 0.
    int requested, maxSamples;
    int msaa;
    bool cheap;  // plain shading, coarse meshes
    const char* line;
  } cases[] = {
      {kLlvmpipe, kAutoMsaa, 8, 0, true,
       "render: llvmpipe (LLVM 15.0.6, 256 bits) (software): MSAA off, plain shading, coarse "
       "meshes"},
      {kIntel, kAutoMsaa, 16, 4, false,
       "render: Mesa Intel(R) UHD Graphics 620 (KBL GT2) (hardware): 4x MSAA"},
      // By hand, on either: the samples as asked; shading and meshes still follow the renderer.
      {kLlvmpipe, 4, 8, 4, true,
       "render: llvmpipe (LLVM 15.0.6, 256 bits) (software): 4x MSAA as asked, plain shading, "
       "coarse meshes"},
      {kIntel, 0, 16, 0, false,
       "render: Mesa Intel(R) UHD Graphics 620 (KBL GT2) (hardware): MSAA off as asked"},
      {kIntel, 8, 16, 8, false,
       "render: Mesa Intel(R) UHD Graphics 620 (KBL GT2) (hardware): 8x MSAA as asked"},
      // More than the renderer has: lowered to its most, and the line says so.
      {kIntel, 8, 4, 4, false,
       "render: Mesa Intel(R) UHD Graphics 620 (KBL GT2) (hardware): 4x MSAA as asked (8x "
       "wanted, the renderer has at most 4x)"},
      {kIntel, kAutoMsaa, 0, 0, false,
       "render: Mesa Intel(R) UHD Graphics 620 (KBL GT2) (hardware): MSAA off (4x wanted, the "
       "renderer has none)"},
      {kIntel, 2, 1, 0, false,
       "render: Mesa Intel(R) UHD Graphics 620 (KBL GT2) (hardware): MSAA off as asked (2x "
       "wanted, the renderer has none)"},
      {"", kAutoMsaa, 4, 4, false, "render: unknown renderer (hardware): 4x MSAA"},
  };
  for (const Case& c : cases) {
    // The same renderer strings recur in several rows, so the request and limit are needed to tell
    // which one failed.
    SCOPED_TRACE(std::string(c.renderer) + ", asked " + std::to_string(c.requested) + ", max " +
                 std::to_string(c.maxSamples));
    RenderPath p = ChooseRenderPath(c.renderer, c.requested, c.maxSamples);
    EXPECT_EQ(p.Msaa, c.msaa);
    EXPECT_EQ(p.PlainShading, c.cheap);
    EXPECT_EQ(p.CoarseMeshes, c.cheap);
    EXPECT_EQ(p.Software, IsSoftwareRenderer(c.renderer));
    // The description gets only the string and the path, so the path itself must carry what was
    // wanted and the limit, as in 8x lowered to 4x.
    EXPECT_EQ(DescribeRenderPath(c.renderer, p), c.line);
  }
}

}  // namespace
}  // namespace fm
