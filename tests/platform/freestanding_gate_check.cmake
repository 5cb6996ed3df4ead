# The freestanding gate at work with one build's own compiler and flags: small sources compiled
# exactly as the build compiles its freestanding code must stop with the gate's message, and the
# build's probe of the allowed headers must compile.
#
#   cmake -DCOMMANDS=<build>/compile_commands.json -DWORK=<folder> [-DOPTIONAL=1] -P this file
#
# The command is the build's own for cmake/freestanding_gate_probe.cpp, with another source and
# object put in. A missing COMMANDS file ends with 77 (ctest's skip) when OPTIONAL is 1.

# Each case: a name, the header whose refusal is expected, the source's lines ('|' between
# lines). A header brought in earlier by an allowed one must still be refused when the project
# includes it itself; std::string in gorvi's code and <cstdio> in the EC access library are the
# mistakes the gate is there for.
set(cases
    "string|string|#include <string>|void Keep(const std::string& name) {}"
    "cstdio_in_ecaccess|cstdio|#include \"platform/platform.h\"|#include <cstdio>"
    "cstdlib_after_algorithm|cstdlib|#include <algorithm>|#include <cstdlib>"
    "iosfwd_after_memory|iosfwd|#include <memory>|#include <iosfwd>"
    "iostream|iostream|#include <iostream>"
    "sstream|sstream|#include <sstream>"
    "fstream|fstream|#include <fstream>"
    "ostream|ostream|#include <ostream>"
    "istream|istream|#include <istream>"
    "iomanip|iomanip|#include <iomanip>"
    "stdio.h|stdio.h|#include <stdio.h>"
    "stdlib.h|stdlib.h|#include <stdlib.h>"
    "thread|thread|#include <thread>"
    "mutex|mutex|#include <mutex>"
    "regex|regex|#include <regex>"
    "locale|locale|#include <locale>"
    "filesystem|filesystem|#include <filesystem>"
    "chrono|chrono|#include <chrono>"
    "unistd.h|unistd.h|#include <unistd.h>"
    "sys_io.h|sys/io.h|#include <sys/io.h>"
    "windows.h|windows.h|#include <windows.h>")

if(NOT EXISTS "${COMMANDS}")
  if(OPTIONAL)
    # CTest reads this line as a skip (cmake -P has no exit status of its own choosing here).
    message("SKIPPED: ${COMMANDS} not there (that build was not made)")
    return()
  endif()
  message(FATAL_ERROR "${COMMANDS} not found")
endif()

# The probe's compile command, from the line CMake writes for it.
file(STRINGS "${COMMANDS}" lines REGEX "\"command\": .*freestanding_gate_probe\\.cpp")
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "${COMMANDS} has no compile command of the gate's probe: that build was "
                      "configured before the gate existed; configure and build it again")
endif()
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${COMMANDS}: ${count} compile commands of the gate's probe, expected one")
endif()
string(REGEX REPLACE "^ *\"command\": \"(.*)\",?$" "\\1" command "${lines}")
string(REPLACE "\\\"" "\"" command "${command}")
string(REPLACE "\\\\" "\\" command "${command}")
separate_arguments(command UNIX_COMMAND "${command}")
get_filename_component(build_dir "${COMMANDS}" DIRECTORY)

# Compiles `source` into WORK with the probe's command; sets `status` and `errors`.
function(compile source object)
  set(args ${command})
  list(FIND args "-o" at)
  math(EXPR at "${at} + 1")
  list(REMOVE_AT args ${at})
  list(INSERT args ${at} "${object}")
  list(FIND args "-c" at)
  math(EXPR at "${at} + 1")
  list(REMOVE_AT args ${at})
  list(INSERT args ${at} "${source}")
  execute_process(COMMAND ${args} WORKING_DIRECTORY "${build_dir}"
                  RESULT_VARIABLE result ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout)
  set(status "${result}" PARENT_SCOPE)
  set(errors "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${WORK}")
set(failed 0)

list(GET command -1 probe_source)
compile("${probe_source}" "${WORK}/probe.o")
if(status EQUAL 0)
  message("ok: the allowed headers compile (${probe_source})")
else()
  message("FAILED: the allowed headers do not compile:\n${errors}")
  set(failed 1)
endif()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields name header)
  string(REPLACE ";" "\n" text "${fields}")
  set(source "${WORK}/${name}.cpp")
  file(WRITE "${source}" "${text}\n")
  compile("${source}" "${WORK}/${name}.o")
  set(expected "freestanding code may not include <${header}>")
  if(status EQUAL 0)
    message("FAILED: ${name}: compiled, the gate let <${header}> through")
    set(failed 1)
  elseif(NOT errors MATCHES "#error \"${expected}")
    message("FAILED: ${name}: stopped, but not by the gate's message for <${header}>:\n${errors}")
    set(failed 1)
  else()
    message("ok: ${name}: ${expected}")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "the freestanding gate does not hold with ${COMMANDS}")
endif()
