/*
 * Holds the steps pickups share: Take finds the army that touched one and starts the effect and
 * sound, and SetLook shows the model for its side.
 */
#include "army/Pickup.h"

#include "army/PlayerMilitary.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Collider.h"

namespace fm::pickup {

IPlayerMIlitary* Take(Component& pickup, Collider& other, const Template& effect,
                      const AudioClip& sound) {
  auto* army = other.Owner().GetComponent<IPlayerMIlitary>();
  // Anything without an army gets null before an effect or sound starts, so a caller can read null
  // as "not taken".
  if (!army) return nullptr;
  if (effect) Instantiate(effect, pickup.GetTransform().Position() + Vec3(0, 1, 0), kIdentity);
  // Like the gates: the rival's pickups are seen, not heard.
  if (sound && other.Owner().GetComponent<PlayerMilitary>()) Audio::PlayOneShot(sound);
  return army;
}

void SetLook(bool isEnemy, const Ref<SceneObject>& player, const Ref<SceneObject>& enemy,
             const Ref<SceneObject>& enemyRed) {
  if (player) player->SetActive(!isEnemy);
  if (enemy) enemy->SetActive(isEnemy);
  if (enemyRed) enemyRed->SetActive(false);
}

}  // namespace fm::pickup
