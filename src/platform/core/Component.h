#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/Value.h"

namespace fm {

class Component;
class SceneObject;
class Transform;
class Scene;
class Collider;
struct Collision;
struct TypeInfo;
struct MethodInfo;

// A registered method that code names (content names its own, checked at load): looked up in
// a component type's methods the first time that type asks, then kept by type id, so callers
// on a per-shot path search no names. A type that does not register it is a fault in code:
// For() throws std::logic_error naming both.
class MethodName {
 public:
  explicit MethodName(std::string_view name) : name_(name) {}
  const std::string& Name() const { return name_; }
  const MethodInfo& For(const Component& c) const;

 private:
  std::string name_;
  mutable std::vector<const MethodInfo*> byType_;
};

// Behaviour attached to a scene object. Override the callbacks you need.
class Component : public EngineObject {
 public:
  Component() = default;
  ~Component() override;

  SceneObject& Owner() const { return *owner_; }
  Transform& GetTransform() const;
  template <class T>
  T* GetComponent() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  bool IsDestroying() const { return destroying_; }

  // Registered type, or nullptr for a type that never registered.
  const TypeInfo* Type() const { return type_; }
  std::string TypeName() const;
  // A small number for the component's type, registered or not, given when it is attached
  // (-1 before): what lookups by type key their tables on.
  int TypeId() const { return typeId_; }

  // Calls a registered method by name after delay game seconds; cancelled when this dies.
  // A bad name or arguments are logged and nothing is scheduled. Code names its methods
  // with a MethodName (a name this type lacks throws); the by-name form is for content.
  void Invoke(std::string_view method, float delay, std::vector<Value> args = {});
  void Invoke(const MethodName& method, float delay, std::vector<Value> args = {});
  void CancelInvoke();
  bool IsInvoking() const;

  // Runs the routine to its first suspension now; it is owned by this component. The id
  // stops that routine alone (0 when it did not start).
  uint64_t StartRoutine(Routine routine);
  void StopRoutine(uint64_t id);
  void StopAllRoutines();
  std::size_t RunningRoutines() const;

  // Lifecycle. OnCreate: when first part of an active hierarchy. OnStart: before the first
  // update, and before physics hands the object to anyone (a contact delivered to it or its
  // other side, a sphere query that finds it); never inside Instantiate.
  virtual void OnCreate() {}
  virtual void OnStart() {}
  virtual void OnUpdate() { wantsUpdate_ = false; }
  // Before each physics step (0.02 s of game time), once started: what must move the same
  // way at any frame rate.
  virtual void OnFixedUpdate() { wantsFixedUpdate_ = false; }
  virtual void OnLateUpdate() { wantsLateUpdate_ = false; }
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class Scene;
  void RefreshLive();
  void Schedule(const MethodInfo& m, float delay, std::vector<Value> args);
  // A throw out of the routine's last step: logged, and the routine is cancelled.
  void ReportRoutineError(Routine::Handle h);

  SceneObject* owner_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool effectiveEnabled_ = false;  // OnEnable seen without a matching OnDisable
  bool destroying_ = false;
  bool live_ = false;  // receives updates
  bool wantsUpdate_ = true;
  bool wantsLateUpdate_ = true;
  bool wantsFixedUpdate_ = true;
  bool inRoutineList_ = false;
  int updateIndex_ = -1;
  int lateIndex_ = -1;
  int fixedIndex_ = -1;
  int trackedList_ = -1;  // which of the scene's enabled-by-type lists, and where in it
  int trackedIndex_ = -1;
  int typeId_ = -1;
  bool indexed_ = false;  // in the scene's index of its type
  uint64_t ordinal_ = 0;  // when it came to its object, among the object's components
  std::vector<Routine> routines_;
  uint64_t lastRoutineId_ = 0;
};

}  // namespace fm
