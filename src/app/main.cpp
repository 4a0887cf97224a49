// frontmarch: the game's command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/ComposeGame.h"
#include "levelflow/AB_Test.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Decimal.h"
#include "platform/core/Engine.h"
#include "platform/core/OutputGuard.h"
#include "platform/input/Touch.h"
#include "platform/script/SessionRecorder.h"
#include "platform/script/TraceWriter.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/UiSystem.h"

namespace {

constexpr const char* kAppName = "frontmarch";  // also the data dir's folder name

struct Options {
  bool headless = false;
  bool windowed = false;
  std::string size = "540x960";
  std::string screenshot;
  std::string scene = "Start";
  std::string dataDir;
  std::string seedText;
  uint64_t seed = 1;
  std::string fpsText = "60";
  int fps = 60;
  std::string framesText;
  int frames = -1;
  std::string script;
  std::string trace;
  std::string record;
  std::string contentDir;
  std::string samples;
  std::string msaaText;
  int msaa = fm::kAutoMsaa;
  bool autopilot = false;
  std::string autopilotKind;  // --autopilot's value: a kind of player
  bool debugUi = false;
  bool version = false;
  bool printContentDir = false;
  std::vector<std::string> given;  // the options named on the command line
};

namespace fs = std::filesystem;

constexpr uint64_t kMaxFrames = 100000000;

CLI::Validator Decimal(uint64_t min, uint64_t max) {
  return CLI::Validator(
      [=](std::string& v) -> std::string {
        if (fm::ParseDecimal(v, min, max)) return "";
        return "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
               " in decimal digits (no sign, no leading zero), got '" + v + "'";
      },
      "UINT");
}

// Multisampling by hand: the sample counts renderers offer.
CLI::Validator MsaaSamples() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        auto n = fm::ParseDecimal(v, 0, 8);
        if (n && (*n == 0 || *n == 2 || *n == 4 || *n == 8)) return "";
        return "takes 0, 2, 4 or 8 samples per pixel in decimal digits (0: no multisampling), "
               "got '" +
               v + "'";
      },
      "0|2|4|8");
}

CLI::Validator NotEmpty(const std::string& what) {
  return CLI::Validator(
      [=](std::string& v) -> std::string {
        return v.empty() ? "takes " + what + ", got an empty value" : "";
      },
      "");
}

// The store's file and every name kept beside it, whether there yet or not: SQLite's WAL and
// its index, its rollback journal and the super-journals of multi-file commits (the name, "-mj"
// and nine hex digits), and the analytics the services append to.
bool IsStoreFile(std::string_view name, std::string_view db) {
  if (name == fm::PublisherStandIn::kAnalyticsFile) return true;
  if (name.substr(0, db.size()) != db) return false;
  const std::string_view rest = name.substr(db.size());
  if (rest.empty() || rest == "-wal" || rest == "-shm" || rest == "-journal") return true;
  return rest.size() == 12 && rest.substr(0, 3) == "-mj" &&
         std::all_of(rest.begin() + 3, rest.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// What no output may be: the run's inputs (the script, the content) and its store.
std::shared_ptr<const fm::OutputGuard> InputsGuard(const Options& opt, const fs::path& dataDir,
                                                   const fs::path& contentDir) {
  auto guard = std::make_shared<fm::OutputGuard>();
  if (!opt.script.empty()) guard->ForbidFile(opt.script, "the script being run");
  const fs::path store = fm::SettingsFile(dataDir);
  guard->ForbidNames(
      store.parent_path(),
      [db = store.filename().string()](std::string_view name) { return IsStoreFile(name, db); },
      "the game's store");
  guard->ForbidFolder(contentDir, "the content directory " + contentDir.string());
  return guard;
}

bool ParseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || !in.eof()) return false;
  return w >= 64 && h >= 64 && w <= 8192 && h <= 8192;
}

// A window needs an X or Wayland display, or a video driver chosen by hand.
bool HasDisplay() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

