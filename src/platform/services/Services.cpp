#include "platform/services/Services.h"

#include <algorithm>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/render/Renderer.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/services/SocialSdkStandIn.h"

namespace fm {

Services* Services::Of(Engine& engine) {
  return engine.GetSystem<Services>();
}

Services& Services::Current() {
  Services* s = Of(Engine::Current());
  if (!s) throw std::logic_error("no services installed in this engine");
  return *s;
}

Services::Services(Engine& engine, std::unique_ptr<IPublisherServices> publisher,
                   std::unique_ptr<ISocialSdk> social, std::unique_ptr<IHaptics> haptics,
                   uint64_t seed)
    : publisher_(std::move(publisher)),
      social_(std::move(social)),
      haptics_(std::move(haptics)),
      shake_(engine, seed ^ 0xC0FFEE5EEDull) {}

void Services::BeginFrame(Engine& e) {
  // The social SDK goes first, so its init-complete callback runs before advertisement callbacks
  // due in the same frame.
  social_->Frame(e);
  publisher_->Frame(e);
}

void Services::EndFrame(Engine& e) {
  shake_.Update(e.Delta());
  // On the rendered camera only; its Transform stays where the game put it.
  if (Renderer* r = e.GetSystem<Renderer>()) {
    // Sent every frame, zero included, so the view returns to rest once the last shake has ended.
    ShakeOffset o = shake_.CurrentOffset();
    r->SetViewOffset(o.Position, o.Rotation);
  }
}

namespace {
std::vector<std::string> SplitSamples(const std::string& value) {
  std::vector<std::string> out;
  if (value == "none") return out;
  std::stringstream s(value);
  std::string part;
  while (std::getline(s, part, ',')) out.push_back(part);
  // getline yields nothing after a final comma. Adding the empty part turns "a," into "a" and "",
  // so CheckSamplesOption can report it instead of accepting the value as "a".
  if (!value.empty() && value.back() == ',') out.push_back("");
  return out;
}

std::unique_ptr<IPublisherServices> MakePublisher(Engine& engine, UiSystem* ui,
                                                  const ServicesOptions& o) {
  PublisherOptions po;
  po.DataDir = o.DataDir;
  po.Seed = o.Seed;
  po.Scripted = o.Scripted;
  po.SampleNames = o.SampleNames;
  // Left unset for an empty value, which makes the publisher draw or keep samples; "none" sets an
  // empty list, which puts the player in no sample.
  if (!o.Samples.empty()) po.Samples = SplitSamples(o.Samples);
  po.Store = o.Store;
  po.DebugUi = o.DebugUi;
  return std::make_unique<PublisherStandIn>(engine, ui, std::move(po));
}
}  // namespace

std::string CheckSamplesOption(const std::string& value, const std::vector<std::string>& names) {
  std::string known;
  // Names a and b give "a, b, or none".
  for (const auto& n : names) known += n + ", ";
  known += "or none";
  if (value.empty()) return "expected a comma-separated list of " + known;
  for (const auto& n : SplitSamples(value))
    if (std::find(names.begin(), names.end(), n) == names.end())
      return "unknown sample '" + n + "' (known: " + known + ")";
  return {};
}

Services::Services(Engine& engine, UiSystem* ui, const ServicesOptions& o)
    : Services(engine, MakePublisher(engine, ui, o), std::make_unique<SocialSdkStandIn>(engine),
               std::make_unique<HapticsStandIn>(engine), o.Seed) {}

void Services::ConnectInput(InputSystem& input) {
  // The listener captures this, so the services must live as long as the input system may call it.
  input.AddVisibilityListener([this](bool shown) { social_->WindowVisibilityChanged(shown); });
}

}  // namespace fm
