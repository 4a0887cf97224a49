#pragma once
// How a physics world is set up, and what content/physics.json says of it: "layers" (names,
// read by the core), "ignore" (pairs of layer names that never touch; "*" stands for every
// layer), "bounds" {"min", "max"} of the broadphase, and "solverIterations".
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Value.h"

namespace fm {

class Content;

struct PhysicsConfig {
  // Bullet's stock set-up (dbvt broadphase, ten iterations, split impulse, small pools),
  // kept to measure the tuned one against.
  bool BulletDefaults = false;
  // The sweep-and-prune broadphase quantises within these bounds; things outside still
  // collide but crowd the edge cells. Covers the track and the pools parked at y = 500.
  Vec3 BoundsMin{-64, -64, -128};
  Vec3 BoundsMax{64, 576, 512};
  int SolverIterations = 8;
  // How much of last step's contact impulses the solver starts from: a crowd pressing on
  // its centre needs nearly all of them (0.85, Bullet's own, lets units sink 0.3 m).
  float WarmStarting = 0.95f;
  bool SplitImpulse = false;
  // Contact manifolds and collision algorithms kept ready; more come from the heap. Setting
  // up the pools costs time and memory at every start, so they hold a crowd of about 600
  // (920 units pushing peak near 4 900, see PhysicsStats).
  int PoolSize = 4096;
  int MaxObjects = 16384;

  // The defaults with the bounds and iterations physics.json sets; throws ContentError.
  static PhysicsConfig FromJson(const Value& physicsJson);
};

// The content's physics.json, or an empty object when it has none.
Value ReadPhysicsJson(const Content& content);

// The layer pairs (both orders) the "ignore" entries keep apart; throws ContentError naming
// the file and entry.
std::vector<std::pair<int, int>> IgnoredLayerPairs(const Value& physicsJson,
                                                   const std::string& file, const Content& content);

}  // namespace fm
