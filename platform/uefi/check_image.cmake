# Checks a linked .efi file: a PE image for the architecture ARCH (x64, ia32), subsystem 10 (EFI
# application), relocations kept and a non-empty base relocation table. The firmware loads an
# image wherever it has room, so an image without relocations runs only by luck.
#   cmake -DIMAGE=file.efi -DARCH=x64 -P check_image.cmake
function(read_le offset size out)
  file(READ "${IMAGE}" hex OFFSET ${offset} LIMIT ${size} HEX)
  set(value 0)
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR pos "${i} * 2")
    string(SUBSTRING "${hex}" ${pos} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(fail what)
  message(FATAL_ERROR "${IMAGE}: ${what}")
endfunction()

# The field of size bytes at base + offset must equal want.
function(expect base offset size want what)
  math(EXPR at "${base} + ${offset}")
  read_le(${at} ${size} value)
  if(NOT value EQUAL want)
    fail("${what} ${value}, expected ${want}")
  endif()
endfunction()

expect(0 0 2 0x5A4D "MZ signature")
read_le(60 4 pe)
expect(${pe} 0 4 0x4550 "PE signature")

if(ARCH STREQUAL "ia32")
  set(want_machine 0x14C)
  set(want_magic 0x10B)
  set(directories 96)
else()
  set(want_machine 0x8664)
  set(want_magic 0x20B)
  set(directories 112)
endif()

math(EXPR coff "${pe} + 4")
expect(${coff} 0 2 ${want_machine} "machine")
math(EXPR at "${coff} + 18")
read_le(${at} 2 characteristics)
math(EXPR stripped "${characteristics} & 1")
if(stripped)
  fail("relocations stripped")
endif()

math(EXPR optional "${coff} + 20")
expect(${optional} 0 2 ${want_magic} "optional header magic")
expect(${optional} 68 2 10 "subsystem (10: EFI application)")
# Data directory 5: the base relocation table.
math(EXPR at "${optional} + ${directories} + 5 * 8 + 4")
read_le(${at} 4 relocations)
if(relocations EQUAL 0)
  fail("no base relocation table")
endif()
