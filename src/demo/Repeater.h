#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Lays out Count copies of a template when it starts: in rows of Columns (Spacing.x across,
// Spacing.z between rows), or as a disc (a sunflower spiral, Spacing.x apart). Demo scenes
// use it for lane markings, trees and crowds without listing every copy.
class Repeater : public Component {
 public:
  Template Prefab;
  int Count = 1;
  int Columns = 1;
  Vec3 Spacing{1, 0, 1};
  bool Disc = false;
  float Jitter = 0;        // metres of random offset in x and z
  bool AsChildren = true;  // copies follow this object
  int Spawned = 0;

  // Copies one repeater may lay out (the scene's object limit bounds them all together).
  static constexpr int kMaxCount = 10000;

  static void Describe(Schema<Repeater>& s);
  void OnStart() override;
  // Where copy i goes, relative to this object.
  Vec3 Place(int i) const;
};

// Moves its object forward at Speed and weaves it sideways: a stand-in for a rival runner.
class Cruise : public Component {
 public:
  float Speed = 5;        // metres per second along +z
  float Weave = 0;        // metres either side
  float WeavePeriod = 4;  // seconds

  static void Describe(Schema<Cruise>& s);
  void OnStart() override;
  void OnUpdate() override;

 private:
  float baseX_ = 0;
};

}  // namespace fm
