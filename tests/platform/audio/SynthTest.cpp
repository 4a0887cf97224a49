/*
 * Tests the synthesizer by measurement: a JSON recipe is parsed, rendered to float samples and
 * judged by peak, RMS, zero crossings, high-frequency share or the strength of one frequency, with
 * no stored samples to compare against. The output is scaled so that its peak meets the recipe's
 * gain whatever the layer levels, so tests compare levels as ratios. Parsing is tested apart, by
 * the fields read and by the path an error names. The recipes in the content directory go through
 * both stages.
 */
#include "platform/audio/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fm {
namespace {

constexpr int kRate = 44100;

// The name passed here is the prefix the error tests look for.
SoundRecipe Parse(const std::string& json) {
  return ParseSoundRecipe(json, "audio/test.json");
}

std::vector<float> Make(const std::string& json, int rate = kRate) {
  return Synthesize(Parse(json), rate);
}

// The range is cut to the size of s, so the default covers the whole clip; an empty range gives 0.
float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(s[i]));
  return p;
}

// s must not be empty, or the division gives NaN.
double Rms(const std::vector<float>& s) {
  double e = 0;
  for (float x : s) e += double(x) * x;
  return std::sqrt(e / s.size());
}

// Energy of the first difference over the energy: about 2 for white noise, near 0 for sound
// made of low frequencies. Independent of level.
double HighFrequencyShare(const std::vector<float>& s) {
  // The difference of two independent samples of variance v has variance 2v, hence 2 for white
  // noise. A sine gives 2 - 2cos(w), with w its angle per sample: 440 Hz at 22050 comes to about
  // 0.016. An all-zero clip would divide zero by zero.
  double diff = 0, total = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    diff += double(s[i] - s[i - 1]) * (s[i] - s[i - 1]);
    total += double(s[i]) * s[i];
  }
  return diff / total;
}

// Counts sign changes between neighbouring samples, with 0 taken as positive; a plain wave has two
// per period. Unlike in Peak the range is not cut, so to must not exceed the size.
int ZeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

// One sample of tolerance, since length times rate need not be whole: 0.0331 s at 44100 is
// 1459.71.
TEST(SynthLength, SampleCountIsLengthTimesRate) {
  const struct {
    double Length;
    int Rate;
  } cases[] = {{0.06, 44100}, {0.4, 48000}, {1.0, 22050}, {0.0331, 44100}, {2.5, 8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Length << " s at " << c.Rate);
    std::ostringstream json;
    json << R"({"length": )" << c.Length << R"(, "layers": [{"type": "white"}]})";
    EXPECT_NEAR(double(Make(json.str(), c.Rate).size()), c.Length * c.Rate, 1.0);
  }
}

// The gain sets the peak of the finished mix and is not just a factor on it: a lone layer at gain
// 0.05 still has to peak at 0.9, and three loud layers together must not pass 1.
TEST(SynthLevel, PeakReachesTheRecipeGainAndNeverExceedsIt) {
  const struct {
    const char* Name;
    float Gain;
    std::string Layers;
  } cases[] = {
      {"white", 1.0f, R"({"type": "white"})"},
      {"pink, quiet", 0.3f, R"({"type": "pink"})"},
      {"saw tone", 0.8f, R"({"type": "tone", "freq": 220, "wave": "saw"})"},
      {"heavily filtered noise", 0.5f, R"({"type": "white", "lowpass": 150})"},
      {"quiet layer", 0.9f, R"({"type": "tone", "freq": 300, "gain": 0.05})"},
      {"three loud layers summed", 1.0f,
       R"({"type": "white"}, {"type": "tone", "freq": 100, "wave": "square"},
          {"type": "pink", "seed": 4})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<float> s = Make(R"({"length": 0.3, "gain": )" + std::to_string(c.Gain) +
                                R"(, "layers": [)" + c.Layers + "]}");
    for (float x : s) ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 1.0f);
    EXPECT_LE(Peak(s), c.Gain + 1e-6f);
    EXPECT_GE(Peak(s), 0.99f * c.Gain);
  }
}

