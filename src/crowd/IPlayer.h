#pragma once

namespace fm {

// A crowd leader: what the arithmetic gates ask of the player's leader and the rival's.
class IPlayer {
 public:
  virtual ~IPlayer() = default;
  virtual void SpawnFollower(int amount) = 0;
  virtual void DestroyFollower(int amount) = 0;
  virtual void MultiplyFollower(int amount) = 0;
  virtual void DivideFollower(int amount) = 0;
};

}  // namespace fm
