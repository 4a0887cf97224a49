/*
 * Recognises software rasterisers by name, picks samples, shading and mesh detail from that
 * answer, and words the choice for the log. ChooseRenderPath does the name test itself, so callers
 * pass the raw renderer string; DescribeRenderPath then takes the same string with the finished
 * RenderPath. No state is kept between calls.
 */
#include "platform/render/RenderPath.h"

#include <algorithm>
#include <cctype>

namespace fm {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, and a char above 127 may be negative, hence the
  // cast through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool IsSoftwareRenderer(std::string_view glRenderer) {
  // Whole names only: hardware drivers name "LLVM" too (radeonsi, VMware's SVGA3D).
  static constexpr std::string_view kSoftware[] = {
      "llvmpipe",
      "softpipe",
      "swrast",
      "software rasterizer",
      "apple software renderer",
      "gdi generic",
      "microsoft basic render driver",
      "swiftshader",
  };
  const std::string name = Lower(glRenderer);
  return std::any_of(std::begin(kSoftware), std::end(kSoftware),
                     [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

RenderPath ChooseRenderPath(std::string_view glRenderer, int requestedMsaa, int maxSamples) {
  RenderPath p;
  p.Software = IsSoftwareRenderer(glRenderer);
  p.PlainShading = p.CoarseMeshes = p.Software;
  p.Asked = requestedMsaa != kAutoMsaa;
  p.Wanted = p.Asked ? std::max(0, requestedMsaa) : (p.Software ? 0 : 4);
  // Wanted keeps the figure from before the cut, so the log can name both: 8 asked with maxSamples
  // 4 gives Wanted 8 and Msaa 4, and with maxSamples 1 Msaa ends at 0.
  p.Msaa = std::min(p.Wanted, std::max(0, maxSamples));
  if (p.Msaa < 2) p.Msaa = 0;  // one sample is no multisampling
  return p;
}

std::string DescribeRenderPath(std::string_view glRenderer, const RenderPath& p) {
  std::string line = "render: " + std::string(glRenderer.empty() ? "unknown renderer" : glRenderer);
  line += p.Software ? " (software): " : " (hardware): ";
  line += p.Msaa > 0 ? std::to_string(p.Msaa) + "x MSAA" : "MSAA off";
  if (p.Asked) line += " as asked";
  if (p.Msaa < p.Wanted)
    line += " (" + std::to_string(p.Wanted) + "x wanted, the renderer has " +
            (p.Msaa > 0 ? "at most " + std::to_string(p.Msaa) + "x" : "none") + ")";
  if (p.PlainShading) line += ", plain shading";
  if (p.CoarseMeshes) line += ", coarse meshes";
  return line;
}

}  // namespace fm
