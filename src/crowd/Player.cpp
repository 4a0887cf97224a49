/*
 * Passes the gates' requests to the crowd helpers, which work directly on the followers list. That
 * list is the source for every size here: NumberOfFollowers is a copy refreshed in the late update
 * and can lag behind it between frames.
 */
#include "crowd/Player.h"

#include "crowd/BotBrain.h"
#include "crowd/CrowdOps.h"
#include "crowd/Follower.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

FM_COMPONENT(Player);

void Player::Describe(Schema<Player>& s) {
  s.Field("Follower", &Player::Follower)
      .Field("NumberOfFollowers", &Player::NumberOfFollowers)
      .Field("FollowerSpawnPoint", &Player::FollowerSpawnPoint)
      .Field("followers", &Player::followers)
      .Field("MaxFollowers", &Player::MaxFollowers)
      .Method("FollowerThrowGrenade", &Player::FollowerThrowGrenade);
}

void Player::OnCreate() {
  // A Player created later takes this reference over.
  _player_ = this;
}

void Player::OnLateUpdate() {
  NumberOfFollowers = static_cast<int>(followers.size());
  // The trace's view of both crowds, whenever either size changes.
  BotBrain* bot = FindFirst<BotBrain>();
  // A scene without a rival leader is traced as a rival crowd of 0.
  int r = bot ? static_cast<int>(bot->EnemyFollowers.size()) : 0;
  // The traced sizes start at -1, which no crowd can have, so the first late update emits even for
  // two empty crowds.
  if (NumberOfFollowers != tracedPlayer_ || r != tracedRival_) {
    tracedPlayer_ = NumberOfFollowers;
    tracedRival_ = r;
    Engine::Current().Emit("crowds", {{"player", tracedPlayer_}, {"rival", r}});
  }
}

void Player::SpawnFollower(int amount) {
  crowd::Spawn(followers, Follower, FollowerSpawnPoint, amount, MaxFollowers);
}

void Player::DestroyFollower(int amount) {
  crowd::Remove(followers, amount);
}

void Player::MultiplyFollower(int amount) {
  crowd::Multiply(followers, Follower, FollowerSpawnPoint, amount, MaxFollowers);
}

void Player::DivideFollower(int amount) {
  crowd::Divide(followers, amount);
}

void Player::FollowerThrowGrenade() {
  if (followers.empty()) return;
  int i = Random::Range(0, static_cast<int>(followers.size()));
  // The member named Follower hides the class here, hence fm::. If the drawn entry is null, nobody
  // throws; there is no second draw.
  if (fm::Follower* f = followers[static_cast<std::size_t>(i)].Get()) f->ThrowGrenade();
}

}  // namespace fm
