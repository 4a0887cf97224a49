#pragma once
// Weak references: a Ref to something destroyed reads as empty.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace fm {

struct LifeBlock {
  bool alive = true;
};

// Base of everything a Ref can point at (scene objects and components).
class EngineObject {
 public:
  EngineObject() : life_(std::make_shared<LifeBlock>()) {}
  virtual ~EngineObject() { life_->alive = false; }
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  const std::shared_ptr<LifeBlock>& Life() const { return life_; }

 private:
  std::shared_ptr<LifeBlock> life_;
};

class Transform;
const std::shared_ptr<LifeBlock>& LifeOfTransform(const Transform* t);

class EmptyRefError : public std::runtime_error {
 public:
  explicit EmptyRefError(const std::string& what) : std::runtime_error(what) {}
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (!p) return;
    if constexpr (std::is_base_of_v<EngineObject, T>) {
      life_ = p->Life();
    } else if constexpr (std::is_same_v<std::remove_cv_t<T>, Transform>) {
      life_ = LifeOfTransform(p);
    } else {
      // An interface implemented by a component.
      static_assert(std::is_polymorphic_v<T>, "Ref<T> needs an engine object or interface");
      auto* o = dynamic_cast<const EngineObject*>(p);
      if (!o) throw std::logic_error("Ref to an interface not on an engine object");
      life_ = o->Life();
    }
  }
  template <class U>
  requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Ref(const Ref<U>& o)
      : Ref(static_cast<T*>(o.Get())) {}

  T* Get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return &Deref(); }
  T& operator*() const { return Deref(); }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const T* p) const { return Get() == p; }
  // The same entry: the same object and life block (a ref held keeps its life block, so a new
  // object where an old one was is never taken for it). Reads neither.
  bool SameAs(const Ref& o) const { return ptr_ == o.ptr_ && life_ == o.life_; }
  void Reset() {
    life_.reset();
    ptr_ = nullptr;
  }

 private:
  T& Deref() const {
    T* p = Get();
    if (!p) throw EmptyRefError("reference to a destroyed or missing object");
    return *p;
  }
  std::shared_ptr<LifeBlock> life_;
  T* ptr_ = nullptr;
};

}  // namespace fm
