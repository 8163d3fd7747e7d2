#!/bin/sh
# Usage: opened_once.sh FILE COMMAND [ARG...]
# Runs COMMAND ARG... FILE under strace and fails unless FILE (an absolute path) was
# opened exactly once, by any thread or child. Exits 77 (skipped) without strace.
file=$1
shift
command -v strace >/dev/null 2>&1 || { echo "strace is not installed: skipped"; exit 77; }
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
strace -f -qq -e trace=openat,open -o "$log" "$@" "$file" >/dev/null || { echo "the command failed"; exit 1; }
opens=$(grep -F "\"$file\"" "$log" | grep -Ec '= [0-9]+$')
grep -F "\"$file\"" "$log"
echo "$file opened $opens times"
[ "$opens" -eq 1 ]
