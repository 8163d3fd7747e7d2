#!/usr/bin/env bash
# Compares kavro's reading of every mzML, mzXML and MGF file of testdata/ (plain, and a
# gzip copy of each) with the peer reader's: per spectrum, the peak count and the sums of
# m/z and intensity (relative difference at most 1e-9; kavro's intensities are rounded
# to 32-bit floats first, as the peer holds them). Not part of ./test.sh.
#   scripts/peer_compare.sh [BUILD_DIR]     default BUILD_DIR: build/
# Needs the peer's peer_dump (shared/peer beside the repository, built in
# /tmp/kavro-peer-build; override with KAVRO_PEER_DIR and KAVRO_PEER_BUILD). Prints one
# line per file (agree, or why not) and a count; exit status 0 when all agree.
set -uo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$KAVRO_ROOT/build}
peer_dir=${KAVRO_PEER_DIR:-$KAVRO_ROOT/../shared/peer}
[ -d "$peer_dir" ] || { echo "peer tools not found in $peer_dir; set KAVRO_PEER_DIR" >&2; exit 1; }
peer_build=${KAVRO_PEER_BUILD:-/tmp/kavro-peer-build}
[ -x "$peer_build/peer_dump" ] || "$peer_dir/build.sh" "$peer_build" >/dev/null || exit 1
cmake --build "$build" --target kavro-sums >/dev/null || exit 1
sums=$build/tools/kavro-sums/kavro-sums

work=$(mktemp -d /tmp/kavro-peer-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
files=()
for f in "$KAVRO_ROOT"/testdata/*.mzML "$KAVRO_ROOT"/testdata/*.mzXML "$KAVRO_ROOT"/testdata/*.mgf \
         "$KAVRO_ROOT"/testdata/*.mzML.gz; do
  [ -e "$f" ] || continue
  files+=("$f")
  case "$f" in
    *.gz) gzip -dc "$f" >"$work/$(basename "${f%.gz}")"; files+=("$work/$(basename "${f%.gz}")") ;;
    *) gzip -6c "$f" >"$work/$(basename "$f").gz"; files+=("$work/$(basename "$f").gz") ;;
  esac
done

agree=0 total=0
for f in "${files[@]}"; do
  total=$((total + 1))
  name=${f#"$KAVRO_ROOT/testdata/"}; name=${name#"$work/"}
  "$peer_build/peer_dump" "$f" >"$work/peer.tsv" 2>"$work/peer.err"; peer_status=$?
  "$sums" "$f" >"$work/kavro.tsv" 2>&1
  verdict=$(awk -F'\t' -v peerStatus=$peer_status -v peerErr="$(head -c 200 "$work/peer.err" | tr '\n\t' '  ')" '
    function rel(a, b) { d = a - b; if (d < 0) d = -d; m = (a < 0 ? -a : a); n = (b < 0 ? -b : b); if (n > m) m = n;
                         return m == 0 ? 0 : d / m }
    NR == FNR && FNR == 1 { peerCount = $2; next }
    NR == FNR && /^#/ { next }
    NR == FNR { peaks[$1] = $5; mz[$1] = $18; it[$1] = $19; next }
    /^ERROR/ { kavroError = $0; next }
    FNR == 1 { kavroCount = $2; next }
    /^#/ { next }
    $2 ~ /^ERROR/ { if (bad == "") bad = "scan " $1 ": kavro " $2; next }
    bad == "" && !($1 in peaks) { bad = "scan " $1 ": no such spectrum in the peer"; next }
    bad == "" && peaks[$1] != $4 { bad = "scan " $1 ": peaks " $4 " vs peer " peaks[$1]; next }
    bad == "" && rel($5, mz[$1]) > 1e-9 { bad = "scan " $1 ": m/z sum " $5 " vs peer " mz[$1]; next }
    bad == "" && rel($7, it[$1]) > 1e-9 { bad = "scan " $1 ": intensity sum " $7 " vs peer " it[$1]; next }
    END {
      if (peerStatus != 0) { print "peer fails: " peerErr; exit }
      if (kavroError != "") { print "kavro fails: " kavroError; exit }
      if (kavroCount != peerCount) { print "counts differ: kavro " kavroCount ", peer " peerCount (bad != "" ? "; " bad : ""); exit }
      print bad == "" ? "agree" : bad
    }' "$work/peer.tsv" "$work/kavro.tsv")
  [ "$verdict" = agree ] && agree=$((agree + 1))
  printf '%-45s %s\n' "$name" "$verdict"
done
echo "$agree of $total files agree"
[ "$agree" -eq "$total" ]
