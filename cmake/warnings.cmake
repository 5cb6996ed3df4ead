# Warnings for the project's own code, and the restrictions the freestanding code keeps on every
# machine so that what builds on Linux also builds for UEFI.
set(ECTOOLS_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

function(ectools_code target)
  target_compile_options(${target} PRIVATE ${ECTOOLS_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

function(ectools_freestanding_code target)
  ectools_code(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
