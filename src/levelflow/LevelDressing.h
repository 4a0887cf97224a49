#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// A level's own colours for the scene it is built in: the ground, both tracks, the fog (which
// is also the sky) and the light. Each colour is laid over what the scene has by its alpha:
// 1 replaces, 0.3 tints, 0 (the default) keeps the scene's own, so the fog the scene variant
// picked still shows through a partial tint. Fog distances of 0 keep the scene's.
class LevelDressing : public Component {
 public:
  Color Ground{0, 0, 0, 0};
  Color PlayerTrack{0, 0, 0, 0};
  Color RivalTrack{0, 0, 0, 0};
  Color Fog{0, 0, 0, 0};
  Color Ambient{0, 0, 0, 0};
  Color Light{0, 0, 0, 0};
  float FogStart = 0;
  float FogEnd = 0;

  // The objects of track/Track whose first mesh takes the ground and track colours.
  static constexpr const char* kGround = "Ground";
  static constexpr const char* kPlayerTrack = "PlayerTrack";
  static constexpr const char* kRivalTrack = "RivalTrack";

  static void Describe(Schema<LevelDressing>& s);
  void OnStart() override;

  // base with over laid on it by over's alpha; base keeps its own alpha.
  static Color Over(const Color& base, const Color& over);
};

}  // namespace fm
