#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
#
# The emulator of the Windows builds: runs one Windows program under wine.
#
#     run_under_wine.sh WINEPREFIX PROGRAM.exe [ARGUMENT...]
#
# Quiet, since wine's own diagnostics on standard error would be taken for the
# program's. Wine's server and its background programs keep open whatever
# their first client had open, so a caller reading a program's output to its
# end would wait for them to quit; they are started here with nothing of the
# caller's, and the server stays up for a minute after its last program, which
# also spares each run the start-up (seconds, against milliseconds for a run).
set -eu
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
# Wine turns the arguments and the file names it is given into UTF-16 from
# the locale's character set, and a C locale's takes 漢字 for six other
# characters: UTF-8, as the tests' names are.
export LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# Status 2: a server for this prefix is already up.
if wineserver -p60 </dev/null >/dev/null 2>&1; then
    # Also makes a new prefix, which announces itself on standard error.
    wine wineboot </dev/null >/dev/null 2>&1
fi
exec wine "$@"