// A recorded session's script fixes the run's seed, scene, samples, step and window size: the
// command line may repeat them, not change them. Empty when the header is used, else why not.
std::string UseSession(const fm::SessionHeader& h, Options& opt) {
  auto given = [&](const char* name) {
    return std::find(opt.given.begin(), opt.given.end(), name) != opt.given.end();
  };
  const std::string size = std::to_string(h.Width) + "x" + std::to_string(h.Height);
  int w = 0, hh = 0;
  const std::string askedSize =
      ParseSize(opt.size, w, hh) ? std::to_string(w) + "x" + std::to_string(hh) : opt.size;
  // Each option as given and as recorded.
  const std::array<std::array<std::string, 3>, 5> options = {{
      {"--seed", std::to_string(opt.seed), std::to_string(h.Seed)},
      {"--scene", opt.scene, h.Scene},
      {"--samples", opt.samples, h.Samples.value_or("")},
      {"--fps", std::to_string(opt.fps), std::to_string(h.Fps)},
      {"--size", askedSize, size},
  }};
  for (const auto& [name, asked, recorded] : options)
    if (given(name.c_str()) && asked != recorded)
      return name + " " + asked + " differs from the recorded session's " +
             (recorded.empty() ? "(none: drawn and kept in its store)" : recorded) +
             "; leave it out to replay the session";
  if (opt.autopilot)
    return "--autopilot would add a player to a recorded session (its own autopilot steps are "
           "in it)";
  if (h.Samples) {
    std::string bad = fm::CheckSamplesOption(*h.Samples, fm::AB_Test::Samples());
    if (!bad.empty()) return "the session's samples: " + bad;
  }
  opt.seed = h.Seed;
  opt.scene = h.Scene;
  opt.samples = h.Samples.value_or("");
  opt.fps = h.Fps;
  opt.size = size;
  return "";
}

// Why the run cannot go on: main prints it after "frontmarch: " and exits with 1.
[[noreturn]] void Refuse(const std::string& why) {
  throw std::runtime_error(why);
}

struct RunPaths {
  fs::path data;
  fs::path content;
  std::shared_ptr<const fm::OutputGuard> outputs;  // what every output is opened through
};

// Before anything else: no later check may leave an input overwritten.
RunPaths CheckOptions(const Options& opt) {
  const fs::path data = opt.dataDir.empty() ? fm::DefaultDataDir(kAppName) : fs::path(opt.dataDir);
  const fs::path content =
      opt.contentDir.empty() ? fm::DefaultContentDir() : fs::path(opt.contentDir);
  const RunPaths paths{data, content, InputsGuard(opt, data, content)};
  // Each output, and none the same file as another.
  struct Output {
    std::string option, file, what;
  };
  std::vector<Output> outputs;
  if (!opt.trace.empty() && opt.trace != "-")
    outputs.push_back({"--trace", opt.trace, "the trace being written"});
  if (!opt.screenshot.empty())
    outputs.push_back({"--screenshot", opt.screenshot, "the screenshot being written"});
  if (!opt.record.empty())
    outputs.push_back({"--record", opt.record, "the recording being written"});
  for (const Output& out : outputs) {
    fm::OutputGuard guard = *paths.outputs;
    for (const Output& other : outputs)
      if (&other != &out) guard.ForbidFile(other.file, other.what);
    if (std::string why = guard.Check(out.file); !why.empty())
      Refuse(out.option + " " + out.file + ": " + why + "; choose another file");
  }
  if (opt.headless && opt.windowed) Refuse("--headless and --windowed exclude each other");
  if (!opt.headless && !HasDisplay())
    Refuse(
        "no display found; run headless (./play --headless) or in a virtual display (xvfb-run "
        "./play)");
  if (opt.headless && !opt.screenshot.empty())
    Refuse("--screenshot needs a window: headless runs draw nothing");
  if (opt.headless && !opt.msaaText.empty())
    Refuse("--msaa needs a window: headless runs draw nothing");
  return paths;
}

// What the run starts from. The script is read once, here: a recorded session's header
// decides how the run starts.
struct RunInput {
  fm::Value script;
  std::optional<fm::SessionHeader> session;
  int width = 0;
  int height = 0;
  bool ScriptDriven(const Options& opt) const {
    return session ? session->Scripted : !opt.script.empty();
  }
};

