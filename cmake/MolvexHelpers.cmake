# molvex_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library whose public headers lie in <dir>/include.
function(molvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# molvex_precompile(<target> [header...]): the standard headers that most sources of a large
# target include, and the given ones, parsed once for the target rather than once per source.
function(molvex_precompile target)
  target_precompile_headers(${target} PRIVATE <algorithm> <array> <cmath> <cstdio> <cstring>
                            <functional> <map> <memory> <set> <string> <unordered_map>
                            <unordered_set> <vector> ${ARGN})
endfunction()

# The tests' data folder as known when the build was configured (tests/common/TestData.h),
# so that a test binary run by hand from any folder finds its data. Kept in a library of its
# own: a compile definition would rebuild every test source when the tree moves.
function(molvex_test_data_library)
  if(TARGET molvex_test_data)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tests/TestDataFolder.cpp
       CONTENT "const char* MolvexTestDataFolder() { return \"${CMAKE_SOURCE_DIR}/tests/data\"; }\n")
  add_library(molvex_test_data STATIC ${CMAKE_BINARY_DIR}/tests/TestDataFolder.cpp)
endfunction()

# molvex_test(<name> SOURCES ... LIBS ... [PRECOMPILE header...]): one GoogleTest binary
# registered with CTest. The test sources are compiled without optimisation in every build: the
# libraries under test are built as the build type says, and a test source costs half as much
# again to compile optimised. The headers nearly every test source includes (and those
# PRECOMPILE adds) are parsed once per binary.
function(molvex_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRECOMPILE" ${ARGN})
  molvex_test_data_library()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} molvex_test_data GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -O0)
  # In a sanitized build the engine's code keeps both sanitizers; the test sources themselves
  # are checked by AddressSanitizer alone, since instrumenting the assertion macros' expansions
  # for undefined behaviour doubles what a test source costs to compile.
  if(MOLVEX_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  molvex_precompile(${name} <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream> <random>
                    <sstream> ${ARG_PRECOMPILE})
  # CTest starts the binary once per test. Linked position-dependent, its millions of address
  # relocations (most of them the sanitizer's descriptors of globals) are resolved by the
  # linker instead of by the loader at every start.
  target_link_options(${name} PRIVATE -no-pie)
  set(data_env "MOLVEX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
  if(MOLVEX_TESTS_PER_SHARD GREATER 0)
    molvex_test_shards(${name} "${data_env}" ${ARG_SOURCES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${data_env}")
  endif()
endfunction()

# molvex_test_shards(<name> <environment> <sources>...): the binary's tests split by GoogleTest's
# own sharding into one CTest test per MOLVEX_TESTS_PER_SHARD tests (counted in the sources), so
# that a run pays the process start (the sanitizer's set-up, loading Open CASCADE) once per shard
# rather than once per test. Every test still runs; a failing shard prints the names of its
# failing tests.
function(molvex_test_shards name environment)
  set(count 0)
  foreach(src ${ARGN})
    file(STRINGS ${src} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH lines n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + ${MOLVEX_TESTS_PER_SHARD} - 1) / ${MOLVEX_TESTS_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(k RANGE ${last})
    add_test(NAME ${name}_shard_${k} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}_shard_${k} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${k}"
      LABELS shard TIMEOUT 3600)
  endforeach()
endfunction()
