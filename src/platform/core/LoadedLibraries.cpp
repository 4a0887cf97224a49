#include "platform/core/LoadedLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace fm {

void KeepLoadedLibrariesMapped() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  // RTLD_NOLOAD opens only what is loaded already; RTLD_NODELETE keeps it past every close.
  // The handles are never closed.
  for (const auto& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace fm

// The sanitizer runtime asks every AddressSanitizer build for its defaults (ASAN_OPTIONS
// still adds to and overrides them). Its tracking of dynamic TLS blocks (those of libraries
// opened at run time) can read a bogus range left by the GL driver's threads and crash the
// leak check at exit ("Tracer caught signal 11", "DTLS ... at 0x3010-..."). Without the
// tracking the check still scans every thread's stack and static TLS, so it can only report
// more, never hide a leak.
extern "C" const char* __asan_default_options() {
  return fm::kAddressSanitizer ? "intercept_tls_get_addr=0" : "";
}
