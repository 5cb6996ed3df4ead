# The cross builds whose programs the host build's tests run (under Wine, in QEMU) and whose
# compile commands the freestanding gate's tests reuse.
set(ECTOOLS_WINDOWS_DIR "${PROJECT_SOURCE_DIR}/build/windows" CACHE PATH
    "Build folder of the Windows preset, whose programs the Wine tests run")
set(ECTOOLS_UEFI_X64_DIR "${PROJECT_SOURCE_DIR}/build/uefi-x64" CACHE PATH
    "Build folder of the uefi-x64 preset, whose .efi files the QEMU tests run")
set(ECTOOLS_UEFI_IA32_DIR "${PROJECT_SOURCE_DIR}/build/uefi-ia32" CACHE PATH
    "Build folder of the uefi-ia32 preset, whose .efi files the QEMU tests run")

# The compile options of the tests' own sources. The sanitizer build optimises the code under
# test, where its suite spends its time, and leaves the tests' own sources unoptimised, where
# optimising costs most of its build time.
function(ectools_test_code target)
  ectools_code(${target})
  if(ECTOOLS_SANITIZED)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# GoogleTest's headers and the standard ones every test includes, compiled once for all the test
# binaries (each test source would otherwise parse them again).
function(ectools_test_headers)
  if(TARGET test_headers)
    return()
  endif()
  add_library(test_headers OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_headers.cpp)
  ectools_test_code(test_headers)
  target_link_libraries(test_headers PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string>
                            <vector> <memory> <functional> <filesystem> <cstdint>)
endfunction()

# A GoogleTest binary of the host build, its tests registered with ctest under a label, with the
# shared test support (tests/support/). PREFIX (optional) goes before every test name, for the
# same sources built into two binaries.
function(ectools_gtest name)
  cmake_parse_arguments(T "" "LABEL;PREFIX" "SOURCES;LIBS" ${ARGN})
  ectools_test_headers()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  # The sanitizer build runs no long tests: it leaves their binaries out.
  if(ECTOOLS_SANITIZED AND T_LABEL STREQUAL "long")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  ectools_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM test_headers)
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  gtest_discover_tests(${name} TEST_PREFIX "${T_PREFIX}" PROPERTIES LABELS ${T_LABEL}
                       DISCOVERY_TIMEOUT 30)
endfunction()

# A Google Benchmark binary of the host build: run by hand, never by ctest, so it is left out of
# the default build (CI has no use for it) and built with `--target benchmarks` or by its name.
function(ectools_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  ectools_code(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()
