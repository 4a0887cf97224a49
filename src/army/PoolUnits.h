#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"

namespace fm {

// The two pooled kinds.
enum class PoolKind { MachineGunner = 0, RPGMen = 1 };

// An army's infantry, made at scene load and parked inactive out of sight, so that no
// infantry is created during play. Units are handed out from the end and never returned.
class PoolUnits : public Component {
 public:
  std::vector<Ref<SceneObject>> MachineGunners;
  std::vector<Ref<SceneObject>> RPGMens;
  Template MachineGunner;
  Template RPGMen;
  Vec3 SpwPos{0, 500, 0};
  bool pooled = false;

  static constexpr int kPoolSize = 230;

  static void Describe(Schema<PoolUnits>& s);
  // Fills both pools once; later calls do nothing.
  void StartPooling();
  std::vector<Ref<SceneObject>>& Pool(PoolKind kind) {
    return kind == PoolKind::MachineGunner ? MachineGunners : RPGMens;
  }

 private:
  void Fill(const Template& t, std::vector<Ref<SceneObject>>& into, Transform& pool);
};

}  // namespace fm
