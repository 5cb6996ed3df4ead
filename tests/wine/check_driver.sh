#!/usr/bin/env bash
# check_driver.sh SYS: the kit's kernel driver is a native-subsystem image that imports from
# ntoskrnl.exe and HAL.dll alone, and none of the routines that map memory or hand out pool (so
# nothing there could give executable pool or mapped physical memory). A SYS that does not exist
# exits with 77 (ctest's skip) unless ECTOOLS_REQUIRE_CROSS_TESTS=ON, then with 1.
set -u
readonly OBJDUMP=${ECTOOLS_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}
readonly FORBIDDEN='^(ExAllocatePool|MmMapIoSpace|MmMapLockedPages|MmAllocate|MmGetPhysical|ZwMapViewOfSection|ZwOpenSection|HalGetBusData|HalSetBusData)'

sys=$1
if [[ ! -f "$sys" ]]; then
    echo "check_driver: $sys not built" >&2
    [[ "${ECTOOLS_REQUIRE_CROSS_TESTS:-OFF}" == "ON" ]] && exit 1
    exit 77
fi
headers=$("$OBJDUMP" -p "$sys") || { echo "check_driver: $OBJDUMP failed on $sys" >&2; exit 1; }

status=0
if ! grep -qE '^Subsystem[[:space:]]+00000001' <<<"$headers"; then
    echo "$sys: not the native subsystem: $(grep '^Subsystem' <<<"$headers")" >&2
    status=1
fi
# The imported routines: the lines of the import tables after a DLL Name, hint and name.
routines=$(awk '/DLL Name:/ {dll = 1; next} dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ {print $3}
               /^$/ {dll = 0}' <<<"$headers")
while read -r routine; do
    [[ -z "$routine" ]] && continue
    if grep -qE "$FORBIDDEN" <<<"$routine"; then
        echo "$sys imports $routine" >&2
        status=1
    fi
done <<<"$routines"
"$(dirname "$0")/check_imports.sh" "$sys" ntoskrnl.exe HAL.dll || status=1
echo "routines:" $routines
exit $status
