# The developer tools in tools/, run against fixtures (label tools).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The balance tool runs on Debian's own Python, where its plotting package is installed.
find_program(FM_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT FM_SYSTEM_PYTHON)
  set(FM_SYSTEM_PYTHON ${Python3_EXECUTABLE})
endif()
# tools/balance's logic against a fake game that prints a planned trace per level and seed.
foreach(case report shards check intervals hashes eta plot bad_args fps outputs bad_files csv_text keep_results
             players bands novice summary campaign)
  add_test(NAME tools_balance_${case}
           COMMAND ${FM_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/balance_test.py ${case})
  set_tests_properties(tools_balance_${case} PROPERTIES TIMEOUT 300 LABELS tools)
endforeach()
# The include rules: the build's check and tools/includes.py on small trees with bad includes.
add_test(NAME tools_includes
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/includes_test.py
                 ${CMAKE_COMMAND})
set_tests_properties(tools_includes PROPERTIES TIMEOUT 120 LABELS tools)
# tools/balance driving the real game: two runs of level 1, its content found in the binary.
add_test(NAME tools_balance_real_game
         COMMAND ${FM_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/balance_test.py real_game
                 $<TARGET_FILE:frontmarch>)
set_tests_properties(tools_balance_real_game PROPERTIES TIMEOUT 300 LABELS tools)
# tools/balance's duel mode against a fake game that decides each duel by a planted worth.
foreach(case fit counts levels refused)
  add_test(NAME tools_worth_${case}
           COMMAND ${FM_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/worth_test.py ${case})
  set_tests_properties(tools_worth_${case} PROPERTIES TIMEOUT 300 LABELS tools)
endforeach()
# The duel mode driving the real game: one kind's duels, once each.
add_test(NAME tools_worth_real_game
         COMMAND ${FM_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/worth_test.py real_game
                 $<TARGET_FILE:frontmarch>)
set_tests_properties(tools_worth_real_game PROPERTIES TIMEOUT 600 LABELS tools)