TEST(SynthEnvelope, ExactSilenceOnceTheEnvelopeAndDelayAreOver) {
  // Attack, decay, hold and release add up to 0.1 s, the End of the undelayed cases; the delayed
  // one ends at 0.15 + 0.1 = 0.25.
  const char* env = R"("envelope": {"attack": 0.01, "decay": 0.02, "sustain": 0.5, "hold": 0.03,
                                    "release": 0.04})";
  const struct {
    const char* Name;
    std::string Layer;
    double End;  // seconds
  } cases[] = {
      {"white", std::string(R"({"type": "white", )") + env + "}", 0.1},
      {"tone", std::string(R"({"type": "tone", "freq": 700, )") + env + "}", 0.1},
      // The filter keeps ringing after its input stops; the envelope must still cut it.
      {"low-passed pink", std::string(R"({"type": "pink", "lowpass": 300, )") + env + "}", 0.1},
      {"delayed square",
       std::string(R"({"type": "tone", "freq": 90, "wave": "square",
                                         "delay": 0.15, )") +
           env + "}",
       0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<float> s = Make(R"({"length": 0.5, "layers": [)" + c.Layer + "]}");
    // Rounded up to the first sample at or after the end: 0.25 s is sample 11025. From there on
    // the samples must be exactly 0, so even a faint filter tail fails.
    size_t end = size_t(std::ceil(c.End * kRate));
    ASSERT_LT(end, s.size());
    for (size_t i = end; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << "sample " << i;
    // Still sounding during the release's last part, so the silence is the envelope's doing.
    EXPECT_GT(Peak(s, end - size_t(0.01 * kRate), end), 0.0f);
  }
}

TEST(SynthEnvelope, AttackRisesAndHoldSitsAtTheSustainLevel) {
  // The attack ends at 0.02 s, the decay at 0.05, the hold at 0.25 and the release at 0.35. The
  // hold is measured from 0.06 to 0.24 to stay clear of its neighbours.
  std::vector<float> s = Make(R"({"length": 0.4, "layers": [{"type": "tone", "freq": 1000,
      "envelope": {"attack": 0.02, "decay": 0.03, "sustain": 0.4, "hold": 0.2, "release": 0.1}}]})");
  auto at = [](double t) { return size_t(t * kRate); };
  float peak = Peak(s);
  // A straight attack has reached a quarter of the peak by 0.005 s, so 0.3 leaves a little room.
  EXPECT_LT(Peak(s, 0, at(0.005)), 0.3f * peak);                 // first quarter of the attack
  EXPECT_NEAR(Peak(s, at(0.06), at(0.24)) / peak, 0.4f, 0.02f);  // the hold
  EXPECT_LT(Peak(s, at(0.33), at(0.35)), 0.4f * peak);           // well into the release
}

TEST(SynthDelay, LayerStartsAfterItsDelay) {
  const char* layers[] = {
      R"({"type": "white", "delay": 0.1, "envelope": {"hold": 0.1}})",
      R"({"type": "tone", "freq": 2000, "wave": "square", "delay": 0.1})",
  };
  for (const char* layer : layers) {
    SCOPED_TRACE(layer);
    std::vector<float> s = Make(R"({"length": 0.3, "layers": [)" + std::string(layer) + "]}");
    size_t start = size_t(std::ceil(0.1 * kRate));
    for (size_t i = 0; i < start; ++i) ASSERT_EQ(s[i], 0.0f) << "sample " << i;
    // Ten samples are nearly half a period of the 2000 Hz square, about 22 samples long, so the
    // layer has to begin right after its delay.
    EXPECT_GT(Peak(s, start, start + 10), 0.0f);
  }
}

