#include "platform/services/Services.h"

#include <sstream>

#include "platform/anim/AnimationSystem.h"
#include "platform/input/Touch.h"
#include "platform/render/Renderer.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/services/SocialSdkStandIn.h"
#include "platform/store/SqliteKv.h"
#include "platform/ui/UiSystem.h"

namespace fm {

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
  social_->Frame(e);
  publisher_->Frame(e);
}

void Services::EndFrame(Engine& e) {
  shake_.Update(e.Delta());
  // On the rendered camera only; its Transform stays where the game put it.
  if (Renderer* r = e.GetSystem<Renderer>()) {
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
  if (!value.empty() && value.back() == ',') out.push_back("");
  return out;
}
}  // namespace

std::string CheckSamplesOption(const std::string& value) {
  if (value.empty()) return "expected design, bonus, design,bonus or none";
  const auto& known = PublisherStandIn::KnownSamples();
  for (const auto& n : SplitSamples(value))
    if (std::find(known.begin(), known.end(), n) == known.end())
      return "unknown sample '" + n + "' (known: design, bonus; or none)";
  return {};
}

void InstallUiAndServices(Engine& engine, const ServicesOptions& o) {
  if (!AnimationSystem::Of(engine)) engine.AddSystem<AnimationSystem>();
  UiSystem* ui = UiSystem::Of(engine);
  if (!ui) ui = &engine.AddSystem<UiSystem>(engine);

  PublisherOptions po;
  po.DataDir = o.DataDir;
  po.Seed = o.Seed;
  po.Scripted = o.Scripted;
  if (!o.Samples.empty()) po.Samples = SplitSamples(o.Samples);
  if (!o.DataDir.empty()) {
    // The game's keys live in the "settings" table of the same file.
    static constexpr std::string_view kTables[] = {PublisherStandIn::kTable};
    po.Store = std::move(store::OpenSqliteTables(o.DataDir / "settings.db", kTables)[0]);
  }
  auto publisher = std::make_unique<PublisherStandIn>(engine, ui, std::move(po));
  auto social = std::make_unique<SocialSdkStandIn>(engine);
  ISocialSdk* socialPtr = social.get();
  engine.AddSystem<Services>(engine, std::move(publisher), std::move(social),
                             std::make_unique<HapticsStandIn>(engine), o.Seed);

  if (auto* input = engine.GetSystem<InputSystem>()) {
    input->AddPointerListener([ui](const PointerEvent& e) {
      if (e.Phase == PointerPhase::Press)
        ui->PointerDown(e.Position);
      else if (e.Phase == PointerPhase::Move)
        ui->PointerMove(e.Position);
      else
        ui->PointerUp(e.Position);
    });
    // A press on a button is the button's, not a steering finger.
    input->SetPressClaim([ui](Vec2 p) { return ui->HitButton(p) != nullptr; });
    input->AddVisibilityListener(
        [socialPtr](bool shown) { socialPtr->WindowVisibilityChanged(shown); });
  }
}

}  // namespace fm
