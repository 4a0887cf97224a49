// libFuzzer target: arbitrary bytes as a script run against the gameplay scene Frontmarch_B
// of the real content, on a headless engine composed as the game composes it. A bad script
// must end in a ContentError when loaded or in exit code 1 when run; anything else (a crash,
// a sanitizer report, an escaping exception) is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/ComposeGame.h"
#include "levelflow/AB_Test.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"

namespace {

// Frames one input may run: enough to start a run and reach the first gates, few enough
// that an input takes well under a second.
constexpr uint64_t kFrameBudget = 600;

// Ends the script (as a quit would) once the budget is spent: every script loop stops on a
// requested quit.
class FrameBudget : public fm::EngineSystem {
 public:
  void BeginFrame(fm::Engine& engine) override {
    if (++frames_ >= kFrameBudget) engine.RequestQuit(0);
  }

 private:
  uint64_t frames_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // FM_FUZZ_LOG=1 shows the game's log, to see what one input did.
  fm::Log::SetStderr(std::getenv("FM_FUZZ_LOG") != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fm::Value script;
  try {
    script = fm::Content::ParseJson(text, "fuzz.json");
  } catch (const fm::ContentError&) {
    return 0;
  }
  // A fresh engine per input: the store, the time and the quit flag start over, so an input
  // replays alone exactly as it ran in the fuzzing loop.
  fm::Engine engine(fm::EngineOptions{});
  fm::TraceWriter trace;
  engine.SetTrace(&trace);
  fm::GameSetup setup;
  setup.Scene = "Frontmarch_B";
  setup.Services.Scripted = true;
  setup.Services.SampleNames = fm::AB_Test::Samples();
  setup.Render.Window = false;
  fm::ScriptedTouchSource touches;
  fm::ScriptRunner runner(engine, touches);
  fm::ComposeGame(engine, setup, runner);
  engine.AddSystem<FrameBudget>();
  try {
    runner.Load(script, "fuzz.json");
  } catch (const fm::ContentError&) {
    engine.SetTrace(nullptr);
    return 0;
  }
  engine.LoadSceneNow(setup.Scene);
  runner.Run();
  engine.SetTrace(nullptr);
  return 0;
}
