# The programs of tools/host, which the build runs on the build machine. A
# native build builds them with the rest; a cross build configures them as a
# project of their own with the build machine's compiler. Sets
# clarimo_lower_table_gen (the program to run) and
# clarimo_lower_table_gen_depends (what a command that runs it depends on).
include_guard(GLOBAL)
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
  set(clarimo_lower_table_gen ${host_tools_dir}/lower_table_gen)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
    BINARY_DIR ${host_tools_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCLARIMO_WERROR=${CLARIMO_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${clarimo_lower_table_gen})
  set(clarimo_lower_table_gen_depends host_tools ${clarimo_lower_table_gen})
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/host ${CMAKE_BINARY_DIR}/host-tools)
  set(clarimo_lower_table_gen $<TARGET_FILE:lower_table_gen>)
  set(clarimo_lower_table_gen_depends lower_table_gen)
endif()
