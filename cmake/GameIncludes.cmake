# Game code reaches third-party libraries only through src/platform. The include paths of
# most of them are private to fm_platform, so an include of one does not compile; this
# check covers the headers that sit on the compiler's default path (/usr/include/sqlite3.h,
# nlohmann/, epoxy/, GL/, stb/, and SDL2/, bullet/, imgui/ spelt with their folder).
# Usage: fm_check_game_includes(DIRS src/army ... TARGETS fm_game ...)
function(fm_check_game_includes)
  cmake_parse_arguments(ARG "" "" "DIRS;TARGETS" ${ARGN})
  set(globs)
  foreach(dir ${ARG_DIRS})
    list(APPEND globs ${dir}/*.h ${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${globs})
  list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
  set(stamp ${CMAKE_BINARY_DIR}/game-includes.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DFILES=${files}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckGameIncludes.cmake
    DEPENDS ${paths} ${CMAKE_SOURCE_DIR}/cmake/CheckGameIncludes.cmake
    COMMENT "Checking that game code includes no third-party headers" VERBATIM)
  add_custom_target(fm_game_includes DEPENDS ${stamp})
  foreach(target ${ARG_TARGETS})
    add_dependencies(${target} fm_game_includes)
  endforeach()
endfunction()
