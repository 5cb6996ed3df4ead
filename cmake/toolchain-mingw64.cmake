# Cross build of the Windows x64 programs with mingw-w64. The -posix compilers carry the posix
# thread model (std::thread, std::mutex); -static keeps the runtime (libstdc++, libgcc,
# libwinpthread) inside the executable so that it needs no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ECTOOLS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ECTOOLS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ECTOOLS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ECTOOLS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ECTOOLS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests of this build (add_test) run their programs through Wine.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()

set(ECTOOLS_MACHINE "win32" CACHE STRING "posix, win32 or uefi" FORCE)
