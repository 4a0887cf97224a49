/*
 * Carries a boss through its time in the rival army: it joins the follower list when it starts and
 * leaves it again at death. The free functions hold the steps that need no boss type, and the
 * template's Death strings them together, reaching each boss's own fields through self(). The
 * instantiations at the end supply both bosses with the template bodies defined here.
 */
#include "units/BossParts.h"

#include <algorithm>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Services.h"
#include "platform/ui/Canvas.h"
#include "units/Boss.h"
#include "units/Boss2.h"
#include "units/Combat.h"
#include "units/Glide.h"
#include "units/SideMarker.h"

namespace fm::boss {

IRivalArmy* JoinRivalArmy(Component& boss) {
  IRivalArmy* bot = FindFirst<IRivalArmy>();
  if (!bot) return nullptr;
  bot->Followers().push_back(Ref<Enemy>(boss.GetComponent<Enemy>()));
  bot->GiveWayToBoss();
  return bot;
}

float RunSpeed() {
  return Services::Current().Publisher().InSample("design") ? 7.0f : 5.0f;
}

void LeaveRivalArmy(Component& boss, IRivalArmy* bot) {
  Enemy* marker = boss.GetComponent<Enemy>();
  // Matched by object, so the other units keep their places and order in the list.
  if (bot) std::erase_if(bot->Followers(), [&](const Ref<Enemy>& m) { return m.Get() == marker; });
  if (marker) marker->DestroyThisGameObj(kDeathDelay);
}

void ThrowOff(SceneObject& part) {
  auto& body = part.AddComponent<RigidBody>();
  body.AddForce(Vec3(0, kPartForce, 0), ForceMode::Force);
  // Drawn in x, y, z order.
  float x = static_cast<float>(Random::Range(-kPartTorque, kPartTorque));
  // Separate statements fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  float y = static_cast<float>(Random::Range(-kPartTorque, kPartTorque));
  float z = static_cast<float>(Random::Range(-kPartTorque, kPartTorque));
  body.AddTorque(Vec3(x, y, z), ForceMode::Force);
  part.AddComponent<BoxCollider>();
}

void DeathShake() {
  Services::Current().Shake().ShakeOnce(4, 4, 0.1f, 0.8f);
}

void ShowHP(const Ref<Label>& label, int hp) {
  if (label) label->SetText(std::to_string(std::max(hp, 0)));
}

void HideHP(Component& boss, const Ref<Label>& label) {
  if (!label) return;
  const Transform* top = &boss.GetTransform();
  // The walk stops before the boss's own transform, so a canvas on the boss itself is never
  // switched off.
  for (Transform* t = &label->GetTransform(); t && t != top; t = t->Parent())
    if (t->Owner().GetComponent<Canvas>()) {
      t->Owner().SetActive(false);
      return;
    }
  label->Owner().SetActive(false);
}

}  // namespace fm::boss

namespace fm {

template <class B>
Routine BossUnit<B>::MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove) {
  return Glide(std::move(target), std::move(PosToMove));
}

template <class B>
void BossUnit<B>::Death() {
  B& b = self();
  boss::DeathShake();
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  boss::LeaveRivalArmy(*this, b._BotMilitary.Get());
  boss::HideHP(*this, b.HPCanvas);
  ReportKill(Side::Rival, UnitKind::Boss);
  b.ThrowParts();
  if (b.EffectDestroyTank)
    Instantiate(b.EffectDestroyTank, GetTransform().Position(), GetTransform().Rotation());
  // Comes last, and Damage still lowers and shows HP after this returns. IsDestroying then keeps
  // later hits from running Death again.
  Destroy(this);
}

template class BossUnit<Boss>;
template class BossUnit<Boss2>;

}  // namespace fm
