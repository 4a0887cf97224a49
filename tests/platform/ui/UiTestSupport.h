/*
 * Builds a UI scene in code and drives it by pointer: a test makes a canvas, hangs elements and
 * buttons under it, taps at a point, then reads the outcome from a click counter or the recorded
 * events. The recorder stays attached to the engine from the fixture's construction until its
 * destruction.
 */
#pragma once
// UI fixtures: an engine with the UI system, canvases and elements built in code, and a
// trace recorder.
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiSystem.h"
#include "support/EngineFixture.h"

namespace fm {
// Readable values in test failures.
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << ToJsonText(v);
}
}  // namespace fm

namespace fm::test {

// Keeps every trace event.
class TraceRecorder : public TraceSink {
 public:
  struct Event {
    uint64_t Frame;
    std::string Ev;
    Value::Object Fields;
  };
  // The time argument is dropped. The name is copied out of its view, so the event stays readable
  // after the call returns.
  void Write(uint64_t frame, double, std::string_view ev, const Value::Object& fields) override {
    events.push_back({frame, std::string(ev), fields});
  }
  std::vector<Event> Of(std::string_view ev) const {
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.Ev == ev) out.push_back(e);
    return out;
  }
  std::vector<Event> events;
};

struct ElementSpec {
  Vec2 AnchorMin{0.5f, 0.5f};
  Vec2 AnchorMax{0.5f, 0.5f};
  Vec2 Pivot{0.5f, 0.5f};
  Vec2 Position{0, 0};
  Vec2 Size{100, 100};
};

class UiTest : public EngineTest {
 protected:
  UiTest() : ui(engine.AddSystem<UiSystem>(engine)) { engine.SetTrace(&trace); }
  // The recorder belongs to this class and the engine to its base, so the recorder is destroyed
  // first; detaching it here keeps the engine from writing to a dead object.
  ~UiTest() override { engine.SetTrace(nullptr); }

  SceneObject& MakeCanvas(const std::string& name = "Canvas") {
    SceneObject& o = CreateObject(name);
    o.AddComponent<Canvas>();
    return o;
  }
  SceneObject& MakeElement(const std::string& name, SceneObject& parent, const ElementSpec& s) {
    SceneObject& o = CreateObject(name, &parent.GetTransform());
    auto& rt = o.AddComponent<RectTransform>();
    rt.AnchorMin = s.AnchorMin;
    rt.AnchorMax = s.AnchorMax;
    rt.Pivot = s.Pivot;
    rt.AnchoredPosition = s.Position;
    rt.Size = s.Size;
    return o;
  }
  // A button with a visible box and a click counter.
  Button& MakeButton(const std::string& name, SceneObject& parent, const ElementSpec& s,
                     int* clicks) {
    SceneObject& o = MakeElement(name, parent, s);
    o.AddComponent<Image>().Sprite = Sprite::Make(SpriteData{});
    auto& b = o.AddComponent<Button>();
    // The counter is held by pointer, so it must outlive the button's clicks. Null leaves the
    // button without a listener.
    if (clicks) b.OnClick().AddListener([clicks] { ++*clicks; });
    return b;
  }
  // Press and release happen at the same point before the single step, so no frame falls between
  // them.
  void Tap(Vec2 p) {
    ui.PointerDown(p);
    ui.PointerUp(p);
    engine.Step();
  }

  TraceRecorder trace;
  UiSystem& ui;
};

}  // namespace fm::test
