#pragma once
// What the two bosses share: joining the rival army in place of its runner's army, their
// speed, the hit rule, leaving the army at death and throwing a part off.
#include "army/BotMilitary.h"
#include "platform/core/Engine.h"
#include "platform/ui/Label.h"

namespace fm {

namespace boss {

inline constexpr float kDeathDelay = 3;
inline constexpr float kPartForce = 500;
inline constexpr int kPartTorque = 200;  // each torque component in [-200, 200)

// Appends the boss's own Enemy marker to the rival list, stops the rival's runner and hides
// its army's gathering point and runner figure. Returns the rival controller (or null).
BotMilitary* JoinRivalArmy(Component& boss);
// The player's run speed: 7 in the "design" sample, else 5.
float RunSpeed();
// The rival list without the boss; its object goes after the death delay.
void LeaveRivalArmy(Component& boss, BotMilitary* bot);
// A new body pushed up once and spun at random, then a box collider.
void ThrowOff(SceneObject& part);
// The shake of a boss's death.
void DeathShake();
void ShowHP(const Ref<Label>& label, int hp);

}  // namespace boss
}  // namespace fm
