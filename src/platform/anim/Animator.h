#pragma once
// Plays an animator controller on its object: one current state per layer, transitions by
// trigger or by time, clip curves written to the object and its children, clip events
// calling methods by name on the object's components. The animation system advances it once
// a frame, after routines and before late updates, in scaled or unscaled time as the
// controller says; a disabled animator holds still.
//
// A state shows its first pose (time 0) in the frame it is entered, by its default, a
// transition or Play; time runs from the next frame. Events fire once each time the state's
// time passes them (an event at 0 when the state is entered); Play jumps without firing the
// events it skips. A trigger stays set until a transition takes it.
#include <string>
#include <utility>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/core/ComponentApi.h"

namespace fm {

class Animator : public Component {
 public:
  AnimatorController Controller;
  float Speed = 1;  // multiplies every state's speed

  static void Describe(Schema<Animator>& s);
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;
  // Enters the state on that layer at a normalized time (0 start, 1 end) and poses it now.
  void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  // The current state's time over its clip's length (past 1 once a clip has run through; a
  // looping clip counts its loops in the whole part).
  float NormalizedTime(int layer = 0) const;
  const std::string& CurrentState(int layer = 0) const;
  bool IsInState(const std::string& state, int layer = 0) const;
  int LayerCount() const;

  // One step of dt seconds (the animation system's call).
  void Advance(float dt);
  bool UsesUnscaledTime() const;

 private:
  struct LayerState {
    int State = -1;
    float Time = 0;
    bool Hold = false;         // entered outside an advance: the next one shows Time as is
    bool StartEvents = false;  // and fires the events at Time
  };
  struct Bound {
    Ref<SceneObject> Object;
    bool Missing = false;
  };

  bool EnsureController();
  void CheckEventReceivers();
  const AnimState* StateOf(std::size_t layer) const;
  // Fires the clip's events in (from, to], or [from, to] with includeFrom; false when this
  // animator was destroyed or switched off by one of them.
  bool FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom);
  bool FireEvent(const AnimationClip& clip, const AnimEvent& e);
  void Pose(const AnimState& state, float time);
  SceneObject* Target(const AnimationClip& clip, std::size_t curve);
  void ReportOnce(const std::string& problem);

  const AnimatorControllerData* bound_ = nullptr;
  std::vector<LayerState> layers_;
  std::vector<std::string> triggers_;
  std::vector<std::pair<const AnimationClip*, std::vector<Bound>>> targets_;  // by curve
  std::vector<std::string> reported_;  // problems logged once
  uint64_t sequence_ = 0;
};

}  // namespace fm
