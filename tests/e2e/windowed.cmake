# The game in a real window under Xvfb: a scripted drag and --screenshot, checked as a PNG.
# (Python 3 is found by e2e.cmake, which includes this file.)
set(FM_WINDOWED ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/windowed.py
    --game $<TARGET_FILE:frontmarch> --out ${CMAKE_BINARY_DIR}/screenshots)
add_test(NAME windowed_screenshot COMMAND ${FM_WINDOWED} screenshot)
# Leak checks stay on; D-Bus and the GL driver keep allocations to exit (tools/lsan.supp).
set_tests_properties(windowed_screenshot PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
add_test(NAME windowed_screenshot_failures COMMAND ${FM_WINDOWED} screenshot_failures)
set_tests_properties(windowed_screenshot_failures PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
add_test(NAME windowed_record_replay COMMAND ${FM_WINDOWED} record_window)
set_tests_properties(windowed_record_replay PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
add_test(NAME windowed_render_path COMMAND ${FM_WINDOWED} render_path)
set_tests_properties(windowed_render_path PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
add_test(NAME windowed_headless_screenshot COMMAND ${FM_WINDOWED} headless_screenshot)
set_tests_properties(windowed_headless_screenshot PROPERTIES TIMEOUT 120 LABELS e2e)
add_test(NAME windowed_crowd_screenshots COMMAND ${FM_WINDOWED} crowd_screenshots)
set_tests_properties(windowed_crowd_screenshots PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
add_test(NAME windowed_window_sizes COMMAND ${FM_WINDOWED} window_sizes)
set_tests_properties(windowed_window_sizes PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
add_test(NAME windowed_contrast COMMAND ${FM_WINDOWED} contrast)
set_tests_properties(windowed_contrast PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
  LABELS "e2e;window" ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