RunInput ReadInput(Options& opt) {
  RunInput in;
  if (!opt.script.empty()) in.script = fm::ScriptRunner::ReadFile(opt.script);
  in.session = fm::SessionHeader::Of(in.script, opt.script);
  if (in.session)
    if (std::string bad = UseSession(*in.session, opt); !bad.empty())
      Refuse(opt.script + ": " + bad);
  if (!ParseSize(opt.size, in.width, in.height))
    Refuse("--size takes WIDTHxHEIGHT in pixels (64 to 8192), got '" + opt.size + "'");
  return in;
}

// The files the run writes as it goes.
struct RunOutputs {
  std::unique_ptr<fm::TraceWriter> trace;
  std::unique_ptr<fm::SessionRecorder> recorder;  // outlives the engine and runner it records
};

RunOutputs OpenOutputs(const Options& opt, const fm::OutputGuard& guard) {
  RunOutputs out;
  if (!opt.trace.empty()) {
    out.trace = std::make_unique<fm::TraceWriter>(opt.trace, guard);
    if (!out.trace->Ok())
      Refuse("cannot write the trace to " + opt.trace + ": " + out.trace->Error());
  }
  if (!opt.record.empty()) {
    out.recorder = std::make_unique<fm::SessionRecorder>(opt.record, guard);
    if (!out.recorder->Ok())
      Refuse("cannot write the recording to " + opt.record + ": " + out.recorder->Error());
  }
  return out;
}

// The tables of the settings file: the game's keys and the services' own.
constexpr std::string_view kServiceTables[] = {fm::PublisherStandIn::kTable};
constexpr std::string_view kTables[] = {fm::kSettingsTable, fm::PublisherStandIn::kTable};

// One open of the settings file for the game and the services. A replayed session runs on
// stores of its own in memory, from its header: the data dir's store is neither read nor
// written, and no analytics are appended.
std::vector<std::unique_ptr<fm::SettingsStore>> OpenStores(const Options& opt, const RunInput& in,
                                                           const fs::path& dataDir,
                                                           fm::TraceWriter* trace) {
  using namespace fm;
  // The trace also sees what the store says while opening (a damaged file moved aside).
  struct EarlyLog {
    int sink = 0;
    ~EarlyLog() {
      if (sink) Log::RemoveSink(sink);
    }
  } early;
  if (trace)
    early.sink = Log::AddSink([trace](LogLevel level, std::string_view text) {
      trace->Write(0, 0, "log", {{"level", LogLevelName(level)}, {"text", std::string(text)}});
    });
  return in.session ? in.session->MemoryStores(kTables, opt.script + ": step 1")
                    : OpenSqliteStores(dataDir, kServiceTables);
}

fm::GameSetup MakeSetup(const Options& opt, RunInput& in, const RunPaths& paths,
                        std::unique_ptr<fm::SettingsStore> serviceStore) {
  const fs::path& dataDir = paths.data;
  fm::GameSetup setup;
  setup.Scene = opt.scene;
  setup.ScriptFile = opt.script;
  setup.Script = std::move(in.script);
  setup.Services = {in.session ? fs::path() : dataDir,
                    opt.samples,
                    in.ScriptDriven(opt),
                    opt.seed,
                    fm::AB_Test::Samples(),
                    std::move(serviceStore),
                    opt.debugUi};
  setup.Render.Window = !opt.headless;
  setup.Render.Width = in.width;
  setup.Render.Height = in.height;
  setup.Render.Msaa = opt.msaa;
  setup.Render.Title = "Frontmarch";
  setup.Render.ScreenshotDir = dataDir / "screenshots";
  setup.Render.ScreenshotPrefix = kAppName;
  setup.Render.Outputs = paths.outputs;
  setup.Autopilot = opt.autopilot;
  setup.AutopilotKind = fm::ParsePlayerKind(opt.autopilotKind).value_or(fm::PlayerKind::Average);
  return setup;
}

