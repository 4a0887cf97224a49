/*
 * Checks that clips are synthesised once from JSON recipes and then shared, that bad clip names
 * and recipes surface as content errors, and that plays reach both the trace and the device. The
 * fixture writes one good and one broken recipe and attaches a trace writer to the engine. Tests
 * play through AudioSource and read back the trace events or what a recording device was given.
 * Listener volume is set through static functions, so the fixture puts it back to 1 after each
 * test.
 */
#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>


#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/script/TraceWriter.h"
#include "support/EngineFixture.h"
#include "support/RecordingAudio.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

const char* kBeep = R"({"length": 0.1, "gain": 0.5,
  "layers": [{"type": "tone", "wave": "square", "freq": 880}]})";

using test::RecordingDevice;

class AudioTest : public test::EngineTest {
 protected:
  AudioTest() {
    files.Write("audio/beep.json", kBeep);
    files.Write("audio/broken.json", R"({"length": 0.1, "layers": [{"type": "sqare"}]})");
    engine.GetContent().SetRoot(files.Root());
    engine.SetTrace(&trace);
  }
  ~AudioTest() override {
    // The trace writer is a member of this class and is destroyed before the base class, so the
    // engine has to drop its pointer first.
    engine.SetTrace(nullptr);
    Audio::SetListenerVolume(1);
  }
  std::string ErrorOf(const std::string& json) { return test::TemplateErrorOf(engine, json); }
  // The trace's sound events: frame and clip of each.
  std::vector<std::pair<int64_t, std::string>> Sounds() const {
    std::vector<std::pair<int64_t, std::string>> out;
    for (const auto& e : test::ParseTrace(trace.Text())) {
      if (!test::EventMatches(e, "sound", {})) continue;
      // An extra or missing field fails here, in whichever test reads the sounds.
      EXPECT_EQ(e.size(), 4u) << ToJsonText(e);  // frame, t, ev, clip
      out.emplace_back(e.at("frame").AsInt(), e.at("clip").AsString());
    }
    return out;
  }
  test::TempContent files;
  TraceWriter trace;
};

TEST_F(AudioTest, ContentNamesClipsThatAreSynthesisedOnceFromTheirRecipe) {
  files.Write("templates/Gun.json",
              R"({"components": [{"type": "AudioSource", "Clip": "beep", "Volume": 0.5}]})");
  SceneObject* gun = Instantiate(engine.GetContent().GetTemplate("Gun"));
  auto* src = gun->GetComponent<AudioSource>();
  ASSERT_NE(src, nullptr);
  ASSERT_TRUE(src->Clip);
  EXPECT_EQ(src->Clip.Name(), "beep");
  EXPECT_EQ(src->Clip.SampleRate(), AudioClip::kSampleRate);
  // 0.1 s at 44100 samples a second.
  EXPECT_EQ(src->Clip.Samples().size(), 4410u);
  EXPECT_NEAR(src->Clip.Length(), 0.1f, 1e-4f);
  EXPECT_EQ(src->Clip.Samples(),
            Synthesize(ParseSoundRecipe(kBeep, "beep"), AudioClip::kSampleRate));
  // A second load shares the synthesised samples instead of making them again.
  std::size_t cached = AudioClip::CachedCount();
  EXPECT_EQ(AudioClip::Load("beep"), src->Clip);
  EXPECT_EQ(AudioClip::CachedCount(), cached);
  // The probe shows a clip by its name.
  EXPECT_EQ(src->Type()->FindField("Clip")->get(*src), Value("beep"));
}

TEST_F(AudioTest, BadClipsAreContentErrorsNamingTheField) {
  struct Case {
    const char* clip;
    std::vector<std::string> mustMention;
  } cases[] = {
      {"\"nope\"", {"(AudioSource).Clip", "audio/nope.json"}},
      {"\"broken\"", {"(AudioSource).Clip", "audio/broken.json", "layers[0].type", "sqare"}},
      {"\"../beep\"", {"(AudioSource).Clip", "not a valid clip name"}},
      {"7", {"(AudioSource).Clip", "expected a clip name"}},
      {"null", {}},
  };
  // A null clip means no clip and must load without an error, which the empty mention list stands
  // for.
  for (const Case& c : cases) {
    std::string err = ErrorOf(std::string(R"({"components": [{"type": "AudioSource", "Clip": )") +
                              c.clip + "}]}");
    if (c.mustMention.empty()) {
      EXPECT_EQ(err, "") << c.clip;
    }
    for (const auto& m : c.mustMention) EXPECT_NE(err.find(m), std::string::npos) << err;
  }
}

// The play before any step is traced as frame 0. The single step adds the one from PlayOnStart,
// and Play after it still counts as frame 1. The empty clip leaves no event, so four plays give
// three.
TEST_F(AudioTest, EveryPlayIsTracedWithOrWithoutADevice) {
  AudioClip beep = AudioClip::Load("beep");
  SceneObject& o = CreateObject("speaker");
  auto& src = o.AddComponent<AudioSource>();
  src.Clip = beep;
  src.PlayOnStart = true;
  src.PlayOneShot(beep);            // no audio system at all: still traced
  engine.AddSystem<AudioSystem>();  // the null device of headless runs
  Steps(1);                         // PlayOnStart
  src.Play();
  src.PlayOneShot(AudioClip());  // nothing to play: a warning, no sound
  EXPECT_EQ(log.Count(LogLevel::Warning, {"PlayOneShot"}), 1);
  using S = std::pair<int64_t, std::string>;
  EXPECT_EQ(Sounds(), (std::vector<S>{{0, "beep"}, {1, "beep"}, {1, "beep"}}));
}

TEST_F(AudioTest, TheDeviceGetsSourceVolumesAndTheListenerVolume) {
  std::vector<RecordingDevice::Played> plays;
  // Starts outside the valid range, so the 0.25 expected below must have been written by the
  // device.
  float listener = -1;
  Audio::SetListenerVolume(0.25f);
  engine.AddSystem<AudioSystem>(std::make_unique<RecordingDevice>(plays, listener));
  EXPECT_FLOAT_EQ(listener, 0.25f);  // a new device starts at the current volume
  auto& src = CreateObject("speaker").AddComponent<AudioSource>();
  src.Volume = 0.5f;
  src.PlayOneShot(AudioClip::Load("beep"), 0.5f);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].Clip, "beep");
  // The source's 0.5 times the 0.5 of this play. The listener volume goes to the device
  // separately; multiplied in here as well it would give 0.0625.
  EXPECT_FLOAT_EQ(plays[0].Volume, 0.25f);
  // Values outside 0 to 1 are clamped: 2 becomes 1 and -1 becomes 0.
  struct Case {
    float set, expected;
  } cases[] = {{0, 0}, {0.6f, 0.6f}, {2, 1}, {-1, 0}};
  for (const Case& c : cases) {
    Audio::SetListenerVolume(c.set);
    EXPECT_FLOAT_EQ(Audio::ListenerVolume(), c.expected);
    EXPECT_FLOAT_EQ(listener, c.expected);
  }
}

}  // namespace
}  // namespace fm
