// Script step {"rewarded": true|false}: the outcome of later rewarded advertisements.
#include "platform/script/ScriptRunner.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/services/Services.h"

namespace fm {

namespace {

const bool kRegistered = [] {
  ScriptRunner::StepKind rewarded;
  rewarded.check = [](const Value& step, const std::string& where) {
    for (const auto& [k, v] : step.AsObject())
      if (k != "rewarded") throw ContentError(where + ": unexpected key \"" + k + "\"");
    if (!step.Find("rewarded")->IsBool())
      throw ContentError(where + ": \"rewarded\" takes true or false");
  };
  rewarded.run = [](ScriptRunner& runner, const Value& step) {
    Services* s = Services::Of(runner.GetEngine());
    auto* p = s ? dynamic_cast<PublisherStandIn*>(&s->Publisher()) : nullptr;
    if (!p) throw ContentError("rewarded: the publisher services stand-in is not installed");
    p->SetRewardedOutcome(step.Find("rewarded")->AsBool());
    return 0;
  };
  ScriptRunner::RegisterStep("rewarded", std::move(rewarded));
  return true;
}();

}  // namespace

}  // namespace fm
