/*
 * Exposes clip playback as a component: its fields and Play are registered by name, and plays,
 * including the optional one at start, go through Audio::PlayOneShot.
 */
#include "platform/audio/AudioSource.h"

namespace fm {

FM_COMPONENT(AudioSource);

void AudioSource::Describe(Schema<AudioSource>& s) {
  s.Field("Clip", &AudioSource::Clip)
      .Field("Volume", &AudioSource::Volume)
      .Field("PlayOnStart", &AudioSource::PlayOnStart)
      .Method("Play", &AudioSource::Play);
}

void AudioSource::OnStart() {
  if (PlayOnStart) Play();
}

void AudioSource::Play() {
  PlayOneShot(Clip);
}

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
  // Volume 0.5 with volumeScale 0.5 plays at 0.25.
  Audio::PlayOneShot(clip, Volume * volumeScale);
}

}  // namespace fm
