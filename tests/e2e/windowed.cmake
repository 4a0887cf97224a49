# The game in a real window under Xvfb: a scripted drag and --screenshot, checked as a PNG.
# (Python 3 is found by e2e.cmake, which includes this file.)
set(FM_WINDOWED ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/windowed.py
    --game $<TARGET_FILE:frontmarch> --out ${CMAKE_BINARY_DIR}/screenshots)

# A windowed case of windowed.py; it skips (77) without a display. Leak checks stay on, with
# what D-Bus and the GL driver keep to exit suppressed (tools/lsan.supp), unless NO_LEAK_CHECK.
function(fm_windowed_test name case timeout)
  cmake_parse_arguments(W "NO_LEAK_CHECK" "" "" ${ARGN})
  if(W_NO_LEAK_CHECK)
    set(env "ASAN_OPTIONS=detect_leaks=0")
  else()
    set(env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp")
  endif()
  add_test(NAME ${name} COMMAND ${FM_WINDOWED} ${case})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77
    LABELS "e2e;window" ENVIRONMENT "${env}")
endfunction()

fm_windowed_test(windowed_screenshot screenshot 600)
fm_windowed_test(windowed_screenshot_failures screenshot_failures 600)
fm_windowed_test(windowed_record_replay record_window 600)
fm_windowed_test(windowed_keys keys_window 600)
fm_windowed_test(windowed_render_path render_path 600)
fm_windowed_test(windowed_crowd_screenshots crowd_screenshots 600 NO_LEAK_CHECK)
fm_windowed_test(windowed_window_sizes window_sizes 600)
fm_windowed_test(windowed_contrast contrast 900 NO_LEAK_CHECK)
# Headless: no display needed, nothing to skip.
add_test(NAME windowed_headless_screenshot COMMAND ${FM_WINDOWED} headless_screenshot)
set_tests_properties(windowed_headless_screenshot PROPERTIES TIMEOUT 120 LABELS e2e)
