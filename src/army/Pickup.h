#pragma once
// What the three track pickups share: who may take them, the effect, and their two looks.
#include "platform/core/Engine.h"
#include "units/IPlayerMIlitary.h"

namespace fm::pickup {

// The army controller on the entering collider's object, shown the effect 1 m above the
// pickup, and the pickup switched off; null (and nothing done) for anything else.
IPlayerMIlitary* Take(Component& pickup, Collider& other, const Template& effect);
// The player's look, or the rival's with its red variant hidden.
void SetLook(bool isEnemy, const Ref<SceneObject>& player, const Ref<SceneObject>& enemy,
             const Ref<SceneObject>& enemyRed);

}  // namespace fm::pickup
