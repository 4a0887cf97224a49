/*
 * Parses JSON sound recipes strictly and renders them to mono samples. The parser checks keys,
 * types and ranges, and reports the first problem with the file name and, for a bad field, its
 * path. Rendering adds the layers one after another into a single buffer of doubles: each takes a
 * noise or tone source through an optional low-pass and then an optional envelope. The finished
 * mix is scaled so that its peak equals the recipe's gain. Noise comes from seeded generators, so
 * a recipe gives the same noise on each run.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace fm {

namespace {

using nlohmann::json;

// Longer than any game sound; catches typos that would allocate minutes of audio.
constexpr double kMaxSeconds = 30;
// Upper limit for freq, freqEnd and lowpass in a recipe. Rendering caps them again at 0.45 of the
// sample rate, which is 19845 Hz at 44.1 kHz.
constexpr double kMaxHz = 20000;
// Each layer is synthesised sample by sample: thousands would stall the game at start.
constexpr std::size_t kMaxLayers = 32;

// Checked access to the JSON, with errors that name the file and the field. It keeps a reference
// to the file name, so that string must outlive the reader.
class RecipeReader {
 public:
  explicit RecipeReader(const std::string& file) : file_(file) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw std::runtime_error(file_ + ": " + path + ": " + what);
  }

  // Builds the path used in errors: "layers[0]" and "freq" give "layers[0].freq", while a root key
  // stands alone.
  static std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  void RequireObject(const json& v, const std::string& path) const {
    if (!v.is_object()) Fail(path, std::string("expected an object, got ") + v.type_name());
  }

  // Rejects unknown keys, so a misspelt optional key is an error instead of silently leaving the
  // default.
  void CheckKeys(const json& obj, const std::string& path,
                 std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, value] : obj.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
      std::string list;
      for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      Fail(Join(path, key), "unknown key (" + list + ")");
    }
  }

  // A finite number in [lo, hi], or (lo, hi] when loOpen.
  double Number(const json& obj, const std::string& path, std::string_view key, double lo,
                double hi, bool loOpen) const {
    std::string at = Join(path, key);
    // at() throws the JSON library's own exception for an absent key, so callers check that the
    // key is present first.
    const json& v = obj.at(std::string(key));
    if (!v.is_number()) Fail(at, std::string("expected a number, got ") + v.type_name());
    double d = v.get<double>();
    bool low = loOpen ? d <= lo : d < lo;
    // NaN would pass both range comparisons, hence the separate finite test.
    if (!std::isfinite(d) || low || d > hi) {
      Fail(at, Format(d) + " is out of range " + (loOpen ? "(" : "[") + Format(lo) + ", " +
                   Format(hi) + "]");
    }
    return d;
  }

  std::string String(const json& obj, const std::string& path, std::string_view key) const {
    const json& v = obj.at(std::string(key));
    if (!v.is_string())
      Fail(Join(path, key), std::string("expected a string, got ") + v.type_name());
    return v.get<std::string>();
  }

 private:
  static std::string Format(double d) {
    std::ostringstream s;
    s << d;
    return s.str();
  }
  const std::string& file_;
};

SoundEnvelope ParseEnvelope(const RecipeReader& r, const json& e, const std::string& path) {
  r.RequireObject(e, path);
  r.CheckKeys(e, path, {"attack", "decay", "sustain", "hold", "release"});
  SoundEnvelope env;
  // An absent key leaves the default from SoundEnvelope in place.
  auto time = [&](std::string_view key, float& out) {
    if (e.contains(key)) out = static_cast<float>(r.Number(e, path, key, 0, kMaxSeconds, false));
  };
  time("attack", env.Attack);
  time("decay", env.Decay);
  time("hold", env.Hold);
  time("release", env.Release);
  if (e.contains("sustain"))
    env.Sustain = static_cast<float>(r.Number(e, path, "sustain", 0, 1, false));
  // Checked once all the times are read, because defaults count towards the length too.
  if (env.Length() <= 0) r.Fail(path, "lasts 0 s, so the layer would be silent");
  return env;
}

SoundLayer ParseLayer(const RecipeReader& r, const json& l, const std::string& path) {
  r.RequireObject(l, path);
  r.CheckKeys(l, path,
              {"type", "freq", "freqEnd", "wave", "gain", "envelope", "lowpass", "seed", "delay"});
  SoundLayer layer;
  if (!l.contains("type")) r.Fail(RecipeReader::Join(path, "type"), "missing");
  std::string type = r.String(l, path, "type");
  if (type == "white")
    layer.Source = SoundSource::White;
  else if (type == "pink")
    layer.Source = SoundSource::Pink;
  else if (type == "tone")
    layer.Source = SoundSource::Tone;
  else
    r.Fail(RecipeReader::Join(path, "type"), "unknown source '" + type + "' (white, pink, tone)");

  bool tone = layer.Source == SoundSource::Tone;
  // Keys that would have no effect on this kind of source are errors, here for noise and below for
  // tones.
  for (std::string_view key : {"freq", "freqEnd", "wave"}) {
    if (!tone && l.contains(key)) r.Fail(RecipeReader::Join(path, key), "only for tone layers");
  }
  if (tone && l.contains("seed"))
    r.Fail(RecipeReader::Join(path, "seed"), "only for noise layers (white, pink)");

  if (tone) {
    if (!l.contains("freq")) r.Fail(RecipeReader::Join(path, "freq"), "missing (tone layers)");
    layer.Freq = static_cast<float>(r.Number(l, path, "freq", 0, kMaxHz, true));
    // Left unset, freqEnd means a constant pitch at freq.
    if (l.contains("freqEnd"))
      layer.FreqEnd = static_cast<float>(r.Number(l, path, "freqEnd", 0, kMaxHz, true));
    if (l.contains("wave")) {
      std::string wave = r.String(l, path, "wave");
      if (wave == "sine")
        layer.Wave = Waveform::Sine;
      else if (wave == "square")
        layer.Wave = Waveform::Square;
      else if (wave == "saw")
        layer.Wave = Waveform::Saw;
      else if (wave == "triangle")
        layer.Wave = Waveform::Triangle;
      else
        r.Fail(RecipeReader::Join(path, "wave"),
               "unknown wave '" + wave + "' (sine, square, saw, triangle)");
    }
  }
  if (l.contains("seed")) {
    const json& s = l["seed"];
    // The unsigned test comes first because a seed of 2^63 or more does not fit int64_t and could
    // read as negative.
    if (!s.is_number_integer() || (!s.is_number_unsigned() && s.get<int64_t>() < 0)) {
      r.Fail(RecipeReader::Join(path, "seed"), "expected a non-negative integer, got " + s.dump());
    }
    layer.Seed = s.get<uint64_t>();
  }
  if (l.contains("gain")) layer.Gain = static_cast<float>(r.Number(l, path, "gain", 0, 1, false));
  if (l.contains("delay"))
    layer.Delay = static_cast<float>(r.Number(l, path, "delay", 0, kMaxSeconds, false));
  if (l.contains("lowpass"))
    layer.Lowpass = static_cast<float>(r.Number(l, path, "lowpass", 0, kMaxHz, true));
  if (l.contains("envelope"))
    layer.Envelope = ParseEnvelope(r, l["envelope"], RecipeReader::Join(path, "envelope"));
  return layer;
}

// SplitMix64: tiny, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // Unsigned wraparound in these steps is intended and well defined.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1).
  double Signed() { return static_cast<double>(Next() >> 11) * 0x1.0p-52 - 1.0; }

 private:
  uint64_t state_;
};

// Paul Kellet's filter: white noise in, roughly -3 dB per octave out.
class PinkFilter {
 public:
  // Keeps state between calls, so it must be fed each sample once and in order. b_[6] is updated
  // after the sum and so contributes the previous sample's noise.
  double Next(double white) {
    b_[0] = 0.99886 * b_[0] + white * 0.0555179;
    b_[1] = 0.99332 * b_[1] + white * 0.0750759;
    b_[2] = 0.96900 * b_[2] + white * 0.1538520;
    b_[3] = 0.86650 * b_[3] + white * 0.3104856;
    b_[4] = 0.55000 * b_[4] + white * 0.5329522;
    b_[5] = -0.7616 * b_[5] - white * 0.0168980;
    double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
    b_[6] = white * 0.115926;
    return pink * 0.11;
  }

 private:
  double b_[7] = {};
};

// Two-pole Butterworth low-pass (the usual biquad form).
class Lowpass {
 public:
  Lowpass(double cutoff, int sampleRate) {
    // The upper clamp keeps the cutoff below half the sample rate, where the filter formula stops
    // working: 20000 Hz at 44.1 kHz is treated as 19845 Hz.
    double w = 2 * std::numbers::pi * std::clamp(cutoff, 1.0, 0.45 * sampleRate) / sampleRate;
    // The divisor is 2Q with Q = 1/sqrt(2), the value that makes the response Butterworth.
    double alpha = std::sin(w) / (2 * std::numbers::sqrt2 / 2);
    double a0 = 1 + alpha;
    // Coefficients are divided by a0 once here, so Next needs no division.
    b0_ = (1 - std::cos(w)) / 2 / a0;
    b1_ = (1 - std::cos(w)) / a0;
    b2_ = b0_;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  double Next(double x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // Order matters: the older value of each pair must take the newer one before that is
    // overwritten.
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Level at t seconds into the envelope. Decay and release curve (quadratic) because linear
// fades sound abrupt at their end; both reach their target exactly.
double EnvelopeLevel(const SoundEnvelope& e, double t) {
  // Each stage subtracts its length from t and passes the rest on. A stage of length 0 is skipped
  // by its comparison, so nothing divides by zero. With attack 0.1, decay 0.2 and sustain 0.5, t =
  // 0.2 is halfway through the decay: r = 0.5 and the level is 0.5 + 0.5 * 0.25 = 0.625.
  if (t < 0) return 0;
  if (t < e.Attack) return t / e.Attack;
  t -= e.Attack;
  if (t < e.Decay) {
    double r = 1 - t / e.Decay;
    return e.Sustain + (1 - e.Sustain) * r * r;
  }
  t -= e.Decay;
  if (t < e.Hold) return e.Sustain;
  t -= e.Hold;
  if (t < e.Release) {
    double r = 1 - t / e.Release;
    return e.Sustain * r * r;
  }
  return 0;
}

// Smooths the jump of a naive saw or square wave; removes most of the aliasing buzz.
double PolyBlep(double phase, double step) {
  // Nonzero only within one step of the wrap: it rises from 0 to 1 just before it and from -1 to 0
  // just after. Callers keep step at or below 0.45, so the two windows do not overlap.
  if (phase < step) {
    double x = phase / step;
    return x + x - x * x - 1;
  }
  if (phase > 1 - step) {
    double x = (phase - 1) / step;
    return x * x + x + x + 1;
  }
  return 0;
}

// Expects phase in [0, 1) and step as the phase advance per sample.
double Oscillator(Waveform wave, double phase, double step) {
  switch (wave) {
    case Waveform::Sine:
      return std::sin(2 * std::numbers::pi * phase);
    case Waveform::Square: {
      double v = phase < 0.5 ? 1 : -1;
      // A square jumps twice per cycle, up at phase 0 and down at 0.5, so the second correction is
      // shifted by half a cycle and subtracted.
      return v + PolyBlep(phase, step) - PolyBlep(std::fmod(phase + 0.5, 1.0), step);
    }
    case Waveform::Saw:
      // The naive saw falls from 1 to -1 at the wrap; subtracting the correction brings both sides
      // to 0 there.
      return 2 * phase - 1 - PolyBlep(phase, step);
    case Waveform::Triangle:
      // Shifted a quarter so that, like the sine, it starts at 0 going up.
      return 1 - 4 * std::abs(std::fmod(phase + 0.25, 1.0) - 0.5);
  }
  return 0;
}

void AddLayer(std::vector<double>& mix, const SoundLayer& layer, size_t index, int sampleRate,
              double clipLength) {
  // Written as a negation so that a NaN gain is skipped too; the length and frequency tests below
  // do the same.
  if (!(layer.Gain > 0)) return;
  const double delay = std::max(0.0, static_cast<double>(layer.Delay));
  std::optional<SoundEnvelope> env = layer.Envelope;
  if (env) {
    // Recipes built in code have not been through the parser's range checks, so negative times are
    // cut to 0 on this copy.
    env->Attack = std::max(env->Attack, 0.0f), env->Decay = std::max(env->Decay, 0.0f);
    env->Hold = std::max(env->Hold, 0.0f), env->Release = std::max(env->Release, 0.0f);
  }
  // Without an envelope the layer sounds from its delay to the end of the clip. A pitch glide is
  // spread over this same span.
  const double sounding = env ? env->Length() : clipLength - delay;
  if (!(sounding > 0)) return;

  // The layer's index is mixed into the seed, so two noise layers with equal seeds still differ.
  // It also means that reordering noise layers changes their sound.
  Random random(layer.Seed ^ (0xD1B54A32D192ED03ull * (index + 1)));
  PinkFilter pink;
  std::optional<Lowpass> lowpass;
  if (layer.Lowpass && *layer.Lowpass > 0) lowpass.emplace(*layer.Lowpass, sampleRate);
  const double nyquistSafe = 0.45 * sampleRate;
  const double f0 = layer.Freq, f1 = layer.FreqEnd.value_or(layer.Freq);
  if (layer.Source == SoundSource::Tone && !(f0 > 0 && f1 > 0)) return;
  double phase = 0;

  // Rounds up to the first sample at or after the delay. A delay past the end of the clip leaves
  // the loop with nothing to do.
  const size_t begin = static_cast<size_t>(std::ceil(delay * sampleRate));
  for (size_t n = begin; n < mix.size(); ++n) {
    // Computed from n instead of summed, so rounding errors do not build up over a long clip.
    double t = static_cast<double>(n) / sampleRate - delay;
    if (t >= sounding) break;  // everything after is exactly silent
    double x = 0;
    switch (layer.Source) {
      case SoundSource::White:
        x = random.Signed();
        break;
      case SoundSource::Pink:
        x = pink.Next(random.Signed());
        break;
      case SoundSource::Tone: {
        // The glide is exponential, covering equal musical intervals in equal times: from 400 to
        // 100 Hz it passes 200 Hz at the halfway point, not 250.
        double f = f0 * std::pow(f1 / f0, std::min(t / sounding, 1.0));
        double step = std::min(f, nyquistSafe) / sampleRate;
        x = Oscillator(layer.Wave, phase, step);
        // Phase is accumulated because the frequency may change at each sample; this keeps the
        // wave continuous. Dropping the whole part keeps it in the range Oscillator expects.
        phase += step;
        phase -= std::floor(phase);
        break;
      }
    }
    // Filter before the envelope, so the filter's ringing cannot outlast it.
    if (lowpass) x = lowpass->Next(x);
    // Layers add up here and may exceed 1; Synthesize scales the sum afterwards.
    mix[n] += x * layer.Gain * (env ? EnvelopeLevel(*env, t) : 1.0);
  }
}

}  // namespace

SoundRecipe ParseSoundRecipe(std::string_view jsonText, const std::string& fileNameForErrors) {
  RecipeReader r(fileNameForErrors);
  json root;
  try {
    root = json::parse(jsonText);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(fileNameForErrors + ": not valid JSON: " + e.what());
  }
  // Thrown directly because the root has no path for Fail to name.
  if (!root.is_object())
    throw std::runtime_error(fileNameForErrors + ": expected an object, got " + root.type_name());
  r.CheckKeys(root, "", {"length", "gain", "layers"});

  SoundRecipe recipe;
  if (!root.contains("length")) r.Fail("length", "missing");
  recipe.Length = static_cast<float>(r.Number(root, "", "length", 0, kMaxSeconds, true));
  if (root.contains("gain"))
    recipe.Gain = static_cast<float>(r.Number(root, "", "gain", 0, 1, false));
  if (!root.contains("layers")) r.Fail("layers", "missing");
  const json& layers = root["layers"];
  if (!layers.is_array())
    r.Fail("layers", std::string("expected an array, got ") + layers.type_name());
  if (layers.empty()) r.Fail("layers", "needs at least one layer");
  if (layers.size() > kMaxLayers)
    r.Fail("layers", std::to_string(layers.size()) + " layers, more than the limit of " +
                         std::to_string(kMaxLayers));
  // The index goes into the path, so an error in the third layer names "layers[2]".
  for (size_t i = 0; i < layers.size(); ++i)
    recipe.Layers.push_back(ParseLayer(r, layers[i], "layers[" + std::to_string(i) + "]"));
  return recipe;
}

std::vector<float> Synthesize(const SoundRecipe& recipe, int sampleRate) {
  if (sampleRate <= 0) throw std::invalid_argument("Synthesize: sample rate must be positive");
  // Limits the length again for recipes that did not come from the parser; a non-finite length
  // gives an empty clip.
  double length =
      std::isfinite(recipe.Length) ? std::clamp<double>(recipe.Length, 0, kMaxSeconds) : 0;
  // A length of 0.5 s at 44100 Hz makes 22050 samples.
  std::vector<double> mix(static_cast<size_t>(std::llround(length * sampleRate)), 0.0);
  for (size_t i = 0; i < recipe.Layers.size(); ++i)
    AddLayer(mix, recipe.Layers[i], i, sampleRate, length);

  double peak = 0;
  for (double x : mix) peak = std::max(peak, std::abs(x));
  double gain = std::isfinite(recipe.Gain) ? std::clamp<double>(recipe.Gain, 0, 1) : 0;
  // Peak 2 with gain 0.8 gives scale 0.4, so the loudest sample lands on 0.8. Layer gains
  // therefore set only the balance between layers, and the recipe's gain sets the level. A silent
  // mix gets scale 0, which avoids dividing by zero.
  double scale = peak > 0 ? gain / peak : 0;
  std::vector<float> out(mix.size());
  for (size_t n = 0; n < mix.size(); ++n)
    out[n] = std::clamp(static_cast<float>(mix[n] * scale), -1.0f, 1.0f);
  return out;
}

}  // namespace fm
