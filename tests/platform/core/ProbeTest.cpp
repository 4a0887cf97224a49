// Probe regions: found by name, marked while any scope of theirs is open.
#include "platform/core/Probe.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

// Defined at namespace scope, so both regions exist before any test runs and can be found by name.
ProbeRegion outerRegion("probe-test-outer");
ProbeRegion innerRegion("probe-test-inner");

TEST(Probe, RegionsAreFoundByName) {
  EXPECT_EQ(ProbeRegion::Find("probe-test-outer"), &outerRegion);
  EXPECT_EQ(ProbeRegion::Find("probe-test-inner"), &innerRegion);
  EXPECT_EQ(ProbeRegion::Find("lookup"), &gLookupProbe);
  // A beginning shared by two names is not a name: only a whole match is found.
  EXPECT_EQ(ProbeRegion::Find("probe-test"), nullptr);
}

TEST(Probe, ARegionIsInsideUntilItsOutermostScopeCloses) {
  EXPECT_FALSE(outerRegion.Inside());
  {
    ProbeScope a(outerRegion);
    EXPECT_TRUE(outerRegion.Inside());
    EXPECT_FALSE(innerRegion.Inside());
    {
      // A second scope on a region already open. Its closing must not end the region while the
      // first is still alive.
      ProbeScope b(outerRegion);
      ProbeScope c(innerRegion);
      EXPECT_TRUE(innerRegion.Inside());
    }
    EXPECT_TRUE(outerRegion.Inside()) << "the outer scope is still open";
    EXPECT_FALSE(innerRegion.Inside());
  }
  EXPECT_FALSE(outerRegion.Inside());
  EXPECT_EQ(outerRegion.Seconds(), 0) << "an untimed region keeps no time";
}

}  // namespace
}  // namespace fm
