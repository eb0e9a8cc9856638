# cmake -DSOURCE_DIR=... -P ClarimoCheckLayers.cmake: fails when a file
# includes a header of a layer it does not stand on. Every target sees the
# whole of src/, so the include path alone would let a platform test include
# the core, or a library include a test helper; this check holds each file
# to its own layer and those below it:
#   platform                         the platform layer
#   core      on platform            portable code
#   app       on core and platform   dispatch, configuration, page table
#   shell     on core and platform   the desktop host
#   program   on every layer         the programs
# The tests of a layer (*_test.cpp, and fuzz/ and tests/win32/ for the core
# and the platform) may also include the test helpers of src/testing/<layer>
# for their layer and those below; the helpers themselves follow the same
# rule; no library source includes a helper. Headers are checked as sources
# are, so an allowed header cannot bring a forbidden one in.
cmake_minimum_required(VERSION 3.25)

set(below_platform platform)
set(below_core platform core)
set(below_app platform core app)
set(below_shell platform core shell)
set(below_program platform core app shell program)
set(known_layers platform core app shell program)

# The layers a file stands on, and whether it is test code.
function(layer_of file out_layer out_is_test)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  set(is_test FALSE)
  if(rel MATCHES "^src/testing/([a-z]+)/")
    set(layer ${CMAKE_MATCH_1})
    set(is_test TRUE)
  elseif(rel MATCHES "^src/([a-z]+)/")
    set(layer ${CMAKE_MATCH_1})
    if(rel MATCHES "_test\\.cpp$")
      set(is_test TRUE)
    endif()
  elseif(rel MATCHES "^fuzz/")
    set(layer core)
    set(is_test TRUE)
  elseif(rel MATCHES "^tests/win32/")
    set(layer platform)
    set(is_test TRUE)
  elseif(rel MATCHES "^tools/")
    set(layer app)
  else()
    set(layer "")
  endif()
  set(${out_layer} ${layer} PARENT_SCOPE)
  set(${out_is_test} ${is_test} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp ${SOURCE_DIR}/fuzz/*.cpp
     ${SOURCE_DIR}/fuzz/*.hpp ${SOURCE_DIR}/tests/win32/*.cpp ${SOURCE_DIR}/tests/win32/*.hpp
     ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.hpp)
set(faults "")
foreach(file IN LISTS files)
  layer_of(${file} layer is_test)
  if(NOT layer IN_LIST known_layers)
    continue()
  endif()
  set(allowed ${below_${layer}})
  if(is_test)
    foreach(lower IN LISTS below_${layer})
      list(APPEND allowed testing/${lower})
    endforeach()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(header MATCHES "^testing/([a-z_]+)/")
      set(wanted testing/${CMAKE_MATCH_1})
    elseif(header MATCHES "^([a-z_]+)/")
      set(wanted ${CMAKE_MATCH_1})
      if(NOT wanted IN_LIST known_layers)
        continue()
      endif()
    endif()
    if(NOT wanted IN_LIST allowed)
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
      string(APPEND faults "  ${rel} includes \"${header}\"\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes of a layer the file does not stand on (see cmake/ClarimoCheckLayers.cmake):\n${faults}")
endif()
