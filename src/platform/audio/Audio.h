#pragma once
// Playing clips: a device per engine (SDL_mixer in a window, silent headless) and a global
// listener volume. Every play is traced as `sound` {clip}, with or without a device.
#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/core/EngineSystem.h"

namespace fm {

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // volume: the clip's own level (before the listener volume), 1 = as synthesised.
  virtual void Play(const AudioClip& clip, float volume) = 0;
  virtual void SetListenerVolume(float volume) = 0;
  virtual const char* Name() const = 0;
};

// Plays nothing; headless runs and tests.
class NullAudioDevice : public AudioDevice {
 public:
  void Play(const AudioClip&, float) override {}
  void SetListenerVolume(float) override {}
  const char* Name() const override { return "null"; }
};

// SDL_mixer on the default output. Throws std::runtime_error when no device opens.
std::unique_ptr<AudioDevice> OpenMixerDevice();

class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(std::unique_ptr<AudioDevice> device = nullptr);
  ~AudioSystem() override;
  AudioDevice& Device() { return *device_; }

 private:
  std::unique_ptr<AudioDevice> device_;
};

class Audio {
 public:
  // Traces the play and hands it to the current engine's device, if any.
  static void PlayOneShot(const AudioClip& clip, float volume = 1);
  // 0 (mute) to 1; process-wide like a phone's one listener. Applies to sounds playing.
  static void SetListenerVolume(float volume);
  static float ListenerVolume();
};

}  // namespace fm
