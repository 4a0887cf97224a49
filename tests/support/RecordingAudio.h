#pragma once
// An audio device for tests: records every play with its volume and the listener volume it
// was last given.
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

namespace fm::test {

class RecordingDevice : public AudioDevice {
 public:
  struct Played {
    std::string Clip;
    float Volume;
  };
  explicit RecordingDevice(std::vector<Played>& plays, float& listener)
      : plays_(plays), listener_(listener) {}
  void Play(const AudioClip& clip, float volume) override {
    plays_.push_back({clip.Name(), volume});
  }
  void SetListenerVolume(float v) override { listener_ = v; }
  const char* Name() const override { return "recording"; }

 private:
  std::vector<Played>& plays_;
  float& listener_;
};

}  // namespace fm::test
