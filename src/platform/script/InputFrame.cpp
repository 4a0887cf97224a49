/*
 * Turns one frame's input into a JSON script step and back. ToStep writes touches, events and
 * window size as short rows; FromStep checks such a step strictly and rebuilds the frame, passing
 * its values through a Reader that throws ContentError with the step's place in front. Both
 * directions spell pointer phases through PhaseName, so a written row reads back as the same
 * phase. BadActionName is shared with the script's "press" step, which keeps one naming rule for
 * recorded and scripted actions.
 */
#include "platform/script/InputFrame.h"

#include <climits>
#include <cmath>

#include "platform/core/Schema.h"

namespace fm {

namespace {

// These words are part of the step format: changing one makes steps already written with it
// unreadable.
const char* PhaseName(PointerPhase p) {
  switch (p) {
    case PointerPhase::Press:
      return "press";
    case PointerPhase::Move:
      return "move";
    case PointerPhase::Release:
      return "release";
  }
  return "";
}

// Searches by PhaseName rather than a second table, so the two can't drift apart. No match is not
// an error here; FromStep then reports the list of kinds it accepts.
std::optional<PointerPhase> PhaseOf(const std::string& name) {
  for (PointerPhase p : {PointerPhase::Press, PointerPhase::Move, PointerPhase::Release})
    if (name == PhaseName(p)) return p;
  return std::nullopt;
}

// Reads a step's JSON; every problem names the step and the part of it.
class Reader {
 public:
  explicit Reader(std::string where) : where_(std::move(where)) {}

  [[noreturn]] void Bad(const std::string& what) const { throw ContentError(where_ + ": " + what); }

  const Value::Array& ArrayOf(const Value& v, const std::string& what) const {
    if (!v.IsArray()) Bad(what + " must be an array");
    return v.AsArray();
  }
  int Id(const Value& v, const std::string& what) const {
    // The range is tested on the wide integer before the cast, so with a 32-bit int 2147483648 is
    // refused instead of being narrowed to another id.
    if (!v.IsInt() || v.AsInt() < INT_MIN || v.AsInt() > INT_MAX)
      Bad(what + ": the id must be a whole number");
    return static_cast<int>(v.AsInt());
  }
  float Pixels(const Value& v, const std::string& what, bool positive = false) const {
    // The limit counts in both directions: -1000000 passes and 1000001 fails. With positive set, 0
    // fails as well, which is how a window size differs from a position or a delta.
    const bool ok = v.IsNumber() && std::isfinite(v.AsNumber()) &&
                    std::abs(v.AsNumber()) <= InputFrame::kMaxPixels &&
                    (!positive || v.AsNumber() > 0);
    if (!ok)
      Bad(what + " must hold " + (positive ? "positive " : "") + "pixels, finite, at most " +
          std::to_string(static_cast<long>(InputFrame::kMaxPixels)));
    return static_cast<float>(v.AsNumber());
  }

