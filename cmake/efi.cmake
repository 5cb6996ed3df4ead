# The UEFI programs: every source builds freestanding, and add_efi_application links a PE image
# of subsystem 10 (EFI application) with base relocations, named <name>.efi, from the program's
# sources, its libraries and the UEFI start-up object (platform/uefi/).
add_compile_options(
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -mno-red-zone -mno-stack-arg-probe -fno-stack-protector)

# libgcc, at the very end of every link line: 64-bit division on IA-32.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lgcc")

# IA-32 symbols carry the leading underscore of the Windows C convention.
if(ECTOOLS_UEFI_ARCH STREQUAL "ia32")
  set(ECTOOLS_EFI_ENTRY _efi_main)
else()
  set(ECTOOLS_EFI_ENTRY efi_main)
endif()

# IMAGE_BASE links the image at another preferred address, to make the firmware relocate it.
function(add_efi_application name)
  cmake_parse_arguments(E "" "IMAGE_BASE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${E_SOURCES})
  ectools_freestanding_code(${name})
  set_target_properties(${name} PROPERTIES SUFFIX ".efi")
  # --fatal-warnings: a missing entry symbol is only a warning to ld, which then starts the image
  # at the first byte of .text.
  target_link_options(${name} PRIVATE
    -nostdlib -Wl,--fatal-warnings -Wl,--subsystem,10 -Wl,-e,${ECTOOLS_EFI_ENTRY}
    -Wl,--dynamicbase -Wl,--no-insert-timestamp)
  if(E_IMAGE_BASE)
    target_link_options(${name} PRIVATE -Wl,--image-base,${E_IMAGE_BASE})
  endif()
  target_link_libraries(${name} PRIVATE ${E_LIBS} uefi_start)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:${name}> -DARCH=${ECTOOLS_UEFI_ARCH}
            -P ${PROJECT_SOURCE_DIR}/platform/uefi/check_image.cmake
    VERBATIM)
endfunction()
