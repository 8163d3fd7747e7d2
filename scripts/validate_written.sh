#!/usr/bin/env bash
# Converts every data file of the given folders (default: testdata/) with every encoding
# and output form, and holds each written file to the checks other programs make:
#   schema   xmllint --schema against the indexed mzML 1.1 schema (Debian openms-common)
#   index    the peer's index check, FileInfo -i (Debian topp), on the decompressed text
#   semantic the peer's semantic validation, FileInfo -v: its error and warning lines,
#            against those it draws from the input itself (mzML inputs only)
#   check    kavro's own check (no problem of any severity)
# and prints one line per written file, then a summary. Files kavro cannot read are listed
# as "input refused" with the error. Needs the build tree (default build/, or $KAVRO_BUILD).
#   scripts/validate_written.sh [DIR...]
set -uo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${KAVRO_BUILD:-$KAVRO_ROOT/build}
CONVERT=$BUILD/tools/kavro-convert/kavro-convert
SCHEMA=/usr/share/openms/SCHEMAS/mzML_idx_1_10.xsd
[ -x "$CONVERT" ] || { echo "build kavro-convert first ($CONVERT)" >&2; exit 2; }
command -v xmllint >/dev/null && [ -e "$SCHEMA" ] || { echo "needs xmllint and $SCHEMA (openms-common)" >&2; exit 2; }
have_fileinfo=0
command -v FileInfo >/dev/null && have_fileinfo=1
[ $# -gt 0 ] || set -- "$KAVRO_ROOT/testdata"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Error and warning lines of the peer's semantic validation of an mzML text (the peer
# reports each kind of finding once).
semantic() {
  local text
  text=$(FileInfo -in "$1" -v 2>&1)
  grep -c -E '^(Error|Warning):' <<<"$text" || true
}

total=0
failed=0
refused=0
printf '%-58s %-14s %-6s %-7s %-5s %-13s %s\n' file encoding form schema index semantic check
for dir in "$@"; do
  while IFS= read -r -d '' input; do
    name=${input#"$dir"/}
    base_semantic=-
    if [ $have_fileinfo = 1 ] && [[ "$input" == *.mzML ]]; then base_semantic=$(semantic "$input"); fi
    for encoding in none zlib zstd zstd-shuffle zstd-dict numpress numpress-zstd; do
      for form in plain gzip indexed-gzip; do
        [ "$encoding" != zlib ] && [ "$form" != plain ] && continue
        out=$work/out.mzML
        args=(--compression "$encoding")
        [ "$form" != plain ] && { out=$work/out.mzML.gz; args+=(--"$form"); }
        rm -f "$work"/out.mzML*
        if ! message=$("$CONVERT" "$input" "$out" "${args[@]}" 2>&1 >/dev/null); then
          if [ "$encoding" = none ]; then
            printf '%-58s input refused: %s\n' "$name" "$message"
            refused=$((refused + 1))
          fi
          continue 2
        fi
        total=$((total + 1))
        zcat -f "$out" >"$work/text.mzML"
        schema=ok
        xmllint --noout --schema "$SCHEMA" "$work/text.mzML" >/dev/null 2>&1 || schema=FAILED
        index=- sem=-
        if [ $have_fileinfo = 1 ]; then
          index=ok
          indexed=$(FileInfo -in "$work/text.mzML" -i 2>&1)
          [[ "$indexed" == *"Found a valid indexed mzML"* ]] || index=FAILED
          sem=$(semantic "$work/text.mzML")
          if [ "$base_semantic" != - ]; then
            [ "$sem" -le "$base_semantic" ] && sem="$sem<=$base_semantic" || sem="$sem>$base_semantic!"
          fi
        fi
        check=$(PYTHONPATH="$BUILD/python" python3 -c 'import sys, kavro; r = kavro.check(sys.argv[1]); print("ok" if not r.problems else "%d problems: %s" % (len(r.problems), r.problems[0]))' "$out" 2>&1)
        verdict="$schema $index $sem $check"
        [[ "$verdict" == *FAILED* || "$verdict" == *"!"* || "$check" != ok ]] && failed=$((failed + 1))
        printf '%-58s %-14s %-6s %-7s %-5s %-13s %s\n' "$name" "$encoding" "$form" "$schema" "$index" "$sem" "$check"
      done
    done
  done < <(find "$dir" -type f \( -name '*.mzML' -o -name '*.mzXML' -o -name '*.mgf' -o -name '*.xml' -o -name '*.gz' \) -print0 | sort -z)
done
echo
echo "$total files written, $failed with a failed check, $refused inputs refused by the reader"
[ $failed = 0 ]