 private:
  std::string where_;
};

Value Pair(Vec2 v) {
  return Value::Array{Value(v.x), Value(v.y)};
}

// A row of a touch or an event: a leading id or name, then numbers.
Value Row(Value first, std::initializer_list<Value> rest) {
  Value::Array row;
  row.reserve(1 + rest.size());
  row.push_back(std::move(first));
  row.insert(row.end(), rest.begin(), rest.end());
  return Value(std::move(row));
}

}  // namespace

// Parts with nothing in them are left out, so an empty frame becomes {"input": {}}, which FromStep
// reads back as empty.
Value InputFrame::ToStep() const {
  Value::Object in;
  if (!Touches.empty()) {
    Value::Array touches;
    for (const TouchPoint& t : Touches)
      touches.push_back(Row(t.FingerId, {Value(t.Position.x), Value(t.Position.y),
                                         Value(t.DeltaPosition.x), Value(t.DeltaPosition.y)}));
    in["touches"] = std::move(touches);
  }
  if (!Events.empty()) {
    Value::Array events;
    for (const InputEvent& e : Events) {
      // Visibility and action rows carry one value, not an id and a position, so they are finished
      // here before the pointer row is built.
      if (e.What == InputEvent::Kind::Visibility) {
        events.push_back(Row("visible", {e.Visible}));
        continue;
      }
      if (e.What == InputEvent::Kind::Action) {
        events.push_back(Row("action", {e.Action}));
        continue;
      }
      const PointerEvent& p = e.Pointer;
      events.push_back(
          Row(PhaseName(p.Phase), {p.PointerId, Value(p.Position.x), Value(p.Position.y)}));
    }
    in["events"] = std::move(events);
  }
  if (Window) in["window"] = Pair(*Window);
  Value::Object step;
  step["input"] = Value(std::move(in));
  return step;
}

// Returns the reason instead of throwing, so that each caller can put its own step and part in
// front.
std::string InputFrame::BadActionName(const Value& name) {
  if (!name.IsString() || name.AsString().empty() ||
      name.AsString().size() > InputAction::kMaxNameLength)
    return "an action is named by a string of 1 to " + std::to_string(InputAction::kMaxNameLength) +
           " characters";
  return {};
}

InputFrame InputFrame::FromStep(const Value& step, const std::string& where) {
  Reader r(where);
  for (const auto& [k, v] : step.AsObject())
    if (k != "input") r.Bad("unexpected key \"" + k + "\"");
  // Find's result is used unchecked: the caller must pass a step that has the "input" key, as Load
  // does by choosing the parser by that key.
  const Value& in = *step.Find("input");
  if (!in.IsObject()) r.Bad("\"input\" takes {\"touches\": ..., \"events\": ..., \"window\": ...}");
  InputFrame f;
  for (const auto& [key, v] : in.AsObject()) {
    if (key == "touches") {
      const auto& touches = r.ArrayOf(v, "\"touches\"");
      for (std::size_t i = 0; i < touches.size(); ++i) {
        const std::string what = "touch " + std::to_string(i + 1);
        const auto& t = r.ArrayOf(touches[i], what);
        if (t.size() != 5) r.Bad(what + " takes [id, x, y, dx, dy]");
        f.Touches.push_back(TouchPoint{r.Id(t[0], what),
                                       Vec2(r.Pixels(t[1], what), r.Pixels(t[2], what)),
                                       Vec2(r.Pixels(t[3], what), r.Pixels(t[4], what))});
      }
    } else if (key == "events") {
      const auto& events = r.ArrayOf(v, "\"events\"");
      for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string what = "event " + std::to_string(i + 1);
        const auto& e = r.ArrayOf(events[i], what);
        // A row that is empty or starts with a non-string gets an empty kind, which matches no
        // branch and ends in the error that lists the kinds.
        const std::string kind = !e.empty() && e[0].IsString() ? e[0].AsString() : "";
        InputEvent ev;
        if (kind == "visible") {
          if (e.size() != 2 || !e[1].IsBool()) r.Bad(what + " takes [\"visible\", true|false]");
          ev.What = InputEvent::Kind::Visibility;
          ev.Visible = e[1].AsBool();
        } else if (kind == "action") {
          if (e.size() != 2) r.Bad(what + " takes [\"action\", NAME]");
          if (std::string bad = BadActionName(e[1]); !bad.empty()) r.Bad(what + ": " + bad);
          ev.What = InputEvent::Kind::Action;
          ev.Action = e[1].AsString();
        } else if (auto phase = PhaseOf(kind)) {
          if (e.size() != 4) r.Bad(what + " takes [\"" + kind + "\", id, x, y]");
          ev.Pointer = PointerEvent{*phase, r.Id(e[1], what),
                                    Vec2(r.Pixels(e[2], what), r.Pixels(e[3], what))};
        } else {
          r.Bad(what + " starts with \"press\", \"move\", \"release\", \"visible\" or \"action\"");
        }
        f.Events.push_back(ev);
      }
    } else if (key == "window") {
      const auto& w = r.ArrayOf(v, "\"window\"");
      if (w.size() != 2) r.Bad("\"window\" takes [width, height]");
      f.Window = Vec2(r.Pixels(w[0], "\"window\"", true), r.Pixels(w[1], "\"window\"", true));
    } else {
      r.Bad("\"input\" has no \"" + key + "\" (it takes touches, events and window)");
    }
  }
  return f;
}

}  // namespace fm
