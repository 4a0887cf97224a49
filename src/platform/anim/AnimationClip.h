#pragma once
// An animation clip asset (content/anims/NAME.clip.json): curves keyed on the animator's
// object and its children, interpolated linearly, and events that call a method by name.
//
//   {"length": 1, "loop": false,
//    "curves": [{"path": "Card1", "property": "rect.position", "keys": [[0, [0, 0]], [1, [300,
//    0]]]},
//               {"path": "", "property": "alpha", "keys": [[0, 1], [0.5, 0]]}],
//    "events": [{"time": 0.5, "method": "Arrived", "int": 2}]}
//
// Properties: "position", "rotation" (Euler degrees), "scale" (the Transform, local, [x, y, z]);
// "rect.position", "rect.scale", "rect.size" (the RectTransform, [x, y]); "active" (true or
// false, held until the next key); "alpha" (the colour alpha of the Image and Label there);
// "color" ([r, g, b, a] of both). A ".x", ".y" or ".z" suffix keys one component with numbers.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace fm {

enum class AnimProperty {
  Position,
  Rotation,
  Scale,
  RectPosition,
  RectScale,
  RectSize,
  Active,
  Alpha,
  Color
};

struct AnimKey {
  float Time = 0;
  std::array<float, 4> Value{};
};

struct AnimCurve {
  std::string Path;  // child path from the animator's object; empty: the object itself
  AnimProperty Property = AnimProperty::Position;
  int Axis = -1;              // one component (0 x, 1 y, 2 z), or -1 for the whole value
  int Width = 3;              // numbers per key value
  std::vector<AnimKey> Keys;  // by time
  // Linear between keys, held before the first and after the last; "active" steps.
  std::array<float, 4> Evaluate(float time) const;
};

struct AnimEvent {
  float Time = 0;
  std::string Method;
  bool HasArgument = false;
  int Argument = 0;
};

struct AnimationClip {
  std::string Name;  // e.g. "UiDemo/Flyover"
  std::string File;  // for messages
  float Length = 1;  // seconds
  bool Loop = false;
  std::vector<AnimCurve> Curves;
  std::vector<AnimEvent> Events;  // by time
};

// Parses and checks a clip: keys in time order, known properties, and event methods that
// some registered component type has with a fitting argument. Throws ContentError naming
// the file and the key.
std::shared_ptr<const AnimationClip> ParseAnimationClip(const Value& v, const std::string& name,
                                                        const std::string& file);

}  // namespace fm
