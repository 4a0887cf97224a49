/*
 * Creates the infantry in advance as two lists of inactive units, 230 for each template that is
 * set. The templates must be assigned before StartPooling; PooledSpawn later takes units from the
 * lists' ends and activates them.
 */
#include "army/PoolUnits.h"

namespace fm {

FM_COMPONENT(PoolUnits);

void PoolUnits::Describe(Schema<PoolUnits>& s) {
  s.Field("MachineGunners", &PoolUnits::MachineGunners)
      .Field("RPGMens", &PoolUnits::RPGMens)
      .Field("MachineGunner", &PoolUnits::MachineGunner)
      .Field("RPGMen", &PoolUnits::RPGMen)
      .Field("SpwPos", &PoolUnits::SpwPos)
      .Field("pooled", &PoolUnits::pooled);
}

void PoolUnits::StartPooling() {
  if (pooled) return;
  SceneObject& pool = CreateObject("Pool");
  SpwPos = Vec3(0, 500, 0);
  Fill(MachineGunner, MachineGunners, pool.GetTransform());
  Fill(RPGMen, RPGMens, pool.GetTransform());
  pooled = true;
}

void PoolUnits::Fill(const Template& t, std::vector<Ref<SceneObject>>& into, Transform& pool) {
  if (!t) return;  // nothing to pool: batches of this kind end at once
  into.reserve(into.size() + kPoolSize);
  for (int i = 0; i < kPoolSize; ++i) {
    SceneObject* unit = Instantiate(t, SpwPos, GetTransform().Rotation());
    unit->GetTransform().SetParent(&pool, true);
    // Deactivated before it is listed, so what PooledSpawn takes stays inactive until it has its
    // follow target.
    unit->SetActive(false);
    into.push_back(unit);
  }
}

}  // namespace fm
