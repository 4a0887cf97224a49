# Scripted end-to-end runs of the real frontmarch binary.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(FM_E2E ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py
    --game $<TARGET_FILE:frontmarch> --source ${CMAKE_SOURCE_DIR})
foreach(case core_demo same_seed bad_content damaged_store until_timeout command_line test_track frontmarch_b
             level1_victory level1_fail_restart battle_b boss_level4 boss_level8 every_level
             shop_grenade hud_mends press_actions record_actions crowd autopilot_level1 players_level2 record_replay record_autopilot record_players record_conflicts bad_values script_files output_paths write_failures stored_values store_once)
  add_test(NAME e2e_${case} COMMAND ${FM_E2E} ${case})
  set_tests_properties(e2e_${case} PROPERTIES TIMEOUT 300 LABELS e2e)
endforeach()
# A few kills around level ends (tools/level_end_kills.py; its full run is 200 kills).
add_test(NAME e2e_level_end_kills COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/level_end_kills.py
         --game $<TARGET_FILE:frontmarch> --kills 12 --seed 1)
set_tests_properties(e2e_level_end_kills PROPERTIES TIMEOUT 300 LABELS e2e)
add_test(NAME e2e_ui_demo COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/ui_demo_check.py
         --game $<TARGET_FILE:frontmarch> --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e_ui_demo PROPERTIES TIMEOUT 300 LABELS e2e)
include(${CMAKE_CURRENT_LIST_DIR}/windowed.cmake)
# The level files are what the level table writes.
add_test(NAME levels_table COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/levels/make_levels.py --check)
