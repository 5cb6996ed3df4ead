# Warnings for the project's own code, and the restrictions the freestanding code keeps on every
# machine so that what builds on Linux also builds for UEFI.
set(ECTOOLS_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

include(${CMAKE_CURRENT_LIST_DIR}/freestanding_gate.cmake)

function(ectools_code target)
  target_compile_options(${target} PRIVATE ${ECTOOLS_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Code that also runs inside UEFI: no exceptions, no RTTI, and only the headers platform/platform.h
# allows (the freestanding gate, first on its include path).
function(ectools_freestanding_code target)
  ectools_code(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  target_include_directories(${target} BEFORE PRIVATE ${ECTOOLS_FREESTANDING_GATE})
endfunction()
