# The developer tools in tools/, run against fixtures (label tools).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# tools/balance's logic against a fake game that prints a planned trace per level and seed.
foreach(case report shards check bad_args)
  add_test(NAME tools_balance_${case}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/balance_test.py ${case})
  set_tests_properties(tools_balance_${case} PROPERTIES TIMEOUT 300 LABELS tools)
endforeach()
