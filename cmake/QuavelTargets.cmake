# quavel_add_library(<target> <dir> [EXCLUDE <subdir>...] [DEPS <target>...])
#
# Builds one library target from every .c/.cpp file below src/<dir> (files
# added later are picked up on the next build), except the subfolders that
# are targets of their own.
function(quavel_add_library target dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/src/${dir}/${ex}/")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# quavel_sanitized_copy(<target> <of>)
#
# <target>, made from the same sources as the library <of>, is compiled with
# quavel_sanitize_flags in unity batches (quavel_unity_batches), and takes the
# code moc wrote for <of> instead of running moc over the same headers again,
# a large part of the copy's cost.
function(quavel_sanitized_copy target of)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/.*\\.(c|cpp)$")
  target_compile_options(${target} PRIVATE ${quavel_sanitize_flags})
  quavel_unity_batches(${target} ${sources})
  get_target_property(dir ${of} BINARY_DIR)
  set(mocs ${dir}/${of}_autogen/mocs_compilation.cpp)
  set_source_files_properties(${mocs} PROPERTIES GENERATED ON)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_sources(${target} PRIVATE ${mocs})
  add_dependencies(${target} ${of}_autogen)
  # moc reads headers of the source tree alone: <of>'s moc step need not wait
  # for the libraries <of> links, nor the copy for them to be built plain.
  set_target_properties(${of} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
endfunction()

# quavel_unity_batches(<target> <source>...)
#
# Compiles the sources of <target> a dozen to a file: most of a file's time
# under the sanitizers goes to the Qt headers, read once a batch so. Two
# files declaring the same file-local name go to different batches, as
# cmake/UnityBatches.py sorts them when the build is configured (a name that
# clashes after a file was edited needs the build configured again). Only
# <target>'s own compile lines change: the sources' UNITY_GROUP is read by
# targets built in unity batches alone.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(quavel_unity_batches target)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/UnityBatches.py 12 ${ARGN}
    OUTPUT_VARIABLE batches COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" batches "${batches}")
  foreach(line IN LISTS batches)
    if(line MATCHES "^([0-9]+) (.+)$")
      set_property(SOURCE ${CMAKE_MATCH_2} PROPERTY UNITY_GROUP batch${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
