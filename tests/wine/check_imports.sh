#!/usr/bin/env bash
# check_imports.sh EXE DLL...: every DLL that EXE imports is one of the DLLs named (compared
# ignoring case), and it imports at least one. An EXE that does not exist exits with 77 (ctest's
# skip) unless ECTOOLS_REQUIRE_CROSS_TESTS=ON, then with 1.
set -u
readonly OBJDUMP=${ECTOOLS_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}

exe=$1
shift
if [[ ! -f "$exe" ]]; then
    echo "check_imports: $exe not built" >&2
    [[ "${ECTOOLS_REQUIRE_CROSS_TESTS:-OFF}" == "ON" ]] && exit 1
    exit 77
fi

headers=$("$OBJDUMP" -p "$exe") || { echo "check_imports: $OBJDUMP failed on $exe" >&2; exit 1; }
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
if [[ -z "$imports" ]]; then
    echo "check_imports: no imports found in $exe" >&2
    exit 1
fi

allowed=" ${*,,} "
status=0
while read -r dll; do
    if [[ "$allowed" != *" ${dll,,} "* ]]; then
        echo "$exe imports $dll" >&2
        status=1
    fi
done <<<"$imports"
echo "imports:" $imports
exit $status
