// The script's `until` conditions about a run: "victory" and "fail" once the finish line (of
// an army run or a crowd run) has decided, "finish" once the player's runner stands at it.
#include "crowd/CrowdRun.h"
#include "levelflow/Finish.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"

namespace fm {

namespace {

// Checked every frame while a script waits: answered from the scene's index by type.
Finish* FinishOf(Engine& e) {
  return e.GetScene().FirstOf<Finish>();
}

CrowdRun* CrowdOf(Engine& e) {
  return e.GetScene().FirstOf<CrowdRun>();
}

const bool kRegistered = [] {
  ScriptRunner::RegisterCondition("victory", [](Engine& e) {
    Finish* f = FinishOf(e);
    if (CrowdRun* c = CrowdOf(e)) return c->Decided() == CrowdRun::Outcome::Won;
    return f && f->Decided() == Finish::Outcome::Won;
  });
  ScriptRunner::RegisterCondition("fail", [](Engine& e) {
    Finish* f = FinishOf(e);
    if (CrowdRun* c = CrowdOf(e)) return c->Decided() == CrowdRun::Outcome::Lost;
    return f && f->Decided() == Finish::Outcome::Lost;
  });
  ScriptRunner::RegisterCondition("finish", [](Engine& e) {
    Finish* f = FinishOf(e);
    if (CrowdRun* c = CrowdOf(e)) return c->isFinish;
    return f && f->isFinish;
  });
  return true;
}();

}  // namespace

}  // namespace fm
