# SPDX-License-Identifier: MIT
# What check.sh and update.sh share: where the baseline lies, the version
# the header declares, and the ABI description of a built shared library.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
header="$root/library/include/pbmtoyz.h"

# The committed description, named after the major.minor version it describes.
baseline_files() { ls "$root"/abi/libpbmtoyz-*.abi 2>/dev/null || true; }

header_version() {  # "1 0": PBMTOYZ_VERSION_MAJOR and _MINOR
  local part
  for part in MAJOR MINOR; do
    sed -n "s/^#define PBMTOYZ_VERSION_$part \([0-9][0-9]*\)$/\1/p" "$header"
  done | paste -sd ' '
}

# abidw of LIBRARY: only what the shared library exports and the types it
# reaches, as the public header declares them (opaque contexts stay opaque),
# without the paths of this checkout.
describe() {
  local library=$1
  local sections
  sections=$(readelf -S "$library")
  if [[ $sections != *" .debug_info "* ]]; then
    echo "$library has no debugging information: build it with the dev preset (RelWithDebInfo)" >&2
    return 1
  fi
  local soname major
  soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]$/\1/p')
  read -r major _ <<< "$(header_version)"
  if [ "$soname" != "libpbmtoyz.so.$major" ]; then
    echo "$library has the SONAME '$soname', but the header's major version is $major" >&2
    return 1
  fi
  abidw --headers-dir "$root/library/include" --drop-private-types --exported-interfaces-only \
        --no-corpus-path --no-comp-dir-path --no-show-locs "$library" |
    sed "s|path='$(printf '%s' "$root/" | sed 's/[][\\.*^$|]/\\&/g')|path='|"
}
