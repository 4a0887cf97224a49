/*
 * Reloads the active scene when an object with a PlayerMilitary enters; other colliders do
 * nothing.
 */
#include "levelflow/RestartLevel.h"

#include "army/PlayerMilitary.h"
#include "platform/physics/Collider.h"

namespace fm {

FM_COMPONENT(RestartLevel);

void RestartLevel::OnTriggerEnter(Collider& other) {
  if (other.Owner().GetComponent<PlayerMilitary>()) LoadScene(ActiveSceneName());
}

}  // namespace fm
