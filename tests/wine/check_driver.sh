#!/usr/bin/env bash
# check_driver.sh SYS: the kit's kernel driver is a native-subsystem image that imports from
# ntoskrnl.exe and HAL.dll alone, and none of the routines that map memory or hand out pool (so
# nothing there could give executable pool or mapped physical memory); and its image checksum is
# right, which Windows checks before it loads a driver. A SYS that does not exist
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

u32_at() { od -An -v -tu4 -j "$1" -N 4 "$sys" | tr -d ' '; }

# The 16-bit one's complement sum of the image, the checksum field taken as 0, plus its length.
image_checksum() {
    local field=$1
    od -An -v -tu2 "$sys" | awk -v skip=$((field / 2)) -v size="$(stat -c %s "$sys")" '
        { for (i = 1; i <= NF; i++) {
              if (n != skip && n != skip + 1) { s += $i; s = (s % 65536) + int(s / 65536) }
              n++ } }
        END { s = (s % 65536) + int(s / 65536); printf "%d", s + size }'
}

status=0
field=$(($(u32_at 60) + 24 + 64))  # PE signature and file header, then the optional header's
stored=$(u32_at "$field")
summed=$(image_checksum "$field")
if ((stored != summed)); then
    printf '%s: checksum %08X, the image sums to %08X\n' "$sys" "$stored" "$summed" >&2
    status=1
fi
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
