/*
 * Keeps an object's components and active state in step with the scene. New components go through
 * Attach, which fills in owner and type before the scene indexes them. An object is active only
 * when it and its ancestors are; SetActive and HierarchyChanged work this out again through
 * RefreshActive, which notifies the components and then descends to the children.
 */
#include "platform/core/SceneObject.h"

#include "platform/core/Scene.h"
#include "platform/core/Schema.h"

namespace fm {

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

const TypeInfo* SceneObject::TypeInfoFor(const std::type_info& t) {
  return Registry::Find(std::type_index(t));
}

Component& SceneObject::Attach(std::unique_ptr<Component> c, const TypeInfo* type,
                               bool runCallbacks) {
  Component& ref = *c;
  ref.owner_ = this;
  ref.type_ = type;
  ref.typeId_ = type ? type->id : Registry::IdOf(typeid(ref));
  ref.ordinal_ = attached_++;
  components_.push_back(std::move(c));
  scene_->IndexComponent(ref);
  // On an inactive object the creation call waits until RefreshActive finds the object active and
  // created_ still false.
  if (runCallbacks && activeInHierarchy_) scene_->ComponentCreated(ref);
  return ref;
}

bool SceneObject::IsBeingDestroyed() const {
  // Starts at this object's own transform, so marking one object covers its whole subtree.
  for (const Transform* t = &transform_; t; t = t->Parent())
    if (t->Owner().destroyThisFrame_) return true;
  return false;
}

Component* SceneObject::AddComponentByName(std::string_view typeName) {
  const TypeInfo* t = Registry::Find(typeName);
  if (!t) return nullptr;
  return &Attach(t->create(), t, true);
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_.Parent();
  // A root has no parent to switch it off, so it counts as having an active one.
  RefreshActive(p ? p->Owner().activeInHierarchy_ : true);
}

void SceneObject::HierarchyChanged() {
  Transform* p = transform_.Parent();
  RefreshActive(p ? p->Owner().activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Index loop: callbacks may add components.
    for (std::size_t i = 0; i < components_.size(); ++i) {
      Component& c = *components_[i];
      if (now && !c.created_)
        scene_->ComponentCreated(c);
      else
        scene_->ComponentActivityChanged(c);
    }
  }
  // Children copied: an OnEnable may re-parent.
  auto children = transform_.Children();
  for (Transform* t : children) t->Owner().RefreshActive(activeInHierarchy_);
}

}  // namespace fm
