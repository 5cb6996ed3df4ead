# UEFI IA-32: mingw-w64 g++ building freestanding PE32 images. The compile and link flags of the
# UEFI programs are in cmake/efi.cmake.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
# There is no hosted runtime to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(ECTOOLS_MACHINE uefi CACHE STRING "posix, win32 or uefi" FORCE)
set(ECTOOLS_UEFI_ARCH ia32 CACHE STRING "UEFI processor architecture: x64 or ia32" FORCE)
