/*
 * Runs the states of a controller on one object. EnsureController ties the per-layer state to the
 * controller's current data, and the calls that change or advance a state go through it first.
 * Advance moves the time of each layer, fires the events passed, takes at most one transition per
 * layer, and then poses all layers. Event methods run in the middle of this and may destroy or
 * disable the animator, so FireEvents and FireEvent return false to make Advance stop at once.
 * Pose finds its objects through the cache kept by Target.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/AnimationSystem.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(Animator);

void Animator::Describe(Schema<Animator>& s) {
  s.Field("Controller", &Animator::Controller)
      .Field("Speed", &Animator::Speed)
      .Method("SetTrigger", &Animator::SetTrigger)
      .Method("ResetTrigger", &Animator::ResetTrigger)
      .Method("Play", &Animator::Play);
}

// The number comes from one counter for all animators and stays for life. The animation system
// sorts by it, so an animator that is disabled and enabled again returns to its old place in the
// order.
void Animator::OnCreate() {
  static uint64_t next = 0;
  sequence_ = ++next;
  EnsureController();
}

void Animator::CheckEventReceivers() {
  // The clips were checked against every registered type when they loaded; here, once the
  // object's components are all there, against this object's.
  if (!bound_) return;
  for (const AnimLayer& l : bound_->Layers)
    for (const AnimState& st : l.States) {
      if (!st.Clip) continue;
      // This only reports; the clip still plays. The text is the same as in FireEvent, so
      // ReportOnce does not log it again when the event comes due.
      for (const AnimEvent& e : st.Clip->Events) {
        std::vector<Value> args;
        if (e.HasArgument) args.push_back(Value(e.Argument));
        bool found = false;
        for (const auto& c : Owner().Components()) {
          const MethodInfo* m = c->Type() ? c->Type()->FindMethod(e.Method) : nullptr;
          found = found || (m && m->CheckArgs(args).empty());
        }
        if (!found)
          ReportOnce("event '" + e.Method + "' of " + st.Clip->File + ": no component here has it");
      }
    }
}

void Animator::OnEnable() {
  if (auto* sys = AnimationSystem::Of(Owner().GetScene().GetEngine())) {
    sys->Add(*this, sequence_);
    return;
  }
  // One warning for all animators, not one each.
  static bool warned = false;
  if (!warned) Log::Warning("no animation system in this engine: animators stand still");
  warned = true;
}

void Animator::OnDisable() {
  if (auto* sys = AnimationSystem::Of(Owner().GetScene().GetEngine())) sys->Remove(*this);
}

// Compares the full text of the message. Pose runs every frame, so a child without a RectTransform
// would otherwise fill the log.
void Animator::ReportOnce(const std::string& problem) {
  if (std::find(reported_.begin(), reported_.end(), problem) != reported_.end()) return;
  reported_.push_back(problem);
  Log::Error("Animator on '", Printable(Owner().Name()), "': ", problem);
}

// Controller is a public field and may be assigned at any time, so a change is noticed here by
// comparing data pointers. A change restarts every layer in its default state and drops set
// triggers and cached targets, which belong to the old data. Afterwards layers_ has one entry for
// each layer of bound_, and other methods index both with the same number. Returns false without a
// controller.
bool Animator::EnsureController() {
  const AnimatorControllerData* d = Controller.Data();
  if (d != bound_) {
    bound_ = d;
    layers_.clear();
    triggers_.clear();
    targets_.clear();
    if (d)
      for (const AnimLayer& l : d->Layers) {
        LayerState s;
        s.State = l.Default;
        s.Hold = true;
        s.StartEvents = true;
        layers_.push_back(s);
      }
    if (d) CheckEventReceivers();
  }
  return bound_ != nullptr;
}

bool Animator::UsesUnscaledTime() const {
  return Controller && Controller.Data()->UnscaledTime;
}

int Animator::LayerCount() const {
  return Controller ? static_cast<int>(Controller.Data()->Layers.size()) : 0;
}

// Null when nothing is bound or when the layer or its state index is out of range.
const AnimState* Animator::StateOf(std::size_t layer) const {
  if (!bound_ || layer >= layers_.size()) return nullptr;
  int s = layers_[layer].State;
  const auto& states = bound_->Layers[layer].States;
  return s >= 0 && s < static_cast<int>(states.size()) ? &states[s] : nullptr;
}

// Binding comes first because a change of controller clears the triggers, and one stored before it
// would be lost. A trigger is a flag, not a count: setting it twice before a transition takes it
// has the effect of one.
void Animator::SetTrigger(const std::string& name) {
  if (!EnsureController()) {
    ReportOnce("SetTrigger(" + name + ") without a controller");
    return;
  }
  if (!bound_->HasTrigger(name)) {
    ReportOnce("no transition of " + bound_->File + " takes the trigger '" + name + "'");
    return;
  }
  if (!IsTriggerSet(name)) triggers_.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) {
  std::erase(triggers_, name);
}

bool Animator::IsTriggerSet(const std::string& name) const {
  return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
  if (!EnsureController()) {
    ReportOnce("Play(" + state + ") without a controller");
    return;
  }
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
    ReportOnce("Play(" + state + "): no layer " + std::to_string(layer));
    return;
  }
  int index = bound_->Layers[layer].FindState(state);
  if (index < 0) {
    ReportOnce("Play: no state '" + state + "' in " + bound_->File);
    return;
  }
  const AnimState& st = bound_->Layers[layer].States[index];
  LayerState& ls = layers_[layer];
  ls.State = index;
  // Normalized time becomes seconds: 0.5 in a clip of length 2 is 1. NaN and infinity count as 0,
  // and a state without a clip has length 1.
  ls.Time = (std::isfinite(normalizedTime) ? normalizedTime : 0) * (st.Clip ? st.Clip->Length : 1);
  // With Hold set, the next Advance shows this time without adding its step. StartEvents is off,
  // so an event lying exactly here does not fire; later steps begin after it.
  ls.Hold = true;
  ls.StartEvents = false;
  if (IsActiveAndEnabled()) Pose(st, ls.Time);
}

float Animator::NormalizedTime(int layer) const {
  // A negative layer turns into a huge number in the cast, and StateOf rejects it before layers_
  // is indexed.
  const AnimState* st = StateOf(static_cast<std::size_t>(layer));
  if (!st) return 0;
  // Not wrapped or clamped: 3 seconds in a clip of length 2 give 1.5. Without a clip the result is
  // plain seconds.
  return layers_[layer].Time / (st->Clip ? st->Clip->Length : 1);
}

const std::string& Animator::CurrentState(int layer) const {
  // Static, so that the returned reference stays good after the call.
  static const std::string none;
  const AnimState* st = layer >= 0 ? StateOf(static_cast<std::size_t>(layer)) : nullptr;
  return st ? st->Name : none;
}

bool Animator::IsInState(const std::string& state, int layer) const {
  return CurrentState(layer) == state;
}

void Animator::Advance(float dt) {
  if (!EnsureController()) return;
  // Time, events and transitions of all layers come first and poses last, in layer order. Where
  // two layers write the same property, the later one wins.
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const AnimLayer& layer = bound_->Layers[i];
    LayerState& ls = layers_[i];
    const AnimState* st = StateOf(i);
    if (!st) continue;
    if (ls.Hold) {
      ls.Hold = false;
      if (ls.StartEvents) {
        ls.StartEvents = false;
        if (st->Clip && !FireEvents(*st->Clip, ls.Time, ls.Time, true)) return;
      }
    } else {
      float step = dt * st->Speed * Speed;
      float from = ls.Time;
      ls.Time += step;
      // Events fire only when time moves forward; a zero or negative step passes none.
      if (st->Clip && step > 0 && !FireEvents(*st->Clip, from, ls.Time, false)) return;
    }
    // The first transition that fits is taken, and ReadLayer has put those from any state in
    // front. From is tested before the trigger is taken, so a trigger meant for another state
    // stays set. With a trigger present, ExitTime is not looked at. Layers share the triggers, so
    // an earlier layer can take one before a later layer sees it.
    for (const AnimTransition& t : layer.Transitions) {
      if (t.From >= 0 && t.From != ls.State) continue;
      if (!t.Trigger.empty()) {
        if (!IsTriggerSet(t.Trigger)) continue;
        ResetTrigger(t.Trigger);
      } else if (NormalizedTime(static_cast<int>(i)) < t.ExitTime) {
        continue;
      }
      // State and time change before the events fire, so a called method already sees the new
      // state. Events at 0 fire here with the start included; the next step excludes its start and
      // does not repeat them.
      ls.State = t.To;
      ls.Time = 0;
      const AnimState& next = layer.States[t.To];
      if (next.Clip && !FireEvents(*next.Clip, 0, 0, true)) return;
      break;
    }
  }
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (const AnimState* st = StateOf(i)) Pose(*st, layers_[i].Time);
}

bool Animator::FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom) {
  if (clip.Events.empty()) return true;
  const float len = clip.Length;
  for (const AnimEvent& e : clip.Events) {
    if (!clip.Loop) {
      bool in = (includeFrom ? e.Time >= from : e.Time > from) && e.Time <= to;
      if (in && !FireEvent(clip, e)) return false;
      continue;
    }
    // Every loop the time ran through: the event at e.Time + k * length.
    long k0 = static_cast<long>(std::floor((from - e.Time) / len));
    long k1 = static_cast<long>(std::floor((to - e.Time) / len));
    for (long k = k0; k <= k1 && k - k0 < 1000; ++k) {
      float at = e.Time + static_cast<float>(k) * len;
      bool in = (includeFrom ? at >= from : at > from) && at <= to;
      if (in && !FireEvent(clip, e)) return false;
    }
  }
  return true;
}

bool Animator::FireEvent(const AnimationClip& clip, const AnimEvent& e) {
  std::vector<Value> args;
  if (e.HasArgument) args.push_back(Value(e.Argument));
  // Receivers are collected before any is called, because a called method may change the object's
  // component list while it is being walked. Each is checked again right before its own call.
  std::vector<Ref<Component>> receivers;
  for (const auto& c : Owner().Components()) {
    const TypeInfo* t = c->Type();
    if (!t || c->IsDestroying()) continue;
    const MethodInfo* m = t->FindMethod(e.Method);
    if (m && m->CheckArgs(args).empty()) receivers.push_back(Ref<Component>(c.get()));
  }
  if (receivers.empty())
    ReportOnce("event '" + e.Method + "' of " + clip.File + ": no component here has it");
  for (const auto& r : receivers) {
    Component* c = r.Get();
    if (!c || c->IsDestroying()) continue;
    const MethodInfo* m = c->Type()->FindMethod(e.Method);
    Engine::Guard(*c, e.Method.c_str(), [&] { m->call(*c, args); });
    // The remaining receivers are skipped once this animator is destroyed or off.
    if (IsDestroying() || !IsActiveAndEnabled()) return false;
  }
  return true;
}

// Resolves the object of a curve once per clip and curve index. If the cached object is gone, the
// path is looked up again. A failed lookup is remembered in Missing, so the search is not repeated
// until a change of controller clears the cache.
SceneObject* Animator::Target(const AnimationClip& clip, std::size_t curve) {
  auto it = std::find_if(targets_.begin(), targets_.end(),
                         [&](const auto& p) { return p.first == &clip; });
  if (it == targets_.end()) {
    targets_.emplace_back(&clip, std::vector<Bound>(clip.Curves.size()));
    // Taken anew because emplace_back may move the storage.
    it = targets_.end() - 1;
  }
  Bound& b = it->second[curve];
  if (SceneObject* o = b.Object.Get()) return o;
  if (b.Missing) return nullptr;
  const std::string& path = clip.Curves[curve].Path;
  Transform* t = path.empty() ? &GetTransform() : GetTransform().Find(path);
  if (!t) {
    b.Missing = true;
    ReportOnce(clip.File + ": no child '" + Printable(path) + "'");
    return nullptr;
  }
  b.Object = Ref<SceneObject>(&t->Owner());
  return &t->Owner();
}

namespace {
// Without an axis the whole vector is replaced; with one, the other components keep their current
// values. Axis 1 with v[0] = 9 turns (1, 2, 3) into (1, 9, 3).
Vec3 Merge(Vec3 current, const std::array<float, 4>& v, int axis) {
  if (axis < 0) return Vec3(v[0], v[1], v[2]);
  current[axis] = v[0];
  return current;
}
Vec2 Merge(Vec2 current, const std::array<float, 4>& v, int axis) {
  if (axis < 0) return Vec2(v[0], v[1]);
  current[axis] = v[0];
  return current;
}
}  // namespace

void Animator::Pose(const AnimState& state, float time) {
  const AnimationClip* clip = state.Clip.get();
  if (!clip) return;
  // A looping clip wraps: 5 seconds at length 2 show second 1, and exactly 2 shows the start
  // again. Negative time is raised to 0 first, since fmod keeps the sign. Other clips hold their
  // last pose.
  float t = clip->Loop ? std::fmod(std::max(time, 0.0f), clip->Length)
                       : std::clamp(time, 0.0f, clip->Length);
  for (std::size_t i = 0; i < clip->Curves.size(); ++i) {
    const AnimCurve& c = clip->Curves[i];
    SceneObject* o = Target(*clip, i);
    if (!o) continue;
    std::array<float, 4> v = c.Evaluate(t);
    Transform& tr = o->GetTransform();
    switch (c.Property) {
      case AnimProperty::Position:
        tr.SetLocalPosition(Merge(tr.LocalPosition(), v, c.Axis));
        break;
      case AnimProperty::Rotation:
        tr.SetLocalEulerAngles(Merge(tr.LocalEulerAngles(), v, c.Axis));
        break;
      case AnimProperty::Scale:
        tr.SetLocalScale(Merge(tr.LocalScale(), v, c.Axis));
        break;
      case AnimProperty::RectPosition:
      case AnimProperty::RectScale:
      case AnimProperty::RectSize: {
        auto* rt = o->GetComponent<RectTransform>();
        if (!rt) {
          ReportOnce(clip->File + ": '" + Printable(o->Name()) + "' has no RectTransform");
          break;
        }
        Vec2& field = c.Property == AnimProperty::RectPosition ? rt->AnchoredPosition
                      : c.Property == AnimProperty::RectScale  ? rt->Scale
                                                               : rt->Size;
        field = Merge(field, v, c.Axis);
        break;
      }
      case AnimProperty::Active:
        // Active keys are stored as 1 or 0, so the threshold lies between them.
        o->SetActive(v[0] > 0.5f);
        break;
      case AnimProperty::Alpha:
      case AnimProperty::Color: {
        bool any = false;
        auto paint = [&](fm::Color& col) {
          any = true;
          if (c.Property == AnimProperty::Alpha)
            col.a = v[0];
          else
            col = fm::Color{v[0], v[1], v[2], v[3]};
        };
        // Both are painted when the object has both.
        if (auto* img = o->GetComponent<Image>()) paint(img->Color);
        if (auto* label = o->GetComponent<Label>()) paint(label->Color);
        if (!any)
          ReportOnce(clip->File + ": '" + Printable(o->Name()) +
                     "' has no Image or Label to colour");
        break;
      }
    }
    if (IsDestroying()) return;
  }
}

}  // namespace fm
