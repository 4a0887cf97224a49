#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"

namespace fm {

// Chooses, from the progress keys, which level template to build, builds it at the origin,
// changes the rival on boss levels and reports the level start.
class Levels : public Component {
 public:
  static inline Ref<Levels> _levels;

  bool Reset = false;  // development switch: every scene load starts at level 1
  std::vector<Template> Lvls;
  int LevelNumber = 0;  // 1-based position in Lvls of the template built

  // Past the end of the list the game cycles from position 3 on.
  static constexpr std::size_t kMinLevels = 3;

  static void Describe(Schema<Levels>& s);
  void OnCreate() override;
  void OnStart() override;

 private:
  void Build(int position);
};

// Marks a level template as a boss level.
class BossLevel : public Component {};

}  // namespace fm
