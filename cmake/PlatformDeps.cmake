# Libraries of the engine layer's modules (physics, window, audio, UI drawing): private to
# fm_platform, like SQLite and JSON.
pkg_check_modules(FM_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(FM_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FM_SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(FM_EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FM_IMGUI REQUIRED IMPORTED_TARGET imgui)
target_link_libraries(fm_platform PRIVATE PkgConfig::FM_BULLET PkgConfig::FM_SDL2
  PkgConfig::FM_SDL2_MIXER PkgConfig::FM_EPOXY PkgConfig::FM_IMGUI)
target_compile_definitions(fm_platform PRIVATE
  FM_FONT_FILE="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
