# A program of the set: its AppMain source plus the machine's start-up code (the posix start-up
# also chooses the bench when bench mode is asked for). On UEFI see cmake/efi.cmake.
function(ectools_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(ECTOOLS_MACHINE STREQUAL "uefi")
    add_efi_application(${name} SOURCES ${P_SOURCES} LIBS ${P_LIBS})
    return()
  endif()
  add_executable(${name} ${P_SOURCES})
  ectools_code(${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS} ectools_start)
endfunction()
