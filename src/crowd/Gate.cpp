/*
 * Turns the gate's flags and Number into a label when it starts and into one call on a leader when
 * a collider enters. Both steps test the flags in the same order, so a gate with several flags set
 * does what its label says.
 */
#include "crowd/Gate.h"

#include <string>

#include "crowd/IPlayer.h"
#include "crowd/Player.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Collider.h"

namespace fm {

FM_COMPONENT(Gate);

void Gate::Describe(Schema<Gate>& s) {
  s.Field("Number", &Gate::Number)
      .Field("isPlus", &Gate::isPlus)
      .Field("isMinus", &Gate::isMinus)
      .Field("isMultiply", &Gate::isMultiply)
      .Field("isDivide", &Gate::isDivide)
      .Field("isEnemyGate", &Gate::isEnemyGate)
      .Field("GateCanvas", &Gate::GateCanvas)
      .Field("ClosestGate", &Gate::ClosestGate)
      .Field("PassSound", &Gate::PassSound);
}

const char* Gate::Prefix() const {
  if (isPlus) return "+ ";
  if (isMinus) return "- ";
  if (isMultiply) return "X ";
  if (isDivide) return "/ ";
  return "";
}

void Gate::OnStart() {
  const std::string prefix = Prefix();
  // With no flag set the label keeps its own text. Number 3 with isMultiply gives "X 3".
  if (prefix.empty() || !GateCanvas) return;
  GateCanvas->SetText(prefix + std::to_string(Number));
}

void Gate::OnTriggerEnter(Collider& other) {
  Log::Info(Printable(other.Owner().Name()));
  // The lookup goes through the interface, so either side's leader works; other colliders are
  // logged and then ignored.
  auto* leader = other.Owner().GetComponent<IPlayer>();
  if (!leader) return;
  // Only the player's leader sounds a gate, as in the army ruleset.
  if (PassSound && other.Owner().GetComponent<Player>()) Audio::PlayOneShot(PassSound);
  if (isPlus)
    leader->SpawnFollower(Number);
  else if (isMinus)
    leader->DestroyFollower(Number);
  else if (isMultiply)
    leader->MultiplyFollower(Number);
  else if (isDivide)
    leader->DivideFollower(Number);
}

}  // namespace fm
