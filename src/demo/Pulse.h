#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Beats on a routine (growing and shrinking its object) and announces itself once through a
// delayed invocation.
class Pulse : public Component {
 public:
  float Period = 0.5f;  // seconds between beats
  float AnnounceDelay = 1;
  int Beats = 0;
  bool Announced = false;

  static void Describe(Schema<Pulse>& s);
  void OnStart() override;
  void Announce();
  void Beat(int times);

 private:
  Routine Beating();
};

// Keeps its object at an offset from a target (a reference inside a template).
class Tether : public Component {
 public:
  Ref<Transform> Target;
  Vec3 Offset{0, 1, 0};

  static void Describe(Schema<Tether>& s);
  void OnLateUpdate() override;
};

// Turns its object about y.
class Spin : public Component {
 public:
  float Speed = 90;  // degrees per second

  static void Describe(Schema<Spin>& s);
  void OnUpdate() override;
};

}  // namespace fm
