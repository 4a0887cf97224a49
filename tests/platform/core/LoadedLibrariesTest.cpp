#include "platform/core/LoadedLibraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace fm {
namespace {

// A library nothing in the tests links or loads: only this test opens it.
constexpr const char* kLibrary = "libexpatw.so.1";

bool Loaded(const char* name) {
  void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(LoadedLibraries, ClosedLibraryStaysMappedOnceKept) {
  ASSERT_FALSE(Loaded(kLibrary));
  void* h = dlopen(kLibrary, RTLD_NOW);
  if (!h) GTEST_SKIP() << kLibrary << " is not installed";
  // Without keeping, closing the last handle unmaps it.
  dlclose(h);
  EXPECT_FALSE(Loaded(kLibrary));

  h = dlopen(kLibrary, RTLD_NOW);
  ASSERT_NE(h, nullptr);
  KeepLoadedLibrariesMapped();
  dlclose(h);
  EXPECT_TRUE(Loaded(kLibrary));
}

}  // namespace
}  // namespace fm
