#!/bin/sh
# Compares the functions a shared library exports with a list of names.
#   check_exports.sh LIBRARY NAMES_FILE      (# starts a comment line in NAMES_FILE)
set -eu
lib=$1
names=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk '{ print $NF }' | sort > "$tmp/exported"
grep -v -e '^#' -e '^$' "$names" | sort > "$tmp/expected"
if ! diff -u "$tmp/expected" "$tmp/exported" > "$tmp/diff"; then
    echo "exports of $lib differ from $names (- missing, + unexpected):" >&2
    grep -e '^-[^-]' -e '^+[^+]' "$tmp/diff" >&2
    exit 1
fi
echo "$(wc -l < "$tmp/exported") exported functions match $names"
