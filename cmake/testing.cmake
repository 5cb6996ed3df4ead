# A GoogleTest binary of the host build, its tests registered with ctest under a label. PREFIX
# (optional) goes before every test name, for the same sources built into two binaries.
function(ectools_gtest name)
  cmake_parse_arguments(T "" "LABEL;PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  ectools_code(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} TEST_PREFIX "${T_PREFIX}" PROPERTIES LABELS ${T_LABEL}
                       DISCOVERY_TIMEOUT 30)
endfunction()
