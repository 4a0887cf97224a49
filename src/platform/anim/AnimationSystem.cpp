#include "platform/anim/AnimationSystem.h"

#include <algorithm>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"

namespace fm {

void AnimationSystem::Add(Animator& a, uint64_t sequence) {
  Remove(a);
  Entry e{Ref<Animator>(&a), sequence};
  auto at = std::upper_bound(animators_.begin(), animators_.end(), sequence,
                             [](uint64_t s, const Entry& x) { return s < x.Sequence; });
  animators_.insert(at, std::move(e));
}

void AnimationSystem::Remove(Animator& a) {
  std::erase_if(animators_, [&](const Entry& e) { return !e.Target || e.Target.Get() == &a; });
}

void AnimationSystem::Animate(Engine& engine) {
  // A copy: events may create, disable or destroy animators.
  std::vector<Ref<Animator>> now;
  now.reserve(animators_.size());
  for (const auto& e : animators_) now.push_back(e.Target);
  for (const auto& r : now) {
    Animator* a = r.Get();
    if (!a || !a->IsActiveAndEnabled()) continue;
    float dt = a->UsesUnscaledTime() ? engine.UnscaledDelta() : engine.Delta();
    Engine::Guard(*a, "Animate", [&] { a->Advance(dt); });
  }
  std::erase_if(animators_, [](const Entry& e) { return !e.Target; });
}

}  // namespace fm
