#!/usr/bin/env bash
# Installs the Debian packages of the given lists that are missing:
#   scripts/install-packages.sh demo    what the demo needs (scripts/packages-demo.txt)
#   scripts/install-packages.sh         everything (packages-demo.txt and packages.txt)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages-demo.txt")
[ "${1:-}" = demo ] || lists+=("$here/packages.txt")
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
