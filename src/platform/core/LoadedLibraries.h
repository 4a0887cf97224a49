#pragma once
// Shared libraries and leak reports.

namespace fm {

// Every shared library loaded so far stays mapped until the process exits, even when its
// user closes it. A leak report made at exit can then name the library an allocation came
// from (a GL driver is closed with its display), which is what a suppression matches.
void KeepLoadedLibrariesMapped();

// Builds with AddressSanitizer, whose leak check runs at exit (gcc and clang spell it apart).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace fm