// Samples are compared exactly. The last recipe has noise without a seed, which must repeat just
// the same, so no clock or shared random state may enter.
TEST(SynthDeterminism, SameRecipeSameSamplesOtherSeedOtherNoise) {
  const char* recipes[] = {
      R"({"length": 0.2, "layers": [{"type": "white", "seed": 7}]})",
      R"({"length": 0.2, "layers": [{"type": "pink", "seed": 7, "lowpass": 900}]})",
      R"({"length": 0.2, "layers": [{"type": "tone", "freq": 330, "freqEnd": 90, "wave": "saw"},
                                     {"type": "white"}]})",
  };
  for (const char* r : recipes) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Make(r), Make(r));
  }
  EXPECT_NE(Make(recipes[0]), Make(R"({"length": 0.2, "layers": [{"type": "white", "seed": 8}]})"));
}

TEST(SynthNoise, PinkHasMoreLowFrequencyEnergyThanWhite) {
  double white = HighFrequencyShare(Make(R"({"length": 1, "layers": [{"type": "white"}]})"));
  double pink = HighFrequencyShare(Make(R"({"length": 1, "layers": [{"type": "pink"}]})"));
  EXPECT_NEAR(white, 2.0, 0.1);  // uncorrelated samples
  EXPECT_LT(pink, 0.5 * white);
}

TEST(SynthFilter, LowerCutoffLeavesLessHighFrequencyEnergy) {
  double previous = HighFrequencyShare(Make(R"({"length": 1, "layers": [{"type": "white"}]})"));
  for (int cutoff : {8000, 2000, 500, 100}) {
    SCOPED_TRACE(cutoff);
    std::string layer = R"({"type": "white", "lowpass": )" + std::to_string(cutoff) + "}";
    double share = HighFrequencyShare(Make(R"({"length": 1, "layers": [)" + layer + "]}"));
    // The first value is about 2, from unfiltered noise. Each cutoff must then take off at least
    // 30 percent of the share before it, so a filter that barely acts fails.
    EXPECT_LT(share, 0.7 * previous);
    previous = share;
  }
}

// Amplitude of the component at freq (Goertzel), so one clip can carry a reference tone.
double Amplitude(const std::vector<float>& s, double freq, int rate) {
  // w is the angle per sample at freq, and s1 and s2 are the last two outputs of a resonator tuned
  // to it. Combined as below they give the squared magnitude of the Fourier sum at freq, and 2/N
  // turns its root into an amplitude. This is exact only when s spans whole periods of each tone
  // in it; otherwise one tone leaks into the other's figure.
  double w = 2 * std::numbers::pi * freq / rate, coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (float x : s) {
    double s0 = x + coeff * s1 - s2;
    s2 = s1, s1 = s0;
  }
  return 2 * std::sqrt(s1 * s1 + s2 * s2 - coeff * s1 * s2) / s.size();
}

TEST(SynthFilter, TwoPoleResponseAroundTheCutoff) {
  // An unfiltered 150 Hz reference layer next to a filtered tone; whole periods of both.
  const struct {
    double Freq;
    double MinGain, MaxGain;
  } cases[] = {
      {250, 0.95, 1.02},  // well below the cutoff: passes
      {2000, 0.6, 0.8},   // at the cutoff: about -3 dB, no resonant peak
      {8000, 0.0, 0.08},  // two octaves above: a one-pole filter would leave about 0.24
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Freq);
    std::string filtered =
        R"({"type": "tone", "gain": 0.4, "lowpass": 2000, "freq": )" + std::to_string(c.Freq) + "}";
    std::vector<float> s = Make(R"({"length": 1, "layers": [{"type": "tone", "freq": 150,
        "gain": 0.4}, )" + filtered +
                                "]}");
    // Skip the filter's start-up transient.
    std::vector<float> settled(s.begin() + kRate / 10, s.end());
    // Both layers have gain 0.4 and share the scaling of the mix, so the ratio leaves only what
    // the filter did. The 0.9 s that remain hold whole periods, such as 135 at 150 Hz and 225 at
    // 250 Hz.
    double gain = Amplitude(settled, c.Freq, kRate) / Amplitude(settled, 150, kRate);
    EXPECT_GE(gain, c.MinGain);
    EXPECT_LE(gain, c.MaxGain);
  }
}

