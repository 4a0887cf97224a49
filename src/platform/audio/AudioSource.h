#pragma once
#include "platform/audio/Audio.h"

namespace fm {

// Plays clips for its object. Sounds are not positional: every play is heard at its volume.
class AudioSource : public Component {
 public:
  AudioClip Clip;  // what Play() plays
  float Volume = 1;
  bool PlayOnStart = false;

  static void Describe(Schema<AudioSource>& s);
  void OnStart() override;
  void Play();
  // Plays a clip over whatever is playing; volumeScale multiplies Volume.
  void PlayOneShot(const AudioClip& clip, float volumeScale = 1);
};

}  // namespace fm
