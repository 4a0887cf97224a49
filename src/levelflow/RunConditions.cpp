// The script's `until` conditions about a run: "victory" and "fail" once the finish line has
// decided, "finish" once the player's runner stands at it.
#include "levelflow/Finish.h"
#include "platform/script/ScriptRunner.h"

namespace fm {

namespace {

// Checked every frame while a script waits: no walk over the scene.
Finish* FinishOf(Engine&) {
  Finish* f = Finish::Current();
  return f && f->Owner().ActiveInHierarchy() ? f : nullptr;
}

const bool kRegistered = [] {
  ScriptRunner::RegisterCondition("victory", [](Engine& e) {
    Finish* f = FinishOf(e);
    return f && f->Decided() == Finish::Outcome::Won;
  });
  ScriptRunner::RegisterCondition("fail", [](Engine& e) {
    Finish* f = FinishOf(e);
    return f && f->Decided() == Finish::Outcome::Lost;
  });
  ScriptRunner::RegisterCondition("finish", [](Engine& e) {
    Finish* f = FinishOf(e);
    return f && f->isFinish;
  });
  return true;
}();

}  // namespace

}  // namespace fm
