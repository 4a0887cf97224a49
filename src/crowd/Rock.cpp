/*
 * Draws a random spin on creation, then picks a target and launches itself once at the start, so
 * the flight is not steered afterwards. A collision with something damageable ends it early;
 * otherwise the timer from OnStart does.
 */
#include "crowd/Rock.h"

#include "crowd/CrowdOps.h"
#include "crowd/Follower.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "units/Combat.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(Rock);

void Rock::Describe(Schema<Rock>& s) {
  s.Field("Target", &Rock::Target)
      .Field("from", &Rock::from)
      .Field("OnFinish", &Rock::OnFinish)
      .Field("torque", &Rock::torque);
}

void Rock::OnCreate() {
  torque = Vec3(Random::Range(-kSpin, kSpin), Random::Range(-kSpin, kSpin),
                Random::Range(-kSpin, kSpin));
}

void Rock::OnStart() {
  tr = &GetTransform();
  rb = GetComponent<RigidBody>();
  Follower* aim = FindClosest(crowd::FindAll<Follower>());
  Target = aim ? &aim->GetTransform() : nullptr;
  if (Target) {
    // The throw force grows with distance: a target 10 m ahead in z plus the 5 m lead gives 15 *
    // 50 = 750 along z. With OnFinish set there is no lead.
    Vec3 point = Target->Position() + (OnFinish ? Vec3(0) : Vec3(0, 0, kLead));
    if (rb) {
      rb->AddTorque(torque, ForceMode::Force);
      rb->AddForce(Vec3(0, kUpForce, 0), ForceMode::Force);
      rb->AddForce(kThrowFactor * (point - tr->Position()), ForceMode::Force);
    }
  } else {
    Destroy(&Owner());
  }
  Destroy(&Owner(), kLifetime);
}

void Rock::OnCollisionEnter(const Collision& collision) {
  auto* hit = collision.OtherObject().GetComponent<IDamageble>();
  if (!hit) return;
  // Out of the world before the frame's next physics step, so it can hit nothing again.
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  // The scope has to be open before Damage so that the hit is dealt under the Rock cause.
  CauseScope cause(DamageCause::Rock);
  hit->Damage(kDamage, from);
  Destroy(&Owner());
}

// Distance plays no part in the choice; OnStart handles a null result.
Follower* Rock::FindClosest(const std::vector<Follower*>& all) {
  return crowd::PickAny(all);
}

}  // namespace fm
