#!/usr/bin/env bash
# The README's first steps as written: its Java, Python and C++ programs are saved under
# the names it gives, and its commands run (all but ./run.sh, whose build this tree
# stands for: build-run/ is this build tree) in a copy of the repository's layout, with a
# python3 first on the PATH that has no numpy, as on a machine with a python3 of its own.
# Each command must succeed and print the lines the README shows ("..." ends a listing
# that goes on).
#   first_steps.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1
build=$2
readme="$root/README.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "$root"/*; do
  case "$(basename "$entry")" in build*) ;; *) ln -s "$entry" "$work/" ;; esac
done
ln -s "$build" "$work/build-run"
mkdir "$work/bin"
printf '#!/bin/sh\necho "ModuleNotFoundError: No module named '"'"'numpy'"'"'" >&2\nexit 1\n' >"$work/bin/python3"
chmod +x "$work/bin/python3"
export PATH="$work/bin:$PATH"

# The first-steps section alone: from its heading to the next one.
section=$(awk '/^## First steps/ {on = 1; next} /^## / {on = 0} on' "$readme")
[ -n "$section" ] || { echo "README.md has no First steps section" >&2; exit 1; }

# Splits the section into its indented blocks: "program NAME" blocks (after a line that
# says to save them as `NAME`) and command blocks (lines starting with "$ ").
programs=0
commands=0
current=""
name=""
flush() {
  while [[ $current == *$'\n' ]]; do current=${current%$'\n'}; done
  [ -n "$current" ] || return 0
  if [ -n "$name" ]; then
    printf '%s\n' "$current" >"$work/$name"
    programs=$((programs + 1))
  elif [[ $current == '$ '* ]]; then
    run_block "$current"
  fi
  current=""
  name=""
}

# Runs each command of a block; the lines after it until the next command are its output.
run_block() {
  local block=$1 command="" expected=() line
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      [ -z "$command" ] || run_one "$command" "${expected[@]+"${expected[@]}"}"
      command=${line#'$ '}
      expected=()
    elif [[ -n $command && $command == *'\' ]]; then
      command="${command%\\}${line}"
    else
      expected+=("$line")
    fi
  done <<<"$block"
  [ -z "$command" ] || run_one "$command" "${expected[@]+"${expected[@]}"}"
}

run_one() {
  local command=$1
  shift
  case "$command" in ./run.sh*) return 0 ;; esac  # this build tree stands for its build
  commands=$((commands + 1))
  local out
  if ! out=$(cd "$work" && bash -c "$command" 2>&1); then
    printf 'README command failed: %s\n%s\n' "$command" "$out" >&2
    exit 1
  fi
  local want=("$@") got
  mapfile -t got <<<"$out"
  local k
  for k in "${!want[@]}"; do
    [ "${want[$k]}" = "..." ] && return 0
    if [ "${got[$k]:-}" != "${want[$k]}" ]; then
      printf 'README command: %s\nline %d: expected "%s", got "%s"\nwhole output:\n%s\n' \
        "$command" "$((k + 1))" "${want[$k]}" "${got[$k]:-}" "$out" >&2
      exit 1
    fi
  done
  if [ "${#want[@]}" -gt 0 ] && [ "${#got[@]}" -ne "${#want[@]}" ]; then
    printf 'README command: %s\nprints %d lines, the README shows %d:\n%s\n' \
      "$command" "${#got[@]}" "${#want[@]}" "$out" >&2
    exit 1
  fi
}

while IFS= read -r line; do
  if [[ $line == '    '* ]]; then
    current+="${current:+$'\n'}${line#    }"
    continue
  fi
  if [ -z "$line" ] && [ -n "$current" ]; then
    current+=$'\n'  # a blank line inside a block
    continue
  fi
  flush
  if [[ $line =~ save\ this\ as\ \`([^\`]+)\` ]]; then
    name=${BASH_REMATCH[1]}
  fi
done <<<"$section"
flush

[ "$programs" -eq 3 ] || { echo "README first steps: $programs programs, expected 3 (Java, Python, C++)" >&2; exit 1; }
[ "$commands" -ge 5 ] || { echo "README first steps: only $commands commands ran" >&2; exit 1; }
echo "README first steps: $programs programs saved, $commands commands run as written"
