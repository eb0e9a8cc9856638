# What the Windows cross build takes from the build machine in place of the
# Linux packages: nlohmann's headers (header-only) and googletest built from
# its sources. There is no ICU: the text layer lowers with the generated table.
include_guard(GLOBAL)

# Programs start at wmain, so that their arguments arrive as UTF-16.
add_compile_options(-municode)
add_link_options(-municode)

# The Linux headers must never stand before mingw's own, so nlohmann's folder
# is searched after every other.
find_path(CLARIMO_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(nlohmann_json INTERFACE)
target_compile_options(nlohmann_json INTERFACE "SHELL:-idirafter ${CLARIMO_NLOHMANN_INCLUDE}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(CLARIMO_TESTS)
  find_path(CLARIMO_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${CLARIMO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
    EXCLUDE_FROM_ALL SYSTEM)
  # googletest's own main is a main; the tests bring a wmain.
  add_library(clarimo_gtest_wmain STATIC ${PROJECT_SOURCE_DIR}/tests/win32/test_main.cpp)
  target_link_libraries(clarimo_gtest_wmain PUBLIC gtest)
  set(clarimo_gtest_main clarimo_gtest_wmain)
endif()
