// Script step {"tap": "OBJECT"}: clicks the button on that UI object; and where a recorded
// frame's window size goes.
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"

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
  ScriptRunner::WindowLink window;
  window.shown = [](Engine& engine) -> std::optional<Vec2> {
    const UiSystem* ui = UiSystem::Of(engine);
    if (!ui || !ui->HasWindow()) return std::nullopt;
    return ui->WindowSize();
  };
  window.show = [](Engine& engine, Vec2 size) {
    UiSystem* ui = UiSystem::Of(engine);
    if (!ui) return false;
    ui->SetWindowSize(size);
    ui->SetHasWindow(true);
    return true;
  };
  ScriptRunner::RegisterWindowLink(std::move(window));
  return true;
}();

}  // namespace

}  // namespace fm
