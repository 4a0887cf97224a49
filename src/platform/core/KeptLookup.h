#pragma once
// A lookup by type for code that asks every frame: the scene's index is walked again only
// once another component of the type has been attached (or the active scene changed); in
// between, the kept list answers as FindAll and FindFirst would. It is for a component to
// keep, so it lives no longer than the scene it looks in.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/core/ComponentApi.h"

namespace fm {

template <class T>
class KeptLookup {
 public:
  // As FindFirst<T>(): the first on an active object, in creation order.
  T* First() {
    Refresh();
    for (const Entry& e : kept_)
      if (Live(e)) return e.Found;
    return nullptr;
  }
  // f(T&) for each that FindAll<T>() would return, in its order.
  template <class F>
  void ForEach(F&& f) {
    Refresh();
    for (const Entry& e : kept_)
      if (Live(e)) f(*e.Found);
  }

 private:
  struct Entry {
    Ref<Component> Owner;
    T* Found;
  };
  static bool Live(const Entry& e) {
    const Component* c = e.Owner.Get();
    return c && !c->IsDestroying() && c->Owner().ActiveInHierarchy();
  }
  void Refresh() {
    const Scene& scene = ActiveScene();
    const uint64_t attached = scene.AttachedSoFar<T>();
    if (scene_ == &scene && attached == attached_) return;
    kept_.clear();
    for (T* p : scene.AllOf<T>({.IncludeInactive = true})) {
      Component* c;
      if constexpr (std::is_base_of_v<Component, T>)
        c = p;
      else
        c = dynamic_cast<Component*>(p);
      kept_.push_back({Ref<Component>(c), p});
    }
    scene_ = &scene;
    attached_ = attached;
  }

  std::vector<Entry> kept_;
  const Scene* scene_ = nullptr;
  uint64_t attached_ = 0;
};

}  // namespace fm
