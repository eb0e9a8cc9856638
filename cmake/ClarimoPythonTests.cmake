# clarimo_add_python_test(NAME SCRIPT): registers a python3 test script (a
# path relative to the calling CMakeLists.txt, or absolute) with ctest. The
# script finds the built programs in CLARIMO_PROGRAM, CLARIMO_TEST_HOST and
# CLARIMO_INVOKE and the WebDriver harness (clarimo_wd) on PYTHONPATH. Tests
# that need a display start their own Xvfb, so they run in parallel.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(clarimo_add_python_test NAME SCRIPT)
  if(NOT IS_ABSOLUTE "${SCRIPT}")
    set(SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/${SCRIPT}")
  endif()
  add_test(NAME ${NAME} COMMAND ${Python3_EXECUTABLE} ${SCRIPT})
  set_tests_properties(${NAME} PROPERTIES
    TIMEOUT 300
    LABELS python
    ENVIRONMENT "CLARIMO_PROGRAM=$<TARGET_FILE:clarimo>;CLARIMO_TEST_HOST=$<TARGET_FILE:clarimo-test-host>;CLARIMO_INVOKE=$<TARGET_FILE:clarimo-invoke>;CLARIMO_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/webdriver")
endfunction()
