#pragma once
// An animator controller asset (content/anims/NAME.controller.json): layers of states with
// clips, a default state each, and transitions fired by triggers or by the state's time.
//
//   {"updateMode": "scaled" | "unscaled",
//    "layers": [{"name": "Base", "default": "Idle",
//                "states": [{"name": "Idle"}, {"name": "Fly", "clip": "UiDemo/Flyover", "speed":
//                1}], "transitions": [{"from": "any", "to": "Fly", "trigger": "Fly"},
//                                {"from": "Fly", "to": "Idle", "exitTime": 1}]}]}
//
// Without "layers", the top-level "default", "states" and "transitions" form the one layer.
// A state's "clip" names anims/CLIP.clip.json or is a clip object inline.
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Schema.h"

namespace fm {

struct AnimState {
  std::string Name;
  std::shared_ptr<const AnimationClip> Clip;  // may be empty: a state that poses nothing
  float Speed = 1;
};

struct AnimTransition {
  int From = -1;  // state index, or -1: from any state
  int To = 0;
  std::string Trigger;  // empty: fires by time
  float ExitTime = -1;  // normalized time at which a trigger-less transition fires
};

struct AnimLayer {
  std::string Name;
  std::vector<AnimState> States;
  int Default = 0;
  std::vector<AnimTransition> Transitions;  // any-state ones first, then in file order
  int FindState(std::string_view name) const;
};

struct AnimatorControllerData {
  std::string Name;
  std::string File;
  bool UnscaledTime = false;
  std::vector<AnimLayer> Layers;
  std::vector<std::string> Triggers;  // every trigger a transition names
  bool HasTrigger(std::string_view name) const;
};

// Reads clips named by a controller; throws ContentError.
using ClipLoader = std::function<std::shared_ptr<const AnimationClip>(const std::string& name)>;
std::shared_ptr<const AnimatorControllerData> ParseAnimatorController(const Value& v,
                                                                      const std::string& name,
                                                                      const std::string& file,
                                                                      const ClipLoader& clips);

// A shared, immutable controller; the Animator's field type.
class AnimatorController {
 public:
  AnimatorController() = default;
  explicit AnimatorController(std::shared_ptr<const AnimatorControllerData> d)
      : data_(std::move(d)) {}
  bool IsValid() const { return data_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  const AnimatorControllerData* Data() const { return data_.get(); }
  const std::string& Name() const;
  bool operator==(const AnimatorController& o) const { return data_ == o.data_; }

  // Loads anims/NAME.controller.json (and its clips) from the current engine's content,
  // once per file version. Throws ContentError.
  static AnimatorController Load(const std::string& name);
  static AnimatorController Load(const std::string& name, class Content& content);

 private:
  std::shared_ptr<const AnimatorControllerData> data_;
};

template <>
struct FieldTraits<AnimatorController> {
  using Parsed = AnimatorController;
  static std::string Name() { return "animator controller name (anims/NAME.controller.json)"; }
  static Parsed Parse(const Value& v, CompileContext& ctx);
  static AnimatorController Resolve(const Parsed& p, ApplyContext&) { return p; }
  static Value ToValue(const AnimatorController& c) { return c ? Value(c.Name()) : Value(); }
};

}  // namespace fm
