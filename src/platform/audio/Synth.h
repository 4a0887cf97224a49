#pragma once
// Sound clips synthesised at load time from small JSON recipes (content/audio/*.json), so the
// repository holds no binary audio.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

enum class SoundSource { White, Pink, Tone };
enum class Waveform { Sine, Square, Saw, Triangle };

// Attack up to full level, decay to Sustain, hold there, release to 0. Seconds.
struct SoundEnvelope {
  float Attack = 0, Decay = 0, Sustain = 1, Hold = 0, Release = 0;
  float Length() const { return Attack + Decay + Hold + Release; }
};

struct SoundLayer {
  SoundSource Source = SoundSource::White;
  Waveform Wave = Waveform::Sine;  // tone only
  float Freq = 440;                // Hz, tone only
  // Hz; the pitch glides exponentially from Freq to here over the layer's sounding time.
  std::optional<float> FreqEnd;
  float Gain = 1;
  float Delay = 0;  // seconds of silence before the layer starts
  // Without one the layer plays at full level to the end of the clip.
  std::optional<SoundEnvelope> Envelope;
  std::optional<float> Lowpass;  // cutoff in Hz, two-pole Butterworth
  // Noise only. Mixed with the layer's position, so two unseeded noise layers still differ.
  uint64_t Seed = 0;
};

struct SoundRecipe {
  float Length = 0;  // seconds
  float Gain = 1;    // the clip's peak level
  std::vector<SoundLayer> Layers;
};

// Throws std::runtime_error naming the file and the offending field, e.g.
// "audio/shot.json: layers[0].type: unknown source 'sqare' (white, pink, tone)".
SoundRecipe ParseSoundRecipe(std::string_view jsonText, const std::string& fileNameForErrors);

// Mono samples, round(Length * sampleRate) of them. The mix is scaled so its peak equals the
// recipe gain, which keeps clips equally loud however much a filter took away. The same recipe
// always gives the same samples.
std::vector<float> Synthesize(const SoundRecipe& recipe, int sampleRate);

}  // namespace fm