TEST(SynthTone, EachWaveHasItsPitchAndShape) {
  const struct {
    const char* Wave;
    double RmsOverPeak;
    bool Jumps;  // a saw or square jumps once or twice a period: much more high-frequency energy
  } cases[] = {{"sine", 1 / std::sqrt(2.0), false},
               {"square", 1.0, true},
               {"saw", 1 / std::sqrt(3.0), true},
               {"triangle", 1 / std::sqrt(3.0), false}};
  for (const auto& c : cases) {
    for (int rate : {22050, 48000}) {
      // The sine reference is made at the same rate, because the share falls as the rate rises.
      double sineShare = HighFrequencyShare(
          Make(R"({"length": 0.5, "layers": [{"type": "tone", "freq": 440}]})", rate));
      SCOPED_TRACE(testing::Message() << c.Wave << " at " << rate);
      std::string layer =
          R"({"type": "tone", "freq": 440, "wave": ")" + std::string(c.Wave) + "\"}";
      std::vector<float> s = Make(R"({"length": 0.5, "layers": [)" + layer + "]}", rate);
      // Two crossings per period, 440 periods a second, for half a second: 440, give or take a few
      // at the ends.
      EXPECT_NEAR(ZeroCrossings(s, 0, s.size()), 2 * 440 * 0.5, 3);
      // RMS over peak separates sine and square from the rest, but saw and triangle share
      // 1/sqrt(3); the jump check tells those two apart.
      EXPECT_NEAR(Rms(s) / Peak(s), c.RmsOverPeak, 0.03);
      double share = HighFrequencyShare(s) / sineShare;
      // An ideal triangle has about 1.2 times the sine's share, so it stays below 1.5. An ideal
      // square at 22050 has about 10 times as much, well above 5.
      if (c.Jumps)
        EXPECT_GT(share, 5);
      else
        EXPECT_LT(share, 1.5);
    }
  }
}

TEST(SynthTone, SweepGlidesFromFreqToFreqEnd) {
  const struct { double From, To; } cases[] = {{200, 800}, {800, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " -> " << c.To);
    std::vector<float> s =
        Make(R"({"length": 1, "layers": [{"type": "tone", "freq": )" + std::to_string(c.From) +
             R"(, "freqEnd": )" + std::to_string(c.To) + "}]}");
    // The window lasts 0.05 s, so one crossing stands for 10 Hz and a count off by one still fits
    // the 20 Hz allowed at 200. The tolerance also has to cover the glide within the window.
    size_t q = s.size() / 20;  // first and last twentieth: close to the end frequencies
    double first = ZeroCrossings(s, 0, q) / (2 * 0.05);
    double last = ZeroCrossings(s, s.size() - q, s.size()) / (2 * 0.05);
    EXPECT_NEAR(first, c.From, 0.1 * c.From);
    EXPECT_NEAR(last, c.To, 0.1 * c.To);
  }
}

