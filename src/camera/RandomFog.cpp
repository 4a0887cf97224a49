#include "camera/RandomFog.h"

namespace fm {

FM_COMPONENT(RandomFog);

void RandomFog::Describe(Schema<RandomFog>& s) {
  s.Field("colors", &RandomFog::colors);
}

void RandomFog::OnStart() {
  // An empty list keeps the scene's own fog rather than reading past the end.
  if (colors.empty()) return;
  int i = Random::Range(0, static_cast<int>(colors.size()));
  Owner().GetScene().Settings().fogColor = colors[i];
}

}  // namespace fm
