/*
 * Hands a batch of units to the first army that enters the gate and shuts the neighbouring gate.
 * OnStart settles the amount, finds the neighbour and sets the label and icons; OnTriggerEnter
 * later uses that amount and neighbour. Kind decides both the icon shown and the unit index given
 * to AddUnits, so what the player sees matches what the army gets.
 */
#include "army/GateMilitary.h"

#include <limits>

#include "army/PlayerMilitary.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Collider.h"
#include "units/IPlayerMIlitary.h"

namespace fm {

FM_COMPONENT(GateMilitary);

void GateMilitary::Describe(Schema<GateMilitary>& s) {
  s.Field("IsEnemy", &GateMilitary::IsEnemy)
      .Field("GateCanvasNumber", &GateMilitary::GateCanvasNumber)
      .Field("Number", &GateMilitary::Number)
      .Check(InRange(-kMaxNumber, kMaxNumber))
      .Field("MachineGun_1", &GateMilitary::MachineGun_1)
      .Field("RPG_2", &GateMilitary::RPG_2)
      .Field("Tank_3", &GateMilitary::Tank_3)
      .Field("Car_4", &GateMilitary::Car_4)
      .Field("Helicopter_5", &GateMilitary::Helicopter_5)
      .Field("PlayerBackSprite", &GateMilitary::PlayerBackSprite)
      .Field("EnemyBackSprite", &GateMilitary::EnemyBackSprite)
      .Field("MachineGunImage", &GateMilitary::MachineGunImage)
      .Field("RPGImage", &GateMilitary::RPGImage)
      .Field("TankImage", &GateMilitary::TankImage)
      .Field("CarImage", &GateMilitary::CarImage)
      .Field("Helicopter", &GateMilitary::Helicopter)
      .Field("EnemyMachineGun", &GateMilitary::EnemyMachineGun)
      .Field("EnemyRPG", &GateMilitary::EnemyRPG)
      .Field("EnemyTank", &GateMilitary::EnemyTank)
      .Field("EnemyCar", &GateMilitary::EnemyCar)
      .Field("EnemyHelicopter", &GateMilitary::EnemyHelicopter)
      .Field("nearestGate", &GateMilitary::nearestGate)
      .Field("RandomNumber", &GateMilitary::RandomNumber)
      .Check(InRange(-kMaxNumber, kMaxNumber))
      .Field("PassSound", &GateMilitary::PassSound);
}

// The order of the tests settles a gate with several flags: with RPG_2 and Car_4 both set, the
// answer is 2.
int GateMilitary::Kind() const {
  if (MachineGun_1) return 1;
  if (RPG_2) return 2;
  if (Tank_3) return 3;
  if (Car_4) return 4;
  if (Helicopter_5) return 5;
  return 0;
}

void GateMilitary::OnStart() {
  // Vehicles come one at a time whatever Number says. In both branches a RandomNumber set in the
  // scene is overwritten.
  if (Tank_3 || Car_4 || Helicopter_5)
    RandomNumber = 1;
  else
    RandomNumber = Number + Random::Range(-1, 1);
  animator = GetComponent<Animator>();
  std::vector<GateMilitary*> all = Owner().GetScene().AllOf<GateMilitary>();
  // Left in the list, a disabled gate standing closer would be picked as the partner.
  std::erase_if(all, [](const GateMilitary* g) { return !g->Enabled(); });
  nearestGate = FindnearestGate(all);
  GateCanvasNumber->SetText("+ " + std::to_string(RandomNumber));
  SetLook();
}

GateMilitary* GateMilitary::FindnearestGate(const std::vector<GateMilitary*>& gates) const {
  float best = std::numeric_limits<float>::infinity();
  GateMilitary* result = nullptr;
  const Vec3 here = GetTransform().Position();
  for (GateMilitary* g : gates) {
    float d = Distance(here, g->GetTransform().Position());
    // The lower bound also keeps a gate from finding itself at distance 0. With others at 2, 4 and
    // 9, the one at 2 is too close, 4 is taken, and 9 is no nearer than that.
    if (d < best && d > kPairMinDistance) {
      result = g;
      best = d;
    }
  }
  return result;
}

void GateMilitary::SetLook() {
  auto show = [](const Ref<SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
  };
  show(PlayerBackSprite, !IsEnemy);
  show(EnemyBackSprite, IsEnemy);
  const int kind = Kind();
  // A gate without a kind leaves its icons as the scene has them.
  if (kind == 0) return;
  const Ref<SceneObject>* icons[2][5] = {
      {&MachineGunImage, &RPGImage, &TankImage, &CarImage, &Helicopter},
      {&EnemyMachineGun, &EnemyRPG, &EnemyTank, &EnemyCar, &EnemyHelicopter}};
  // For an enemy car gate, look 1 and kind 4 match only icons[1][3], EnemyCar; the other nine are
  // hidden.
  for (int look = 0; look < 2; ++look)
    for (int k = 0; k < 5; ++k) show(*icons[look][k], look == (IsEnemy ? 1 : 0) && k == kind - 1);
}

void GateMilitary::OnTriggerEnter(Collider& other) {
  auto* army = other.Owner().GetComponent<IPlayerMIlitary>();
  if (!army || taken_) return;
  taken_ = true;
  // The pair closes: its other gate fades too, so a gate nobody can take no longer stands
  // over the play as it passes the camera.
  if (nearestGate)
    if (auto* c = nearestGate->GetComponent<Collider>(); c && c->Enabled()) {
      // The partner's taken_ is not touched, so its disabled collider is what closes it.
      c->SetEnabled(false);
      if (nearestGate->animator) nearestGate->animator->SetTrigger("fade");
    }
  animator->SetTrigger("fade");
  // Only the player's runner sounds a gate; the rival's gates would crowd the player's ears.
  if (PassSound && other.Owner().GetComponent<PlayerMilitary>()) Audio::PlayOneShot(PassSound);
  const int kind = Kind();
  // A gate without a kind has by now faded and closed its partner, but it gives no units.
  if (kind == 0) return;
  army->AddUnits(RandomNumber, kind);
}

}  // namespace fm