TEST(SynthParse, ReadsEveryField) {
  SoundRecipe r = Parse(R"({"length": 0.5, "gain": 0.25, "layers": [
      {"type": "tone", "freq": 300, "freqEnd": 600, "wave": "triangle", "gain": 0.5,
       "delay": 0.05, "lowpass": 1200,
       "envelope": {"attack": 0.01, "decay": 0.02, "sustain": 0.3, "hold": 0.04, "release": 0.05}},
      {"type": "pink", "seed": 42}]})");
  EXPECT_FLOAT_EQ(r.Length, 0.5f);
  EXPECT_FLOAT_EQ(r.Gain, 0.25f);
  ASSERT_EQ(r.Layers.size(), 2u);
  const SoundLayer& t = r.Layers[0];
  EXPECT_EQ(t.Source, SoundSource::Tone);
  EXPECT_EQ(t.Wave, Waveform::Triangle);
  EXPECT_FLOAT_EQ(t.Freq, 300);
  EXPECT_EQ(t.FreqEnd, 600.0f);
  EXPECT_FLOAT_EQ(t.Gain, 0.5f);
  EXPECT_FLOAT_EQ(t.Delay, 0.05f);
  EXPECT_EQ(t.Lowpass, 1200.0f);
  ASSERT_TRUE(t.Envelope);
  EXPECT_FLOAT_EQ(t.Envelope->Attack, 0.01f);
  EXPECT_FLOAT_EQ(t.Envelope->Decay, 0.02f);
  EXPECT_FLOAT_EQ(t.Envelope->Sustain, 0.3f);
  EXPECT_FLOAT_EQ(t.Envelope->Hold, 0.04f);
  EXPECT_FLOAT_EQ(t.Envelope->Release, 0.05f);
  EXPECT_EQ(r.Layers[1].Source, SoundSource::Pink);
  EXPECT_EQ(r.Layers[1].Seed, 42u);
  // A layer without an envelope leaves it unset instead of filled with defaults.
  EXPECT_FALSE(r.Layers[1].Envelope);
}

TEST(SynthParse, ErrorsNameTheFileAndTheField) {
  const std::string ok = R"({"type": "white"})";
  auto recipe = [](const std::string& layers) {
    return R"({"length": 0.2, "layers": [)" + layers + "]}";
  };
  std::string tooMany = ok;  // one past the 32 layers a recipe may mix
  // Adds 32 layers to the first, 33 in all.
  for (int i = 1; i < 33; ++i) tooMany += ", " + ok;
  // Field follows the nesting of the JSON, as in layers[0].envelope.sus for an unknown key inside
  // the first layer's envelope. A key that belongs to another source type is refused too, such as
  // freq on white or seed on a tone.
  const struct {
    std::string Json;
    std::string Field;  // empty: only the file can be named
  } cases[] = {
      {"{", ""},
      {"[1, 2]", ""},
      {R"({"length": -0.1, "layers": [{"type": "white"}]})", "length"},
      {R"({"length": 0, "layers": [{"type": "white"}]})", "length"},
      {R"({"length": "1", "layers": [{"type": "white"}]})", "length"},
      {R"({"length": 100, "layers": [{"type": "white"}]})", "length"},
      {R"({"layers": [{"type": "white"}]})", "length"},
      {R"({"length": 0.1, "gain": 1.5, "layers": [{"type": "white"}]})", "gain"},
      {R"({"length": 0.1, "gain": -0.5, "layers": [{"type": "white"}]})", "gain"},
      {R"({"length": 0.1, "volume": 1, "layers": [{"type": "white"}]})", "volume"},
      {R"({"length": 0.1})", "layers"},
      {R"({"length": 0.1, "layers": {}})", "layers"},
      {R"({"length": 0.1, "layers": []})", "layers"},
      {recipe(tooMany), "layers"},
      {recipe("3"), "layers[0]"},
      {recipe(R"({"type": "sqare"})"), "layers[0].type"},
      {recipe(R"({"freq": 440})"), "layers[0].type"},
      {recipe(R"({"type": "tone"})"), "layers[0].freq"},
      {recipe(R"({"type": "tone", "freq": -5})"), "layers[0].freq"},
      {recipe(R"({"type": "tone", "freq": 440, "freqEnd": 0})"), "layers[0].freqEnd"},
      {recipe(R"({"type": "tone", "freq": 440, "wave": "sawtooth"})"), "layers[0].wave"},
      {recipe(R"({"type": "white", "freq": 440})"), "layers[0].freq"},
      {recipe(R"({"type": "tone", "freq": 440, "seed": 1})"), "layers[0].seed"},
      {recipe(R"({"type": "white", "seed": 1.5})"), "layers[0].seed"},
      {recipe(R"({"type": "white", "seed": -1})"), "layers[0].seed"},
      {recipe(ok + R"(, {"type": "white", "gain": 2})"), "layers[1].gain"},
      {recipe(ok + R"(, {"type": "pink", "volume": 1})"), "layers[1].volume"},
      {recipe(R"({"type": "white", "lowpass": 0})"), "layers[0].lowpass"},
      {recipe(R"({"type": "white", "delay": -1})"), "layers[0].delay"},
      {recipe(R"({"type": "white", "envelope": 0.5})"), "layers[0].envelope"},
      {recipe(R"({"type": "white", "envelope": {}})"), "layers[0].envelope"},
      {recipe(R"({"type": "white", "envelope": {"attack": -0.01, "hold": 1}})"),
       "layers[0].envelope.attack"},
      {recipe(R"({"type": "white", "envelope": {"release": "long"}})"),
       "layers[0].envelope.release"},
      {recipe(R"({"type": "white", "envelope": {"hold": 0.1, "sustain": 1.2}})"),
       "layers[0].envelope.sustain"},
      {recipe(R"({"type": "white", "envelope": {"hold": 0.1, "sus": 0.5}})"),
       "layers[0].envelope.sus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    try {
      Parse(c.Json);
      ADD_FAILURE() << "parsed without error";
    } catch (const std::runtime_error& e) {
      // The message must begin with file and field: position 0 keeps rfind from matching further
      // in. With an empty Field just the file name is asked for.
      std::string want = "audio/test.json: " + (c.Field.empty() ? "" : c.Field + ": ");
      EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
    }
  }
}

