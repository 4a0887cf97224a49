# cmake -DROOT=dir -DFILES=a;b -DSTAMP=file -P CheckGameIncludes.cmake
# Fails, naming file and include, when a game file includes a third-party header that the
# compiler's default include path would find.
set(bad)
foreach(f ${FILES})
  file(STRINGS ${ROOT}/${f} hits
       REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](sqlite3|nlohmann/|epoxy/|GL/|stb|SDL2/|bullet/|imgui/)")
  foreach(h ${hits})
    string(STRIP "${h}" h)
    list(APPEND bad "${f}: ${h}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Game code includes third-party headers (only src/platform may):\n  ${text}")
endif()
file(TOUCH ${STAMP})
