// The SDL_mixer device: clips converted once to 16-bit stereo chunks, played on free channels.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/audio/Audio.h"

namespace fm {

namespace {

constexpr int kChannels = 32;

// Maps 0 to 1 onto the mixer's integer scale, so 0.5 becomes half of MIX_MAX_VOLUME. Levels above
// 1 are clamped: a clip cannot be boosted past its own samples.
int MixerLevel(float v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

class MixerDevice : public AudioDevice {
 public:
  MixerDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw std::runtime_error(std::string("SDL audio: ") + SDL_GetError());
    // No allowed changes: SDL converts our 44.1 kHz stereo to whatever the device wants.
    if (Mix_OpenAudioDevice(AudioClip::kSampleRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
      // The message is copied before SDL shuts down, as later SDL calls may replace it. The
      // subsystem is released by hand because the destructor does not run when the constructor
      // throws.
      std::string err = Mix_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      throw std::runtime_error("SDL_mixer: " + err);
    }
    Mix_AllocateChannels(kChannels);
    name_ = std::string("SDL_mixer (") + SDL_GetCurrentAudioDriver() + ")";
  }

  ~MixerDevice() override {
    // Channels stop first so that none is still reading a chunk when it is freed.
    Mix_HaltChannel(-1);
    for (auto& [key, c] : chunks_) Mix_FreeChunk(c.Chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void Play(const AudioClip& clip, float volume) override {
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) return;  // every channel busy: drop it, as phones do
    // Volume belongs to the channel and outlasts the sound, so it is set on each play; otherwise
    // the previous clip's level would carry over.
    Mix_Volume(channel, MixerLevel(volume));
  }

  void SetListenerVolume(float volume) override { Mix_MasterVolume(MixerLevel(volume)); }
  const char* Name() const override { return name_.c_str(); }

 private:
  // Chunk points into Pcm, so the two must live and die together.
  struct Converted {
    std::shared_ptr<const AudioClipData> Source;  // keeps the key alive
    std::vector<int16_t> Pcm;
    Mix_Chunk* Chunk = nullptr;
  };

  Mix_Chunk* ChunkFor(const AudioClip& clip) {
    const AudioClipData* key = clip.Data().get();
    auto it = chunks_.find(key);
    if (it != chunks_.end()) return it->second.Chunk;
    // Clips at another rate are not resampled; they, like empty clips, give null and the play is
    // skipped.
    if (clip.SampleRate() != AudioClip::kSampleRate || clip.Samples().empty()) return nullptr;
    Converted c;
    c.Source = clip.Data();
    c.Pcm.reserve(clip.Samples().size() * 2);
    for (float s : clip.Samples()) {
      // Scaling by 32767 keeps both ends within 16 bits: 1 becomes 32767 and -1 becomes -32767.
      // The value is pushed twice, for left and right.
      auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
      c.Pcm.push_back(v);
      c.Pcm.push_back(v);
    }
    // The mixer does not copy this buffer. Moving the vector into the map below keeps its heap
    // storage, so the chunk's pointer stays valid.
    c.Chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.Pcm.data()),
                                static_cast<Uint32>(c.Pcm.size() * sizeof(int16_t)));
    if (!c.Chunk) return nullptr;
    auto [pos, ok] = chunks_.emplace(key, std::move(c));
    return pos->second.Chunk;
  }

  // Entries stay until the device is destroyed, since a channel may still be playing them.
  std::map<const AudioClipData*, Converted> chunks_;
  std::string name_;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenMixerDevice() {
  return std::make_unique<MixerDevice>();
}

}  // namespace fm
