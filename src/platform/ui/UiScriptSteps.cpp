// Script steps {"tap": "OBJECT"}, which clicks the button on that UI object, and
// {"safe_area": [LEFT, TOP, RIGHT, BOTTOM]}, the window's safe insets in pixels from then on
// (a phone's notch and home bar); and where a recorded frame's window size goes.
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"

namespace fm {

namespace {

// Marked noreturn so that the code after each check can rely on the pointer just tested.
[[noreturn]] void Bad(const std::string& what) {
  throw ContentError(what);
}

// Clicks the button directly instead of sending a pointer press, so an element covering it does
// not stop the click. Hidden, disabled and non-interactable buttons are refused with an error.
// Relies on the step's check for "tap" being a string.
int RunTap(ScriptRunner& runner, const Value& step) {
  Engine& e = runner.GetEngine();
  const std::string& name = step.Find("tap")->AsString();
  SceneObject* o = e.GetScene().FindPath(name);
  // A path is tried first, then a plain object name anywhere in the scene.
  if (!o) o = e.GetScene().FindObject(name);
  const std::string shown = Printable(name);
  if (!o) Bad("tap: no object '" + shown + "' in scene " + e.ActiveSceneName());
  Button* b = o->GetComponent<Button>();
  if (!b) Bad("tap: object '" + shown + "' has no Button");
  if (!o->ActiveInHierarchy()) Bad("tap: button '" + shown + "' is not shown");
  if (!b->Enabled() || !b->Interactable) Bad("tap: button '" + shown + "' is not interactable");
  b->Click();
  return 0;
}

// Insets past this many pixels are refused (no window is larger).
constexpr double kMaxInset = 8192;

int RunSafeArea(ScriptRunner& runner, const Value& step) {
  UiSystem* ui = UiSystem::Of(runner.GetEngine());
  if (!ui) Bad("safe_area: this run has no UI");
  const auto& v = step.Find("safe_area")->AsArray();
  // Indexes without a test, because the step's check requires exactly four numbers.
  auto f = [&](int i) { return static_cast<float>(v[i].AsNumber()); };
  ui->SetSafeInsets(UiInsets{f(0), f(1), f(2), f(3)});
  return 0;
}

// The initialiser of this constant does the registering, during static initialisation; the value
// itself only gives it something to initialise.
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
  ScriptRunner::StepKind safe;
  safe.check = [](const Value& step, const std::string& where) {
    for (const auto& [k, v] : step.AsObject())
      if (k != "safe_area") throw ContentError(where + ": unexpected key \"" + k + "\"");
    const Value* v = step.Find("safe_area");
    bool ok = v->IsArray() && v->AsArray().size() == 4;
    for (std::size_t i = 0; ok && i < 4; ++i) {
      const Value& x = v->AsArray()[i];
      // The order matters: AsNumber is reached only for a number. A NaN fails the comparisons and
      // is refused too, and the first bad value ends the loop.
      ok = x.IsNumber() && x.AsNumber() >= 0 && x.AsNumber() <= kMaxInset;
    }
    if (!ok)
      throw ContentError(where +
                         ": \"safe_area\" takes [left, top, right, bottom] in pixels, 0 to 8192");
  };
  safe.run = RunSafeArea;
  ScriptRunner::RegisterStep("safe_area", std::move(safe));
  ScriptRunner::WindowLink window;
  // No size is given without a UI or before the UI has been told of a window, so a made-up size is
  // not taken for a real one.
  window.shown = [](Engine& engine) -> std::optional<Vec2> {
    const UiSystem* ui = UiSystem::Of(engine);
    if (!ui || !ui->HasWindow()) return std::nullopt;
    return ui->WindowSize();
  };
  // Sets the same two things that Draw sets for a real window, so `shown` reports this size
  // afterwards. False means there is no UI to take it.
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
