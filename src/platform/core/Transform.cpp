/*
 * Works out world poses from local ones by walking up the parent chain on each call; no world
 * value is stored. Setting a world position or rotation goes the other way: the value is brought
 * into the parent's space and passed to the local setter, which records the change. Parent links
 * run both ways, through parent_ and the parent's children_, so both sides are always edited
 * together. Watch marks reach from a watched transform up to its root and are extended again on
 * reparenting.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"

namespace fm {

const std::shared_ptr<LifeBlock>& LifeOfTransform(const Transform* t) {
  return t->Owner().Life();
}

// Translation * rotation * scale, written out: the rotation's columns scaled and the position
// as the last column are that product, without two full matrix products.
Mat4 Transform::LocalMatrix() const {
  Mat4 m = glm::mat4_cast(localRotation_);
  m[0] *= localScale_.x;
  m[1] *= localScale_.y;
  m[2] *= localScale_.z;
  m[3] = Vec4(localPosition_, 1.0f);
  return m;
}

Mat4 Transform::WorldMatrix() const {
  return parent_ ? parent_->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

void Transform::SetPosition(const Vec3& p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// As SetPosition(Position() + worldDelta). A shift needs only the parent's turn and scale: the
// local shift is the world one through the inverse of their 3x3 part.
void Transform::Translate(const Vec3& worldDelta) {
  if (!parent_) {
    SetLocalPosition(localPosition_ + worldDelta);
    return;
  }
  const glm::mat3 turnAndScale(parent_->WorldMatrix());
  SetLocalPosition(localPosition_ + glm::inverse(turnAndScale) * worldDelta);
}

Quat Transform::Rotation() const {
  return parent_ ? glm::normalize(parent_->Rotation() * localRotation_) : localRotation_;
}

// Solves parent * local = q for the local rotation; SetLocalRotation then normalises the product.
void Transform::SetRotation(const Quat& q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
}

// Multiplies the scales axis by axis and leaves rotations out, so a parent of (2, 1, 1) with a
// local (3, 1, 1) gives (6, 1, 1) however either is turned.
Vec3 Transform::LossyScale() const {
  return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  return Vec3(WorldMatrix() * Vec4(local, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(WorldMatrix()) * Vec4(world, 1.0f));
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& up) {
  Vec3 d = worldTarget - Position();
  // A target practically at this position gives no direction to face, so the rotation is kept.
  if (glm::length(d) < 1e-6f) return;
  SetRotation(LookRotation(d, up));
}

Transform* Transform::GetChild(std::size_t index) const {
  return index < children_.size() ? children_[index] : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    // Without a slash the npos length takes the whole rest. Empty and "." parts are skipped, so
    // "a//b" and "a/./b" find what "a/b" finds, and an empty path gives this transform itself.
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    const Transform* next = nullptr;
    for (Transform* c : cur->children_) {
      if (c->Owner().Name() == part) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

int Transform::SiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  // Erased first, so the index counts places among the remaining siblings: moving A of A, B, C to
  // 2 leaves B, C and ends as B, C, A.
  v.erase(std::find(v.begin(), v.end(), this));
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, this);
  parent_->Changed(false);
}

void Transform::Watch() {
  watched_ = true;
  WatchAbove();
}

void Transform::WatchAbove() {
  // May stop at the first ancestor already marked, because the walk that marked it went on to the
  // root.
  for (Transform* t = parent_; t && !t->watchedBelow_; t = t->parent_)
    t->watched_ = t->watchedBelow_ = true;
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// A transform counts as a child of itself, which is how SetParent also refuses to make one its own
// parent.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& v = parent_->children_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) {
    Log::Error("SetParent: ", Printable(owner_->Name()),
               " cannot become a child of its own descendant ", Printable(parent->Owner().Name()));
    return;
  }
  // Read before detaching, since these getters go through the old parent_.
  Vec3 wp = Position();
  Quat wr = Rotation();
  Vec3 ws = LossyScale();
  DetachFromParent();
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  if (watched_) WatchAbove();
  if (keepWorld) {
    SetPosition(wp);
    SetRotation(wr);
    Vec3 ps = parent ? parent->LossyScale() : Vec3(1);
    // Divides the new parent's scale out: world 6 under a parent of 2 becomes local 3. An axis
    // where the parent's scale is 0 takes the world value undivided.
    SetLocalScale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z));
  }
  Changed(true);
  owner_->HierarchyChanged();
}

}  // namespace fm
