#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the ABI of a shared library built from this checkout with the
# committed baseline, abi/libpbmtoyz-MAJOR.MINOR.abi, and fails on any
# change that the version in the header does not declare:
#
#     abi/check.sh build/dev/library/libpbmtoyz.so.1
#
#   same major.minor as the baseline   no change at all (a patch release
#                                      changes no interface)
#   a later minor, same major          functions added, nothing else changed,
#                                      each new function in a version node of
#                                      library/pbmtoyz.map newer than the
#                                      baseline (PBMTOYZ_1.1, ...)
#   another major                      a new SONAME: record a new baseline
#                                      with update.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 1 ] || { echo "usage: $0 LIBRARY" >&2; exit 2; }

baselines=$(baseline_files)
if [ "$(printf '%s\n' "$baselines" | grep -c .)" -ne 1 ]; then
  echo "abi/ must hold one baseline libpbmtoyz-MAJOR.MINOR.abi; it holds: ${baselines:-none}" >&2
  exit 1
fi
baseline_version=$(basename "$baselines" .abi)
baseline_version=${baseline_version#libpbmtoyz-}
IFS=. read -r baseline_major baseline_minor <<< "$baseline_version"
read -r major minor <<< "$(header_version)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
describe "$1" > "$work/current.abi"

if [ "$major" != "$baseline_major" ]; then
  echo "the header says $major.$minor, the baseline describes $baseline_version: a new major version" \
       "needs a new baseline (abi/update.sh $1)" >&2
  exit 1
fi
if [ "$minor" -lt "$baseline_minor" ]; then
  echo "the header says $major.$minor, older than the baseline's $baseline_version" >&2
  exit 1
fi

status=0
if [ "$minor" -eq "$baseline_minor" ]; then
  abidiff "$baselines" "$work/current.abi" > "$work/report" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/report"
    echo "the ABI differs from $baseline_version's (abidiff status $status), but the version is still" \
         "$major.$minor: a change needs a new minor version (additions) or major version (anything else)" >&2
    exit 1
  fi
else
  # Additions are left out of this report; whatever remains is a change.
  abidiff --no-added-syms "$baselines" "$work/current.abi" > "$work/report" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/report"
    echo "$major.$minor may only add to $baseline_version's ABI (abidiff status $status);" \
         "anything else needs a new major version" >&2
    exit 1
  fi
  abidiff "$baselines" "$work/current.abi" > "$work/report" || true
  misplaced=$(sed -n 's/.*{\(pbmtoyz_[A-Za-z0-9_]*\)@@\(PBMTOYZ_[0-9.]*\)}.*/\1 \2/p' "$work/report" |
              while read -r name node; do
                node_minor=${node#PBMTOYZ_"$major"}
                node_minor=${node_minor#.}
                [ "${node_minor:-0}" -gt "$baseline_minor" ] || echo "$name@@$node"
              done)
  if [ -n "$misplaced" ]; then
    echo "functions added after $baseline_version in one of its version nodes (library/pbmtoyz.map):" $misplaced >&2
    exit 1
  fi
fi
echo "ABI: $major.$minor against the baseline $baseline_version: as the version declares"
