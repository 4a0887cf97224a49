// frontmarch: the game's command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>

#include "app/ComposeGame.h"
#include "levelflow/AB_Test.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/script/TraceWriter.h"
#include "platform/store/SettingsStore.h"

namespace {

constexpr const char* kAppName = "frontmarch";  // also the data dir's folder name

struct Options {
  bool headless = false;
  bool windowed = false;
  std::string size = "540x960";
  std::string screenshot;
  std::string scene = "Start";
  std::string dataDir;
  uint64_t seed = 1;
  int fps = 60;
  int frames = -1;
  std::string script;
  std::string trace;
  std::string contentDir;
  std::string samples;
  bool version = false;
};

bool ParseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || !in.eof()) return false;
  return w >= 64 && h >= 64 && w <= 8192 && h <= 8192;
}

int RunGame(const Options& opt) {
  using namespace fm;
  if (opt.headless && opt.windowed) {
    std::cerr << "frontmarch: --headless and --windowed exclude each other\n";
    return 1;
  }
  if (opt.headless && !opt.screenshot.empty()) {
    std::cerr << "frontmarch: --screenshot needs a window: headless runs draw nothing\n";
    return 1;
  }
  int width = 0, height = 0;
  if (!ParseSize(opt.size, width, height)) {
    std::cerr << "frontmarch: --size takes WIDTHxHEIGHT in pixels (64 to 8192), got '" << opt.size
              << "'\n";
    return 1;
  }
  std::filesystem::path dataDir =
      opt.dataDir.empty() ? DefaultDataDir(kAppName) : std::filesystem::path(opt.dataDir);
  EngineOptions eo;
  eo.seed = opt.seed;
  eo.frameDelta = 1.0 / opt.fps;
  eo.contentDir = opt.contentDir;

  std::unique_ptr<TraceWriter> trace;
  if (!opt.trace.empty()) {
    trace = std::make_unique<TraceWriter>(opt.trace);
    if (!trace->Ok()) {
      std::cerr << "frontmarch: cannot write the trace to " << opt.trace << "\n";
      return 1;
    }
  }

  // The trace also sees what the store says while opening (a damaged file moved aside).
  int early = 0;
  if (trace)
    early = Log::AddSink([&](LogLevel level, std::string_view text) {
      trace->Write(0, 0, "log", {{"level", LogLevelName(level)}, {"text", std::string(text)}});
    });
  auto store = OpenSqliteStore(dataDir);
  if (early) Log::RemoveSink(early);
  Engine engine(eo, std::move(store));
  if (trace) engine.SetTrace(trace.get());

  GameSetup setup;
  setup.Scene = opt.scene;
  setup.ScriptFile = opt.script;
  setup.Services = {dataDir, opt.samples, !opt.script.empty(), opt.seed, AB_Test::Samples()};
  const bool windowed = !opt.headless;
  setup.Render.Window = windowed;
  setup.Render.Width = width;
  setup.Render.Height = height;
  setup.Render.Title = "Frontmarch";
  setup.Render.ScreenshotDir = dataDir / "screenshots";
  setup.Render.ScreenshotPrefix = kAppName;
  ScriptedTouchSource scripted;
  ScriptRunner runner(engine, scripted);
  Renderer* renderer = nullptr;
  try {
    renderer = &ComposeGame(engine, setup, runner);
  } catch (const std::exception& e) {
    std::cerr << "frontmarch: " << e.what() << "\n";
    return 1;
  }

  try {
    engine.LoadSceneNow(opt.scene);
  } catch (const ContentError& e) {
    std::cerr << "frontmarch: " << e.what() << "\n";
    return 1;
  }

  // Scripts and counted frames run at the fixed step, windowed or not, so a windowed run
  // with a script plays exactly like the headless one. Free play in a window follows the
  // display: measured frame times.
  int code = 0;
  if (!opt.script.empty()) {
    code = runner.Run();
  }
  bool freePlay = windowed && opt.script.empty() && opt.frames < 0;
  if (freePlay) {
    while (!engine.QuitRequested()) engine.Step(renderer->PaceFrame());
  } else {
    int frames = opt.frames >= 0 ? opt.frames : (opt.script.empty() ? 600 : 0);
    for (int i = 0; i < frames && !engine.QuitRequested(); ++i) engine.Step();
  }
  if (engine.QuitRequested() && code == 0) code = engine.ExitCode();
  if (!opt.screenshot.empty() && !renderer->SaveScreenshot(opt.screenshot)) {
    std::cerr << "frontmarch: could not write the screenshot " << opt.screenshot << "\n";
    if (code == 0) code = 1;
  }
  engine.SetTrace(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  CLI::App app{"Frontmarch: steer your army through the gates and beat the rival army."};
  app.add_flag("--headless", opt.headless, "No window or audio device; fixed-step frames");
  app.add_flag("--windowed", opt.windowed, "Play in a window (the default)");
  app.add_option("--size", opt.size, "Window size in pixels, WIDTHxHEIGHT")->capture_default_str();
  app.add_option("--screenshot", opt.screenshot,
                 "Write a PNG of the window after the script or --frames");
  app.add_option("--scene", opt.scene, "Scene to start in")->capture_default_str();
  app.add_option("--data-dir", opt.dataDir,
                 "Where progress is stored (default $XDG_DATA_HOME/frontmarch)");
  app.add_option("--seed", opt.seed,
                 "Random seed (default: 1 for headless, scripted and --frames runs, else drawn)");
  app.add_option("--fps", opt.fps, "Frames per second of the fixed step")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option("--frames", opt.frames, "Frames to run (after the script, if any)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--script", opt.script, "Script of steps to run (JSON)");
  app.add_option("--trace", opt.trace, "Write the trace (JSON lines) to FILE, or - for stdout");
  app.add_option("--content-dir", opt.contentDir, "Content directory (scenes, templates, ...)");
  app.add_option("--samples", opt.samples,
                 "Experiment samples for this run: design, bonus, design,bonus or none")
      ->check(
          [](const std::string& v) { return fm::CheckSamplesOption(v, fm::AB_Test::Samples()); });
  app.add_flag("--version", opt.version, "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 1;
  }
  if (opt.version) {
    std::printf("frontmarch %s\n", FM_VERSION);
    return 0;
  }
  // Free play draws its own seed, so each install gets its own experiment samples and each
  // run its own game; scripted, headless and --seed runs stay reproducible.
  if (app.count("--seed") == 0 && !opt.headless && opt.script.empty() && opt.frames < 0)
    opt.seed = (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  try {
    return RunGame(opt);
  } catch (const std::exception& e) {
    std::cerr << "frontmarch: " << e.what() << "\n";
    return 1;
  }
}
