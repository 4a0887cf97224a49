/*
 * Keeps the registry of probe regions, which their constructors fill.
 */
#include "platform/core/Probe.h"

namespace fm {

namespace {
// Built on first use, so regions in other source files can register during static initialisation.
std::vector<ProbeRegion*>& Regions() {
  static std::vector<ProbeRegion*> regions;
  return regions;
}
}  // namespace

ProbeRegion gLookupProbe("lookup");

ProbeRegion::ProbeRegion(const char* name, bool timed) : name_(name), timed_(timed) {
  Regions().push_back(this);
}

ProbeRegion* ProbeRegion::Find(std::string_view name) {
  for (ProbeRegion* r : Regions())
    if (name == r->name_) return r;
  return nullptr;
}

const std::vector<ProbeRegion*>& ProbeRegion::All() {
  return Regions();
}

}  // namespace fm
