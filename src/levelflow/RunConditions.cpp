// The script's `until` conditions about a run: "victory" and "fail" once the finish line (of
// an army run or a crowd run) has decided, "finish" once the player's runner stands at it.
#include "crowd/CrowdRun.h"
#include "levelflow/Finish.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"

namespace fm {

namespace {

// Checked every frame while a script waits: no walk over the scene.
Finish* FinishOf(Engine&) {
  Finish* f = Finish::Current();
  return f && f->Owner().ActiveInHierarchy() ? f : nullptr;
}

CrowdRun* CrowdOf(Engine&) {
  CrowdRun* c = CrowdRun::Current();
  return c && c->Owner().ActiveInHierarchy() ? c : nullptr;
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
