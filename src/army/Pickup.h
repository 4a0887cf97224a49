#pragma once
// What the three track pickups share: who may take them, the effect and sound, and their two
// looks.
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"
#include "units/IPlayerMIlitary.h"

namespace fm::pickup {

// The army controller on the entering collider's object, shown the effect 1 m above the
// pickup and, when it is the player's army, the sound; null (and nothing done) for anything
// else.
IPlayerMIlitary* Take(Component& pickup, Collider& other, const Template& effect,
                      const AudioClip& sound);
// The player's look, or the rival's with its red variant hidden.
void SetLook(bool isEnemy, const Ref<SceneObject>& player, const Ref<SceneObject>& enemy,
             const Ref<SceneObject>& enemyRed);

}  // namespace fm::pickup
