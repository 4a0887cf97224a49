#pragma once
// What the two bosses share: joining the rival army in place of its runner's army, their
// speed, the hit rule, leaving the army at death and throwing a part off.
#include "platform/core/ComponentApi.h"
#include "platform/ui/Label.h"
#include "units/Combat.h"
#include "units/IArmies.h"
#include "units/IArmyUnit.h"
#include "units/IDamageble.h"

namespace fm {

namespace boss {

inline constexpr float kDeathDelay = 3;
inline constexpr float kPartForce = 500;
inline constexpr int kPartTorque = 200;  // each torque component in [-200, 200)

// Appends the boss's own Enemy marker to the rival list, stops the rival's runner and hides
// its army's gathering point and runner figure. Returns the rival controller (or null).
IRivalArmy* JoinRivalArmy(Component& boss);
// The player's run speed: 7 in the "design" sample, else 5.
float RunSpeed();
// The rival list without the boss; its object goes after the death delay.
void LeaveRivalArmy(Component& boss, IRivalArmy* bot);
// A new body pushed up once and spun at random, then a box collider.
void ThrowOff(SceneObject& part);
// The shake of a boss's death.
void DeathShake();
// The label shows the health, never below 0 (the boss lives on at 0 and below).
void ShowHP(const Ref<Label>& label, int hp);
// The health label's canvas hidden: the label's nearest one below the boss, or the label
// alone. It goes with the boss at its death, not with the wreck seconds later.
void HideHP(Component& boss, const Ref<Label>& label);

}  // namespace boss

// The operations both bosses have. Each boss declares its own fields (HP, HPCanvas,
// isFinish, _BotMilitary, EffectDestroyTank) and how it throws its parts off; this base
// reaches them through the class.
template <class B>
class BossUnit : public Component, public IDamageble, public IArmyUnit {
 public:
  // The hit that takes HP to 0 or below leaves the boss alive; the next one kills it. Hits
  // after the death (collected before the collider went off) only lower the count.
  void Damage(int amount, int /*from*/) override {
    B& b = self();
    if (!IsDestroying()) ReportHit();
    if (b.HP <= 0 && !IsDestroying()) Death();
    b.HP -= amount;
    boss::ShowHP(b.HPCanvas, b.HP);
  }
  void OnFinish(bool isFinish) override { self().isFinish = isFinish; }
  void SetHP(int HP) override { self().HP = HP; }
  Routine MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove);

 protected:
  // Joins the rival army, shows its health and takes the player's speed.
  void StartBoss(float& speed) {
    B& b = self();
    b._BotMilitary = boss::JoinRivalArmy(*this);
    b.tr = &GetTransform();
    boss::ShowHP(b.HPCanvas, b.HP);
    speed = boss::RunSpeed();
  }
  B& self() { return static_cast<B&>(*this); }

 private:
  void Death();
};

}  // namespace fm
