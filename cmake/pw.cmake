# Helpers shared by every folder's CMakeLists.txt.

# pw_add_library(<target> [DEPS <targets or libraries>...])
# One static library per folder, from every .cpp and .c file of the folder
# that calls it. Headers are included by path from the project root.
function(pw_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  if(NOT sources)
    # A folder of declarations only (headers, no sources): an interface
    # library that gives its dependants the include path.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# pw_add_tests(<target> [LIBS <targets or libraries>...])
# One GoogleTest executable from every .cpp file of the calling folder.
function(pw_add_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} pw_test_home pw_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    PW_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    PW_CORPUS_DIR="${PW_CORPUS_DIR}")
  # One ctest entry per suite, written when the executable is linked.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${target}>" -D "TARGET=${target}"
            -D "WORKDIR=${CMAKE_CURRENT_BINARY_DIR}" -D "OUT=${list_file}" -D TIMEOUT=900
            -P "${PROJECT_SOURCE_DIR}/cmake/pw_list_suites.cmake"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [=[${list_file}]=])\n"
    "  include([=[${list_file}]=])\n"
    "else()\n"
    "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Adds every direct subfolder of <dir> that has a CMakeLists.txt.
function(pw_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${dir}/*")
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# pw_add_fuzzer(<name> SOURCES <files>... LIBS <targets>...)
# A libFuzzer executable fuzz_<name>; seeds and runs come from scripts/fuzz.
function(pw_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# pw_library_soname(<var> <library file> <what>)
# Sets <var> to the name a shared library is loaded by (its SONAME), for a
# library the program opens with dlopen on first use instead of linking it;
# <what> names it in the error when the name cannot be read.
function(pw_library_soname var file what)
  set(soname "")
  if(file AND CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers ERROR_QUIET)
    string(REGEX MATCH "SONAME[ \t]+([^ \t\n]+)" match "${headers}")
    set(soname "${CMAKE_MATCH_1}")
  endif()
  if(NOT soname)
    message(FATAL_ERROR "cannot find the ${what} library's name (${file})")
  endif()
  set(${var} "${soname}" PARENT_SCOPE)
endfunction()

# pw_link_cxx_library_inside(<target>...)
# Links the C++ library into each shipped program or library where the
# build asks for it (PW_CXX_LIBRARY_INSIDE), its names hidden, so that each
# keeps its own copy; no exception crosses between them, as no exception
# crosses an interface function.
function(pw_link_cxx_library_inside)
  if(PW_CXX_LIBRARY_INSIDE)
    foreach(target IN LISTS ARGN)
      target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--exclude-libs,libstdc++.a)
    endforeach()
  endif()
endfunction()
