#pragma once
// The one blast every explosive uses: a sphere query on all layers, then for each collider in
// it whose object can be damaged, a push through its rigid body and a Damage call. Blasts hurt
// both armies; an object with two colliders in the sphere is pushed and damaged twice.
#include "platform/core/ComponentApi.h"
#include "units/Combat.h"

namespace fm {

struct Blast {
  Vec3 Centre{0};      // of the query sphere
  float Radius = 0;    // of the query sphere
  Vec3 PushCentre{0};  // of the explosion force
  float PushForce = 0;
  float PushRadius = 0;     // the force falls to none here
  bool SpareTanks = false;  // tanks are damaged but never pushed
  int Damage = 0;
  int From = 0;
  const char* PushLog = nullptr;           // a debug-log line for every pushed object, if set
  DamageCause Cause = DamageCause::Blast;  // what the deaths it deals are traced as
};

// Objects without a rigid body are damaged without a push.
void Explode(const Blast& blast);
// The blast of air bombs and mines: everything in the sphere pushed from its centre, tanks too.
void ExplodeAround(const Vec3& centre, float radius, float force, int damage, int from,
                   DamageCause cause);

}  // namespace fm
