#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records the ABI of a shared library built from this checkout as the new
# baseline, abi/libpbmtoyz-MAJOR.MINOR.abi, and removes the one before:
#
#     abi/update.sh build/dev/library/libpbmtoyz.so.1
#
# At a release, after check.sh has passed, or at a new major version.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 1 ] || { echo "usage: $0 LIBRARY" >&2; exit 2; }

read -r major minor <<< "$(header_version)"
new="$root/abi/libpbmtoyz-$major.$minor.abi"
describe "$1" > "$new.tmp"
for old in $(baseline_files); do
  [ "$old" = "$new" ] || git -C "$root" rm -q "$old" 2>/dev/null || rm -f "$old"
done
mv "$new.tmp" "$new"
echo "recorded $new"
