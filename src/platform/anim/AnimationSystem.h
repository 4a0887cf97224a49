#pragma once
// Advances every active, enabled animator once a frame (the engine's Animate phase), in the
// order they were created.
#include <vector>

#include "platform/core/Engine.h"

namespace fm {

class Animator;

class AnimationSystem : public EngineSystem {
 public:
  static AnimationSystem* Of(Engine& engine) { return engine.GetSystem<AnimationSystem>(); }

  void Animate(Engine& engine) override;
  void Add(Animator& animator, uint64_t sequence);
  void Remove(Animator& animator);
  std::size_t Count() const { return animators_.size(); }

 private:
  struct Entry {
    Ref<Animator> Target;
    uint64_t Sequence;
  };
  std::vector<Entry> animators_;
  std::vector<Animator*> walk_;  // the snapshot Animate walks
  std::vector<Animator*> left_;  // removed during the walk
  bool walking_ = false;
};

}  // namespace fm
