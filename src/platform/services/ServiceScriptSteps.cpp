// Script step {"rewarded": true|false}: the outcome of later rewarded advertisements.
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/services/Services.h"

namespace fm {

namespace {

// Registers the step as a side effect of initialising this constant, so no other code has to call
// it.
const bool kRegistered = [] {
  ScriptRunner::RegisterSwitchStep("rewarded", [](ScriptRunner& runner, bool ok) {
    Services* s = Services::Of(runner.GetEngine());
    // The cast gives null for another publisher implementation, so that case and an engine without
    // services end in the same error.
    auto* p = s ? dynamic_cast<PublisherStandIn*>(&s->Publisher()) : nullptr;
    if (!p) throw ContentError("rewarded: the publisher services stand-in is not installed");
    p->SetRewardedOutcome(ok);
    return 0;
  });
  return true;
}();

}  // namespace

}  // namespace fm
