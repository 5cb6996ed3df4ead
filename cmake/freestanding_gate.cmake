# The freestanding gate: a folder of headers, first on the include path of the freestanding code
# (ecaccess/, flashtool/, eflash2/, the platform interfaces), that stops the build with an #error
# when that code includes a header it may not use. That code also builds for UEFI, where there is
# no C or C++ runtime but the one we write, and the gate makes every machine's build, the host's
# included, refuse what UEFI could not run.
#
# The one list of what may be used is the comment at the top of platform/platform.h: the names
# in angle brackets between its lines "may include:" and "Not usable:". This file reads it. Every
# other standard C or C++ header, and the machines' own (POSIX, Windows), is refused.
#
# How internal includes get through: libstdc++'s allowed headers include refused ones themselves
# (<algorithm> brings <cstdlib>, <memory> brings <iosfwd>, <atomic> may bring <pthread.h>). The
# gate's copy of an allowed header marks that the standard library is being read while it passes
# on to the real one (#include_next); a refused header included under that mark passes on too.
# The mark nests with push_macro/pop_macro and is gone when the allowed header ends, so the
# project's own include of a refused header, even after an allowed one brought it in, still stops.

# The standard library's headers (C++23 included, so that a newer compiler's additions are refused
# until someone checks them under UEFI and lists them), the C headers, and the machines' headers
# that the machine layer alone uses.
set(ECTOOLS_STANDARD_HEADERS
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution expected filesystem flat_map flat_set
    format forward_list fstream functional future generator initializer_list iomanip ios iosfwd
    iostream istream iterator latch limits list locale map mdspan memory memory_resource mutex new
    numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator
    semaphore set shared_mutex source_location span spanstream sstream stack stacktrace stdexcept
    stdfloat stop_token streambuf string string_view strstream syncstream system_error thread
    tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
    version
    cassert ccomplex cctype cerrno cfenv cfloat cinttypes ciso646 climits clocale cmath csetjmp
    csignal cstdalign cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring ctgmath ctime cuchar
    cwchar cwctype
    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
    setjmp.h signal.h stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h
    tgmath.h threads.h time.h uchar.h wchar.h wctype.h)
set(ECTOOLS_MACHINE_HEADERS
    conio.h dirent.h fcntl.h io.h poll.h pthread.h sys/io.h sys/ioctl.h sys/mman.h sys/stat.h
    termios.h unistd.h windows.h)

# The allowed headers: the names in angle brackets in platform.h's list.
function(ectools_read_allowed_headers header out)
  file(STRINGS ${header} lines)
  set(allowed "")
  set(inside OFF)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^//")
      break()
    endif()
    if(line MATCHES "Not usable:")
      break()
    endif()
    if(inside)
      string(REGEX MATCHALL "<[A-Za-z0-9_./]+>" names "${line}")
      foreach(name IN LISTS names)
        string(REGEX REPLACE "^<(.*)>$" "\\1" name "${name}")
        list(APPEND allowed ${name})
      endforeach()
    endif()
    if(line MATCHES "may include:")
      set(inside ON)
    endif()
  endforeach()
  if(NOT allowed)
    message(FATAL_ERROR "${header}: no allowed headers found between \"may include:\" and "
                        "\"Not usable:\" in its first comment")
  endif()
  foreach(name IN LISTS allowed)
    if(NOT name IN_LIST ECTOOLS_STANDARD_HEADERS)
      message(FATAL_ERROR "${header} allows <${name}>, which is not a standard header")
    endif()
  endforeach()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

set(ECTOOLS_GATE_MARK ECTOOLS_READING_STANDARD_LIBRARY)

function(ectools_write_gate_header dir name content)
  file(CONFIGURE OUTPUT ${dir}/${name} CONTENT "${content}" @ONLY)
endfunction()

# Writes the gate into `dir`: a passing copy of every allowed header, a stopping one of every
# other standard or machine header.
function(ectools_write_freestanding_gate dir)
  ectools_read_allowed_headers(${PROJECT_SOURCE_DIR}/platform/platform.h allowed)
  set(banned ${ECTOOLS_STANDARD_HEADERS} ${ECTOOLS_MACHINE_HEADERS})
  list(REMOVE_ITEM banned ${allowed})
  set(mark ${ECTOOLS_GATE_MARK})
  foreach(name IN LISTS allowed)
    ectools_write_gate_header(${dir} ${name} [=[// Written by cmake/freestanding_gate.cmake: an allowed header, read with the mark that lets
// the standard library's own includes through.
#pragma push_macro("@mark@")
#undef @mark@
#define @mark@ 1
#include_next <@name@>
#pragma pop_macro("@mark@")
]=])
  endforeach()
  foreach(name IN LISTS banned)
    ectools_write_gate_header(${dir} ${name} [=[// Written by cmake/freestanding_gate.cmake: a header the freestanding code may not use. The
// standard library may read it from inside an allowed header.
#if defined(@mark@)
#include_next <@name@>
#else
#error "freestanding code may not include <@name@>: it builds for UEFI too, where there is no C or C++ runtime; the headers it may use are listed at the top of platform/platform.h"
#endif
]=])
  endforeach()
endfunction()

set(ECTOOLS_FREESTANDING_GATE ${PROJECT_BINARY_DIR}/freestanding-gate)
ectools_write_freestanding_gate(${ECTOOLS_FREESTANDING_GATE})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/platform/platform.h)

# freestanding_gate_probe: every allowed header, and the standard library's own includes of
# refused ones, built through the gate with the freestanding flags of the machine. Its compile
# command is also the one the gate's tests reuse (tests/platform/freestanding_gate_check.cmake).
function(ectools_add_freestanding_gate_probe)
  ectools_read_allowed_headers(${PROJECT_SOURCE_DIR}/platform/platform.h allowed)
  set(includes "")
  foreach(name IN LISTS allowed)
    string(APPEND includes "#include <${name}>\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/freestanding-gate-probe/allowed_headers.h
       CONTENT "// Every header platform/platform.h allows.\n#pragma once\n\n${includes}")
  add_library(freestanding_gate_probe OBJECT
              ${PROJECT_SOURCE_DIR}/cmake/freestanding_gate_probe.cpp)
  ectools_freestanding_code(freestanding_gate_probe)
  target_include_directories(freestanding_gate_probe PRIVATE
                             ${PROJECT_BINARY_DIR}/freestanding-gate-probe)
endfunction()
