#pragma once
// The game's engine: which systems it has and in which order they are added.
#include <string>

#include "autopilot/Autopilot.h"
#include "platform/render/Renderer.h"
#include "platform/script/ScriptRunner.h"
#include "platform/services/Services.h"

namespace fm {

class Engine;

struct GameSetup {
  std::string Scene;       // the first scene; it must exist
  std::string ScriptFile;  // empty: no script
  Value Script;            // the script file's steps (ScriptRunner::ReadFile)
  ServicesOptions Services;
  RendererOptions Render;                          // Render.Window: a window and a sound device
  bool Autopilot = false;                          // the game plays itself from the first frame
  PlayerKind AutopilotKind = PlayerKind::Average;  // ... as this kind of player
};

// Adds to engine, in this order: the autopilot (off unless setup.Autopilot), input (fed by the
// runner's scripted touches), physics, animation, UI, the service stand-ins, the renderer and
// audio. EndFrames run in the order systems were added, so systems whose work shows in a frame come
// before the renderer. Content and the script are checked before any window opens (ContentError:
// bad content only prints), and the window opens before the sound device (std::runtime_error when
// it cannot). Returns the renderer.
Renderer& ComposeGame(Engine& engine, const GameSetup& setup, ScriptRunner& runner);

}  // namespace fm
