/*
 * Sends one-shot plays and a process-wide listener volume to the audio device of the current
 * engine. The volume is kept outside any engine, so it can be set before one exists, and each
 * AudioSystem applies it to its device when constructed.
 */
#include "platform/audio/Audio.h"

#include <atomic>
#include <cmath>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

namespace {
std::atomic<float> gListenerVolume{1.0f};
}

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device)
    : device_(device ? std::move(device) : std::make_unique<NullAudioDevice>()) {
  device_->SetListenerVolume(gListenerVolume.load());
}

AudioSystem::~AudioSystem() = default;

void Audio::PlayOneShot(const AudioClip& clip, float volume) {
  Engine* engine = Engine::CurrentOrNull();
  if (!clip) {
    Log::Warning("PlayOneShot without a clip");
    return;
  }
  if (!engine) return;
  // Emitted before the device lookup, so the trace does not depend on an AudioSystem being there.
  engine->Emit("sound", {{"clip", clip.Name()}});
  if (auto* sys = engine->GetSystem<AudioSystem>())
    sys->Device().Play(clip, std::max(0.0f, volume));
}

void Audio::SetListenerVolume(float volume) {
  // Tested before the clamp because std::clamp hands NaN back unchanged.
  if (!std::isfinite(volume)) {
    Log::Error("listener volume must be a number in [0, 1], got ", volume);
    return;
  }
  volume = std::clamp(volume, 0.0f, 1.0f);
  gListenerVolume = volume;
  if (Engine* e = Engine::CurrentOrNull())
    if (auto* sys = e->GetSystem<AudioSystem>()) sys->Device().SetListenerVolume(volume);
}

float Audio::ListenerVolume() {
  return gListenerVolume.load();
}

}  // namespace fm