// Pins the whole text, so a source type added to the parser's list has to be added here as well.
TEST(SynthParse, UnknownSourceMessageListsTheChoices) {
  try {
    Parse(R"({"length": 0.2, "layers": [{"type": "white"}, {"type": "sqare"}]})");
    FAIL() << "parsed without error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "audio/test.json: layers[1].type: unknown source 'sqare' (white, "
                 "pink, tone)");
  }
}

// Reads the project's own content directory, not test data, so a sound edited there can fail here.
TEST(SynthContent, EveryRecipeInContentParsesAndSoundsClean) {
  const std::filesystem::path dir = FM_TEST_FIXTURES "/../../content/audio";
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::string name = "audio/" + entry.path().filename().string();
    SCOPED_TRACE(name);
    // Remembered so that a deleted or renamed sound fails below; the loop alone would pass on an
    // empty directory.
    seen.insert(entry.path().stem().string());
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    SoundRecipe recipe;
    ASSERT_NO_THROW(recipe = ParseSoundRecipe(text.str(), name));
    // Filtering and peak can come out differently at another rate, so each recipe has to hold its
    // level at all three.
    for (int rate : {22050, 44100, 48000}) {
      SCOPED_TRACE(rate);
      std::vector<float> s = Synthesize(recipe, rate);
      ASSERT_NEAR(double(s.size()), recipe.Length * rate, 1.0);
      EXPECT_LE(Peak(s), recipe.Gain + 1e-6f);
      EXPECT_GE(Peak(s), 0.99f * recipe.Gain);
      // No click where the clip starts or is cut off.
      EXPECT_LT(std::abs(s.front()), 0.05f * recipe.Gain);
      EXPECT_LT(std::abs(s.back()), 0.05f * recipe.Gain);
    }
  }
  for (const char* wanted : {"shot", "rocket", "explosion", "gate", "gate_down", "click", "coin",
                             "pickup", "victory", "defeat", "hit", "death"})
    EXPECT_TRUE(seen.count(wanted)) << wanted << ".json missing";
}

// Length times rate gives the sample count, which would be zero or negative here, so the rate is
// refused with its own exception type and not as a recipe error.
TEST(SynthRate, NonPositiveSampleRateIsRejected) {
  SoundRecipe r = Parse(R"({"length": 0.1, "layers": [{"type": "white"}]})");
  EXPECT_THROW(Synthesize(r, 0), std::invalid_argument);
  EXPECT_THROW(Synthesize(r, -44100), std::invalid_argument);
}

}  // namespace
}  // namespace fm
