/*
 * Turns a clip name into shared, immutable samples and reads clip fields from content. Loading
 * builds a path, looks it up in a process-wide cache, and on a miss parses the recipe, synthesises
 * it and stores the result. Clips made from raw samples bypass the cache. One mutex guards the
 * cache, and an empty clip answers queries with empty values.
 */
#include "platform/audio/AudioClip.h"

#include <map>
#include <mutex>

#include "platform/audio/Synth.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"

namespace fm {

namespace {
std::mutex gCacheMutex;
std::map<std::string, std::shared_ptr<const AudioClipData>>& Cache() {
  static std::map<std::string, std::shared_ptr<const AudioClipData>> c;
  return c;
}
const std::vector<float> kNoSamples;
const std::string kNoName;
}  // namespace

AudioClip AudioClip::Load(const Content& content, const std::string& name) {
  std::string relative = "audio/" + name + ".json";
  if (!IsSafeContentName(relative))
    throw ContentError(relative + ": not a valid clip name '" + name + "'");
  // Keyed by the resolved file path rather than the clip name, so equal names that resolve to
  // different files get separate entries.
  std::string key =
      std::filesystem::absolute(content.Resolve(relative)).lexically_normal().string();
  {
    // The lock covers only the lookup. Synthesis runs unlocked so that a slow recipe does not
    // block other threads, at the cost that two threads may synthesise the same clip.
    std::lock_guard lock(gCacheMutex);
    auto it = Cache().find(key);
    if (it != Cache().end()) return AudioClip(it->second);
  }
  std::error_code ec;
  if (!std::filesystem::exists(content.Root() / relative, ec))
    throw ContentError(relative + ": no such sound recipe (for clip '" + name + "')");
  std::string text = content.ReadText(relative);
  auto data = std::make_shared<AudioClipData>();
  data->Name = name;
  data->SampleRate = kSampleRate;
  try {
    data->Samples = Synthesize(ParseSoundRecipe(text, relative), kSampleRate);
  } catch (const std::runtime_error& e) {
    throw ContentError(e.what());  // already names the file and the field
  }
  std::lock_guard lock(gCacheMutex);
  // Another thread may have won the race; keep one copy.
  auto [it, inserted] = Cache().emplace(key, std::move(data));
  // Returns the stored entry, which is the earlier thread's data if emplace found the key taken.
  return AudioClip(it->second);
}

AudioClip AudioClip::Load(const std::string& name) {
  if (Engine* e = Engine::CurrentOrNull()) return Load(e->GetContent(), name);
  // Built on the first call made without an engine, then reused.
  static const Content builtIn(DefaultContentDir());
  return Load(builtIn, name);
}

AudioClip AudioClip::FromSamples(std::string name, std::vector<float> samples, int sampleRate) {
  auto data = std::make_shared<AudioClipData>();
  data->Name = std::move(name);
  data->SampleRate = sampleRate;
  data->Samples = std::move(samples);
  return AudioClip(std::move(data));
}

std::size_t AudioClip::CachedCount() {
  std::lock_guard lock(gCacheMutex);
  return Cache().size();
}

const std::string& AudioClip::Name() const {
  // The shared empty string lets an empty clip return a reference that stays valid.
  return data_ ? data_->Name : kNoName;
}

float AudioClip::Length() const {
  // A rate of 0 would divide by zero below. For example, 22050 samples at 44100 Hz last 0.5 s.
  if (!data_ || data_->SampleRate <= 0) return 0;
  return static_cast<float>(data_->Samples.size()) / static_cast<float>(data_->SampleRate);
}

const std::vector<float>& AudioClip::Samples() const {
  return data_ ? data_->Samples : kNoSamples;
}

AudioClip FieldTraits<AudioClip>::Parse(const Value& v, CompileContext& ctx) {
  if (v.IsNull()) return AudioClip();
  if (!v.IsString()) ctx.Fail(std::string("expected a clip name, got ") + v.KindName());
  try {
    return ctx.content ? AudioClip::Load(*ctx.content, v.AsString())
                       : AudioClip::Load(v.AsString());
  } catch (const ContentError& e) {
    ctx.Fail(std::string("clip '") + v.AsString() + "': " + e.what());
  }
}

Value FieldTraits<AudioClip>::ToValue(const AudioClip& c) {
  return c ? Value(c.Name()) : Value();
}

}  // namespace fm