// Scripts and counted frames run at the fixed step, windowed or not, so a windowed run
// with a script plays exactly like the headless one. Free play in a window follows the
// display: measured frame times, unless it is recorded: then at the fixed step, paced to
// the display, so that a replay knows the time of every frame.
int Play(const Options& opt, fm::Engine& engine, fm::ScriptRunner& runner, fm::Renderer& renderer,
         bool recorded) {
  int code = 0;
  if (!opt.script.empty()) code = runner.Run();
  const bool freePlay = !opt.headless && opt.script.empty() && opt.frames < 0;
  if (freePlay) {
    while (!engine.QuitRequested()) {
      if (!recorded) {
        engine.Step(renderer.PaceFrame());
        continue;
      }
      renderer.PaceFrame();
      engine.Step();
    }
  } else {
    int frames = opt.frames >= 0 ? opt.frames : (opt.script.empty() ? 600 : 0);
    for (int i = 0; i < frames && !engine.QuitRequested(); ++i) engine.Step();
  }
  if (engine.QuitRequested() && code == 0) code = engine.ExitCode();
  return code;
}

// The screenshot, the recording and the trace, written out: a failure makes a run that
// succeeded exit with 1.
int Finish(const Options& opt, fm::Engine& engine, fm::Renderer& renderer, RunOutputs& out,
           int code) {
  auto fail = [&](const std::string& what) {
    std::cerr << "frontmarch: " << what << "\n";
    if (code == 0) code = 1;
  };
  if (!opt.screenshot.empty()) {
    if (std::string err = renderer.SaveScreenshot(opt.screenshot); !err.empty())
      fail("--screenshot: " + err);
    else if (fm::UiSystem* ui = fm::UiSystem::Of(engine))
      ui->TraceDrawnTexts();  // where the screenshot's texts are, for tools that measure it
  }
  if (out.recorder && !out.recorder->Close())
    fail("could not write the recording to " + opt.record + ": " + out.recorder->Error());
  engine.SetTrace(nullptr);
  if (out.trace && !out.trace->Close())
    fail("could not write the trace to " + opt.trace + ": " + out.trace->Error());
  return code;
}

