#include "platform/anim/AnimationSystem.h"

#include <algorithm>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"

namespace fm {

void AnimationSystem::Add(Animator& a, uint64_t sequence) {
  Remove(a);
  if (walking_) std::erase(left_, &a);  // back before the walk reached it: it goes on
  Entry e{Ref<Animator>(&a), sequence};
  auto at = std::upper_bound(animators_.begin(), animators_.end(), sequence,
                             [](uint64_t s, const Entry& x) { return s < x.Sequence; });
  animators_.insert(at, std::move(e));
}

void AnimationSystem::Remove(Animator& a) {
  if (walking_) left_.push_back(&a);
  std::erase_if(animators_, [&](const Entry& e) { return !e.Target || e.Target.Get() == &a; });
}

void AnimationSystem::Animate(Engine& engine) {
  // A snapshot: events may create, disable or destroy animators. One that leaves the list
  // during the walk is noted by Remove and passed over; none is freed before the frame's
  // destruction phase, so a pointer of the snapshot stays good for the walk.
  walk_.clear();
  left_.clear();
  for (const auto& e : animators_)
    if (Animator* a = e.Target.Get()) walk_.push_back(a);
  walking_ = true;
  // Animators and their objects lie all over the heap: fetched a few steps early.
  constexpr std::size_t kAhead = 4;
  const std::size_t n = walk_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(walk_[i + 2 * kAhead]);
    if (i + kAhead < n) walk_[i + kAhead]->Owner().Prefetch();
    Animator* a = walk_[i];
    if (!left_.empty() && std::find(left_.begin(), left_.end(), a) != left_.end()) continue;
    if (!a->IsActiveAndEnabled()) continue;
    float dt = a->UsesUnscaledTime() ? engine.UnscaledDelta() : engine.Delta();
    Engine::Guard(*a, "Animate", [&] { a->Advance(dt); });
  }
  walking_ = false;
  left_.clear();
  std::erase_if(animators_, [](const Entry& e) { return !e.Target; });
}

}  // namespace fm
