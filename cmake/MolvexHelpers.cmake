# molvex_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library whose public headers lie in <dir>/include.
function(molvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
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

# molvex_test(<name> SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
function(molvex_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  molvex_test_data_library()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} molvex_test_data GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # CTest starts the binary once per test. Linked position-dependent, its millions of address
  # relocations (most of them the sanitizer's descriptors of globals) are resolved by the
  # linker instead of by the loader at every start.
  target_link_options(${name} PRIVATE -no-pie)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "MOLVEX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