int RunGame(Options opt) {
  using namespace fm;
  const RunPaths paths = CheckOptions(opt);
  RunInput in = ReadInput(opt);
  RunOutputs out = OpenOutputs(opt, *paths.outputs);
  auto stores = OpenStores(opt, in, paths.data, out.trace.get());
  if (out.recorder) {
    SessionHeader h{opt.seed, opt.scene, std::nullopt,         opt.fps,
                    in.width, in.height, in.ScriptDriven(opt), {}};
    if (!opt.samples.empty()) h.Samples = opt.samples;
    h.KeepStores(kTables, stores);
    out.recorder->Begin(h);
  }
  EngineOptions eo;
  eo.seed = opt.seed;
  eo.frameDelta = 1.0 / opt.fps;
  eo.contentDir = opt.contentDir;
  Engine engine(eo, std::move(stores[0]));
  if (out.trace) engine.SetTrace(out.trace.get());

  GameSetup setup = MakeSetup(opt, in, paths, std::move(stores[1]));
  ScriptedTouchSource scripted;
  ScriptRunner runner(engine, scripted);
  Renderer& renderer = ComposeGame(engine, setup, runner);
  engine.LoadSceneNow(opt.scene);
  if (out.recorder) {
    out.recorder->Attach(engine, runner);
    // The average player is recorded as the plain switch.
    if (opt.autopilot)
      out.recorder->Step(
          Value::Object{{"autopilot", setup.AutopilotKind == fm::PlayerKind::Average
                                          ? Value(true)
                                          : Value(std::string(fm::NameOf(setup.AutopilotKind)))}});
  }
  const int code = Play(opt, engine, runner, renderer, out.recorder != nullptr);
  return Finish(opt, engine, renderer, out, code);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  CLI::App app{"Frontmarch: steer your army through the gates and beat the rival army."};
  app.add_flag("--headless", opt.headless, "No window or audio device; fixed-step frames");
  app.add_flag("--windowed", opt.windowed, "Play in a window (the default)");
  app.add_option("--size", opt.size, "Window size in pixels, WIDTHxHEIGHT")->capture_default_str();
  app.add_option("--screenshot", opt.screenshot,
                 "Write a PNG of the window after the script or --frames")
      ->check(NotEmpty("a PNG file"));
  app.add_option("--scene", opt.scene, "Scene to start in")->capture_default_str();
  app.add_option("--data-dir", opt.dataDir,
                 "Where progress is stored (default $XDG_DATA_HOME/frontmarch)")
      ->check(NotEmpty("a folder"));
  app.add_option("--seed", opt.seedText,
                 "Random seed (default: 1 for headless, scripted and --frames runs, else drawn)")
      ->check(Decimal(0, UINT64_MAX));
  app.add_option("--fps", opt.fpsText, "Frames per second of the fixed step")
      ->check(Decimal(1, 1000))
      ->capture_default_str();
  app.add_option("--frames", opt.framesText, "Frames to run (after the script, if any)")
      ->check(Decimal(0, kMaxFrames));
  app.add_option("--script", opt.script, "Script of steps to run (JSON)")
      ->check(NotEmpty("a script file"));
  app.add_option("--trace", opt.trace, "Write the trace (JSON lines) to FILE, or - for stdout")
      ->check(NotEmpty("a file or -"));
  app.add_option("--record", opt.record,
                 "Write the session (header, input per frame, script steps) to FILE as a script "
                 "that --script plays again")
      ->check(NotEmpty("a file"));
  app.add_option("--content-dir", opt.contentDir, "Content directory (scenes, templates, ...)")
      ->check(NotEmpty("a folder"));
  app.add_option("--msaa", opt.msaaText,
                 "Multisampling: 0, 2, 4 or 8 samples per pixel (default: 4, none on a software "
                 "renderer)")
      ->check(MsaaSamples());
  app.add_option("--samples", opt.samples,
                 "Experiment samples for this run: design, bonus, design,bonus or none")
      ->check(
          [](const std::string& v) { return fm::CheckSamplesOption(v, fm::AB_Test::Samples()); });
  app.add_flag("--autopilot{average}", opt.autopilotKind,
               "The game plays itself as a player of that kind would (" + fm::PlayerKindNames() +
                   "; no value: average): taps, steers, uses abilities and shops")
      ->check([](const std::string& v) -> std::string {
        if (fm::ParsePlayerKind(v)) return "";
        return "takes a kind of player: " + fm::PlayerKindNames() + ", got '" + v + "'";
      })
      ->each([&opt](const std::string&) { opt.autopilot = true; });
  app.add_flag("--debug-ui", opt.debugUi,
               "Developer information in the game's windows (the experiment samples)");
  app.add_flag("--version", opt.version, "Print the version and exit");
  app.add_flag("--print-content-dir", opt.printContentDir,
               "Print the content folder this run would load (absolute) and exit");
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
  if (opt.printContentDir) {
    // For tools that must read the content the game plays (the balance simulator).
    const fs::path dir =
        opt.contentDir.empty() ? fm::DefaultContentDir() : fs::path(opt.contentDir);
    std::error_code ec;
    std::printf("%s\n", fs::absolute(dir, ec).string().c_str());
    return 0;
  }
  for (const char* name : {"--seed", "--scene", "--samples", "--fps", "--size"})
    if (app.count(name) > 0) opt.given.push_back(name);
  // Checked by their validators above.
  if (!opt.seedText.empty()) opt.seed = *fm::ParseDecimal(opt.seedText, 0, UINT64_MAX);
  opt.fps = static_cast<int>(*fm::ParseDecimal(opt.fpsText, 1, 1000));
  if (!opt.framesText.empty())
    opt.frames = static_cast<int>(*fm::ParseDecimal(opt.framesText, 0, kMaxFrames));
  if (!opt.msaaText.empty()) opt.msaa = static_cast<int>(*fm::ParseDecimal(opt.msaaText, 0, 8));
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
