#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// The player's side. Field-less; held in PlayerMilitary.PlayerFollowers.
class Ally : public Component {
 public:
  static void Describe(Schema<Ally>& s);
  // Destroys the whole unit object after `timer` seconds.
  void DestroyThisGameObj(float timer);
};

// The rival's side. Field-less; held in BotMilitary.EnemyFollowers.
class Enemy : public Component {
 public:
  static void Describe(Schema<Enemy>& s);
  void DestroyThisGameObj(float timer);
};

}  // namespace fm
