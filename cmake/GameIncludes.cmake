# What a source file may include. Game code reaches third-party libraries only through
# src/platform. The include paths of most of them are private to fm_platform, so an include
# of one does not compile; this check covers the headers that sit on the compiler's default
# path (/usr/include/sqlite3.h, nlohmann/, epoxy/, GL/, stb/, and SDL2/, bullet/, imgui/
# spelt with their folder). And the folders under src/ include one another in one
# direction only, as cmake/GameFolders.txt orders them.
# Usage: fm_check_game_includes(DIRS src/platform src/army ... TARGETS fm_game ...)
function(fm_check_game_includes)
  cmake_parse_arguments(ARG "" "" "DIRS;TARGETS" ${ARGN})
  set(globs)
  foreach(dir ${ARG_DIRS})
    list(APPEND globs ${dir}/*.h ${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${globs})
  list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
  set(rules ${CMAKE_SOURCE_DIR}/cmake/GameFolders.txt)
  set(stamp ${CMAKE_BINARY_DIR}/game-includes.checked)
  # The list goes in a file, so that a failing check's command line stays short.
  set(list ${CMAKE_BINARY_DIR}/game-includes.files)
  file(GENERATE OUTPUT ${list} CONTENT "${files}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DLIST=${list} -DRULES=${rules}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckGameIncludes.cmake
    DEPENDS ${paths} ${list} ${rules} ${CMAKE_SOURCE_DIR}/cmake/CheckGameIncludes.cmake
    COMMENT "Checking the includes: no third-party headers in game code, folders one way"
    VERBATIM)
  add_custom_target(fm_game_includes DEPENDS ${stamp})
  foreach(target ${ARG_TARGETS})
    add_dependencies(${target} fm_game_includes)
  endforeach()
endfunction()
