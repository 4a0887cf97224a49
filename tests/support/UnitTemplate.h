#pragma once
// A unit template for small army fixtures: one unit component on an upright, weightless
// capsule body that follows its place.
#include <string>

namespace fm::test {

inline std::string UnitTemplate(const std::string& name, const std::string& unit) {
  return R"({"name": ")" + name + R"(", "components": [
  {"type": ")" +
         unit + R"("}, {"type": "RigidBody", "UseGravity": false, "FreezeRotationX": true,
   "FreezeRotationY": true, "FreezeRotationZ": true},
  {"type": "CapsuleCollider", "Radius": 0.25, "Height": 1.2}, {"type": "FollowTarget"}]})";
}

}  // namespace fm::test
