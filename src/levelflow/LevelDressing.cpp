/*
 * Recolours the scene once, at start, by blending this level's colours into the meshes and scene
 * settings already there. The results are written back over the scene's values, so a second
 * component in the same scene would tint the first one's result.
 */
#include "levelflow/LevelDressing.h"

#include <algorithm>

#include "platform/render/MeshRenderer.h"

namespace fm {

FM_COMPONENT(LevelDressing);

void LevelDressing::Describe(Schema<LevelDressing>& s) {
  s.Field("Ground", &LevelDressing::Ground)
      .Field("PlayerTrack", &LevelDressing::PlayerTrack)
      .Field("RivalTrack", &LevelDressing::RivalTrack)
      .Field("Fog", &LevelDressing::Fog)
      .Field("Ambient", &LevelDressing::Ambient)
      .Field("Light", &LevelDressing::Light)
      .Field("FogStart", &LevelDressing::FogStart)
      .Field("FogEnd", &LevelDressing::FogEnd);
}

// The alpha is clamped to 0..1, so the result stays between the two colours: red 0.2 under red 1
// at alpha 0.3 gives 0.2 + 0.8 * 0.3 = 0.44.
Color LevelDressing::Over(const Color& base, const Color& over) {
  const float k = std::clamp(over.a, 0.0f, 1.0f);
  return Color{base.r + (over.r - base.r) * k, base.g + (over.g - base.g) * k,
               base.b + (over.b - base.b) * k, base.a};
}

void LevelDressing::OnStart() {
  // A scene without the track (a test, a demo) keeps what it has.
  auto tint = [](const char* name, const Color& over) {
    SceneObject* o = FindObject(name);
    MeshRenderer* mesh = o ? o->GetComponent<MeshRenderer>() : nullptr;
    if (mesh) mesh->Color = Over(mesh->Color, over);
  };
  tint(kGround, Ground);
  tint(kPlayerTrack, PlayerTrack);
  tint(kRivalTrack, RivalTrack);
  SceneSettings& s = Owner().GetScene().Settings();
  s.fogColor = Over(s.fogColor, Fog);
  s.ambient = Over(s.ambient, Ambient);
  s.lightColor = Over(s.lightColor, Light);
  // Only a start before the end keeps the fog a fade rather than a wall.
  const float start = FogStart > 0 ? FogStart : s.fogStart;
  // Each distance falls back on its own: a FogStart of 50 against a scene end of 40 fails the test
  // below, and both scene values stay.
  const float end = FogEnd > 0 ? FogEnd : s.fogEnd;
  if (start < end) {
    s.fogStart = start;
    s.fogEnd = end;
  }
}

}  // namespace fm
