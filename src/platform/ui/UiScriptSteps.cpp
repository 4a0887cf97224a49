// Script step {"tap": "OBJECT"}: clicks the button on that UI object.
#include "platform/script/ScriptRunner.h"
#include "platform/ui/Button.h"

namespace fm {

namespace {

[[noreturn]] void Bad(const std::string& what) {
  throw ContentError(what);
}

int RunTap(ScriptRunner& runner, const Value& step) {
  Engine& e = runner.GetEngine();
  const std::string& name = step.Find("tap")->AsString();
  SceneObject* o = e.GetScene().FindPath(name);
  if (!o) o = e.GetScene().FindObject(name);
  if (!o) Bad("tap: no object '" + name + "' in scene " + e.ActiveSceneName());
  Button* b = o->GetComponent<Button>();
  if (!b) Bad("tap: object '" + name + "' has no Button");
  if (!o->ActiveInHierarchy()) Bad("tap: button '" + name + "' is not shown");
  if (!b->Enabled() || !b->Interactable) Bad("tap: button '" + name + "' is not interactable");
  b->Click();
  return 0;
}

const bool kRegistered = [] {
  ScriptRunner::StepKind tap;
  tap.check = [](const Value& step, const std::string& where) {
    for (const auto& [k, v] : step.AsObject())
      if (k != "tap") throw ContentError(where + ": unexpected key \"" + k + "\"");
    const Value* v = step.Find("tap");
    if (!v->IsString() || v->AsString().empty())
      throw ContentError(where + ": \"tap\" takes an object name or path");
  };
  tap.run = RunTap;
  ScriptRunner::RegisterStep("tap", std::move(tap));
  return true;
}();

}  // namespace

}  // namespace fm
