#include "app/ComposeGame.h"

#include <stdexcept>

#include "autopilot/Autopilot.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/audio/Audio.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/ui/UiSystem.h"

namespace fm {

Renderer& ComposeGame(Engine& engine, const GameSetup& setup, ScriptRunner& runner) {
  // The autopilot first: it decides its taps and its finger before the input is read.
  auto& pilot = engine.AddSystem<Autopilot>(setup.Services.Seed);
  if (setup.Autopilot) pilot.Play(setup.AutopilotKind);
  auto& input = engine.AddSystem<InputSystem>();
  input.AddSource(&runner.Touches());
  input.AddSource(&pilot.Touches(), TouchOrigin::Agent);

  engine.GetContent().LoadAllScenes();
  engine.AddSystem<PhysicsWorld>(engine);  // reads physics.json: its errors are content errors
  if (!engine.GetContent().HasScene(setup.Scene))
    throw ContentError("scenes/" + setup.Scene + ".json: no such scene");
  if (!setup.ScriptFile.empty()) runner.Load(setup.Script, setup.ScriptFile);

  // UI, animation and the service stand-ins, above the renderer, which draws their work.
  engine.AddSystem<AnimationSystem>();
  auto& ui = engine.AddSystem<UiSystem>(engine);
  ui.ConnectInput(input);
  engine.AddSystem<Services>(engine, &ui, setup.Services).ConnectInput(input);

  // The window first, so a missing display fails before anything else opens.
  Renderer* renderer = nullptr;
  try {
    renderer = &engine.AddSystem<Renderer>(setup.Render);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + " (--headless runs without a window)");
  }
  renderer->ConnectInput(input);

  std::unique_ptr<AudioDevice> device;
  if (setup.Render.Window) {
    try {
      device = OpenMixerDevice();
    } catch (const std::exception& e) {
      Log::Warning("no sound: ", e.what());
    }
  }
  engine.AddSystem<AudioSystem>(std::move(device));
  return *renderer;
}

}  // namespace fm
