#pragma once
// What plugs into the engine: a subsystem of the frame loop, and a receiver of trace events.
#include <cstdint>
#include <string_view>

#include "platform/core/Value.h"

namespace fm {

class Engine;
class Scene;

// Receives trace events; the script module writes them as JSON lines.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Write(uint64_t frame, double time, std::string_view ev,
                     const Value::Object& fields) = 0;
};

// A subsystem plugged into the frame loop (physics, input, animation, UI, render, audio).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void BeginFrame(Engine&) {}               // after time advances: read input
  virtual void FixedStep(Engine&, float /*dt*/) {}  // physics steps of 0.02 s game time
  virtual void Animate(Engine&) {}                  // after routines, before late updates
  virtual void EndFrame(Engine&) {}                 // after destructions: UI and render
  virtual void SceneUnloading(Engine&, Scene&) {}
  virtual void SceneLoaded(Engine&, Scene&) {}
};

}  // namespace fm
