#pragma once
// The two frame-stepped moves that runners and bosses share.
#include "platform/core/ComponentApi.h"

namespace fm {

// Glides target onto the pose `to` has when the glide starts: t grows by 3 x frame time per
// step, so it takes about 1/3 s and rests one step short of the end pose.
Routine Glide(Ref<Transform> target, Ref<Transform> to);

// Slides target's world x to toX, keeping its current y and z each step; t grows by
// *rate x frame time per step (read every step: a rate of 0 holds x where it started).
Routine SlideX(Ref<Transform> target, float toX, const float* rate);

}  // namespace fm
