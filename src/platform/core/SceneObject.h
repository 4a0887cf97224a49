#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"
#include "platform/core/TypeCast.h"

namespace fm {

class Scene;
struct TypeInfo;

// A named node of the scene: active flag, layer, tag, transform and ordered components.
class SceneObject : public EngineObject {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  // Asks the cache for what per-frame walks read of an object (its flags, layer and
  // transform), for a walk to call a few objects ahead of the one it is at.
  void Prefetch() const {
    __builtin_prefetch(&activeInHierarchy_);
    __builtin_prefetch(&transform_);
  }
  void SetActive(bool active);
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  const std::string& Tag() const { return tag_; }
  // Objects made earlier in the scene have smaller numbers.
  uint64_t CreationOrder() const { return creationOrder_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }
  Scene& GetScene() const { return *scene_; }
  // Destroy() was called and the object goes at the end of a frame.
  bool IsDestroyScheduled() const { return destroyScheduled_; }
  // Destroy() without delay was called on this object or an ancestor: it goes at the end of
  // this frame, and its routines are not resumed any more.
  bool IsBeingDestroyed() const;

  // Components, including interfaces they implement; components being destroyed are skipped.
  template <class T>
  T* GetComponent() const {
    FM_PROBE(gLookupProbe);
    for (const auto& c : components_) {
      if (c->IsDestroying()) continue;
      if (auto* p = TypeCast<T>::From(c.get())) return p;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    FM_PROBE(gLookupProbe);
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->IsDestroying())
        if (auto* p = TypeCast<T>::From(c.get())) out.push_back(p);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    FM_PROBE(gLookupProbe);
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* p = GetComponent<T>()) return p;
    for (Transform* c : transform_.Children())
      if (T* p = c->Owner().template GetComponentInChildren<T>(includeInactive)) return p;
    return nullptr;
  }
  template <class T>
  T& AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>();
    T& ref = *owned;
    Attach(std::move(owned), TypeInfoFor(typeid(T)), /*runCallbacks=*/true);
    return ref;
  }
  // By registered type name; nullptr for an unknown name.
  Component* AddComponentByName(std::string_view typeName);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Engine internals.
  Component& Attach(std::unique_ptr<Component> c, const TypeInfo* type, bool runCallbacks);
  void HierarchyChanged();
  static const TypeInfo* TypeInfoFor(const std::type_info& t);

 private:
  friend class Scene;
  void RefreshActive(bool parentActive);

  Scene* scene_;
  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyScheduled_ = false;
  bool destroyThisFrame_ = false;
  bool gone_ = false;  // destroyed; freed when the scene compacts its list
  int layer_ = 0;
  uint64_t creationOrder_ = 0;
  uint64_t attached_ = 0;  // components attached so far
  std::string tag_ = "Untagged";
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

}  // namespace fm
