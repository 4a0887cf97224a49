#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace fm {

class SceneObject;

// Position, rotation and scale of a scene object, relative to its parent.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& Owner() const { return *owner_; }

  // World pose.
  Vec3 Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
  }
  void SetPosition(const Vec3& p);
  Quat Rotation() const;
  void SetRotation(const Quat& q);
  Vec3 EulerAngles() const { return fm::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vec3& e) { SetRotation(Euler(e)); }
  Vec3 LossyScale() const;
  Mat4 WorldMatrix() const;
  Mat4 LocalMatrix() const;  // the local pose: translate * rotate * scale

  // Local pose.
  const Vec3& LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    Changed(true);
  }
  const Quat& LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    Changed(watchedBelow_);
  }
  Vec3 LocalEulerAngles() const { return fm::EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(Euler(e)); }
  const Vec3& LocalScale() const { return localScale_; }
  void SetLocalScale(const Vec3& s) {
    localScale_ = s;
    Changed(watchedBelow_);
  }
  void SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
  }

  // Directions of the local axes in the world.
  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }

  void Translate(const Vec3& worldDelta);
  // Turns by Euler degrees about the local axes.
  void Rotate(const Vec3& eulerDegrees) { SetLocalRotation(localRotation_ * Euler(eulerDegrees)); }
  void LookAt(const Vec3& worldTarget, const Vec3& up = Vec3(0, 1, 0));
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return Rotation() * local; }

  // Hierarchy.
  Transform* Parent() const { return parent_; }
  // keepWorld: the world pose stays; otherwise the local pose stays.
  void SetParent(Transform* parent, bool keepWorld = true);
  std::size_t ChildCount() const { return children_.size(); }
  Transform* GetChild(std::size_t index) const;
  const std::vector<Transform*>& Children() const { return children_; }
  // Direct child by name, or a path of names separated by '/'.
  Transform* Find(std::string_view path) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  Transform& Root();
  bool IsChildOf(const Transform& other) const;

  // Grows on every local change; lets caches see movement cheaply.
  unsigned Version() const { return version_; }

  // A watched transform, and so each of its ancestors (now and after any reparenting), counts
  // its changes in one count for the thread: a cache of what depends on some transforms
  // watches them, and knows at a glance that none has changed since it last looked.
  // WatchedMoves counts only the changes that can move a watched transform's world position:
  // its own position, its parent, any change to an ancestor (not its own turn or scale).
  void Watch();
  static uint64_t WatchedChanges() { return watchedChanges_; }
  static uint64_t WatchedMoves() { return watchedMoves_; }

 private:
  friend class SceneObject;
  friend class Scene;
  void DetachFromParent();
  // `moves`: the change can move this transform's world position or a watched descendant's.
  void Changed(bool moves) {
    ++version_;
    if (!watched_) return;
    ++watchedChanges_;
    if (moves) ++watchedMoves_;
  }
  void WatchAbove();
  static inline thread_local uint64_t watchedChanges_ = 0, watchedMoves_ = 0;

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_ = kIdentity;
  Vec3 localScale_{1, 1, 1};
  unsigned version_ = 0;
  bool watched_ = false;
  bool watchedBelow_ = false;  // a descendant is watched; so every ancestor is
};

}  // namespace fm
