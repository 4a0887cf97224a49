#include "units/Combat.h"

namespace fm {

int LayerByName(const char* name) {
  return Engine::Current().GetContent().LayerIndex(name);
}

int ListBound(int n) {
  return std::clamp(n - 1, 0, std::max(n - 1, 0));
}

int CrossBound(int enemyCount, int playerCount) {
  return std::clamp(enemyCount - 1, 0, std::max(playerCount - 1, 0));
}

int PickIndex(int bound) {
  return bound <= 0 ? 0 : Random::Range(0, bound);
}

IShot* MakeShot(const Template& shot, const Transform& muzzle, int from, bool onFinish,
                const char* layer) {
  SceneObject* o = Instantiate(shot, muzzle.Position(), muzzle.Rotation());
  auto* s = o->GetComponent<IShot>();
  if (!s) return nullptr;
  s->SetShot(from, onFinish);
  o->SetLayer(LayerByName(layer));
  return s;
}

}  // namespace fm
