#pragma once
// A sound clip: mono samples synthesised once from a recipe in content/audio/.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Schema.h"

namespace fm {

class Content;

struct AudioClipData {
  std::string Name;
  int SampleRate = 0;
  std::vector<float> Samples;  // mono, in [-1, 1]
};

class AudioClip {
 public:
  static constexpr int kSampleRate = 44100;

  AudioClip() = default;
  // "shot" is audio/shot.json, read through the content dir's resolver. Synthesised on first use
  // and shared after that (per recipe file). Throws ContentError naming the file and the problem.
  static AudioClip Load(const Content& content, const std::string& name);
  // From the current engine's content dir (the built-in one without an engine).
  static AudioClip Load(const std::string& name);
  static AudioClip FromSamples(std::string name, std::vector<float> samples, int sampleRate);
  // Clips synthesised so far (the cache), for tests.
  static std::size_t CachedCount();

  explicit operator bool() const { return data_ != nullptr; }
  bool operator==(const AudioClip& o) const { return data_ == o.data_; }
  const std::string& Name() const;
  float Length() const;  // seconds
  int SampleRate() const { return data_ ? data_->SampleRate : 0; }
  const std::vector<float>& Samples() const;
  // Shared data, so devices can keep their converted copy per clip.
  const std::shared_ptr<const AudioClipData>& Data() const { return data_; }

 private:
  explicit AudioClip(std::shared_ptr<const AudioClipData> d) : data_(std::move(d)) {}
  std::shared_ptr<const AudioClipData> data_;
};

// Content sets a clip field by the recipe's name ("shot"), or null for none.
template <>
struct FieldTraits<AudioClip> {
  using Parsed = AudioClip;
  static std::string Name() { return "audio clip name"; }
  static Parsed Parse(const Value& v, CompileContext& ctx);
  static AudioClip Resolve(const Parsed& p, ApplyContext&) { return p; }
  static Value ToValue(const AudioClip& c);
};

}  // namespace fm
