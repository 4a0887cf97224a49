/*
 * Leaves for Frontmarch_C when the player is in the bonus sample but not the design one, otherwise
 * for Frontmarch_B.
 */
#include "levelflow/AB_Test.h"

#include "platform/services/Services.h"

namespace fm {

FM_COMPONENT(AB_Test);

void AB_Test::OnStart() {
  IPublisherServices& services = Services::Current().Publisher();
  if (!services.InSample(kDesignSample) && services.InSample(kBonusSample)) {
    LoadScene("Frontmarch_C");
    return;
  }
  LoadScene("Frontmarch_B");
}

}  // namespace fm
