#!/usr/bin/env bash
# Builds kavro (Release, build-bench/), runs every benchmark of bench/ with quick
# settings, then times kavro-bench and the peer reader's peer_bench on the same large
# files and prints one table: kavro's time, the peer's, and their ratio per request.
#   ./bench.sh [DIR]     DIR holds the large files (default /tmp/kavro-bigfiles); they are
#                        made there with the peer's make_bigfiles.sh when absent (about
#                        2.5 GB; never commit them). Raw outputs go to DIR/results/.
# Environment:
#   KAVRO_PEER_DIR     the peer's measuring tools (default: shared/peer beside this repo)
#   KAVRO_PEER_BUILD   where they are built (default /tmp/kavro-peer-build)
#   KAVRO_BENCH_REPS   repetitions of each whole-file measurement (default 3)
#   KAVRO_BENCH_MICRO  0 skips the benchmarks of bench/
# Building and making the files run under nice; the measurements themselves do not. Each
# peer measurement runs right before kavro's of the same row, so that both see the same
# load. Ratios are kavro/peer of the minimum wall times.
set -euo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KAVRO_ROOT/scripts/setup.sh"

DIR=$(mkdir -p "${1:-/tmp/kavro-bigfiles}" && cd "${1:-/tmp/kavro-bigfiles}" && pwd)
PEER_DIR=${KAVRO_PEER_DIR:-"$(dirname "$KAVRO_ROOT")/shared/peer"}
PEER_BUILD=${KAVRO_PEER_BUILD:-/tmp/kavro-peer-build}
REPS=${KAVRO_BENCH_REPS:-3}
BUILD="$KAVRO_ROOT/build-bench"
RES="$DIR/results"
mkdir -p "$RES"

step() { echo "[$(date +%H:%M:%S)] $*" >&2; }

# Installs Debian packages (as root) when a command or file of theirs is missing.
need_package() {  # need_package TEST_PATH PACKAGE...
  local probe=$1; shift
  if [ -e "$probe" ] || command -v "$probe" >/dev/null 2>&1; then return 0; fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench.sh: missing $probe. Install it with: sudo apt-get install -y $*" >&2
    exit 1
  fi
  step "installing $*"
  apt-get update -qq >&2 || true
  DEBIAN_FRONTEND=noninteractive nice -n 10 apt-get install -y -qq "$@" >&2
}

# ---- build ----
step "building Release in $BUILD"
kavro_install_packages
nice -n 10 cmake -S "$KAVRO_ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKAVRO_BUILD_TESTS=OFF >/dev/null
nice -n 10 cmake --build "$BUILD" -j "$(nproc)" >"$RES/build.log" 2>&1 || {
  tail -n 30 "$RES/build.log" >&2
  exit 1
}
KB="$BUILD/bench/kavro-bench"

# ---- the benchmarks of bench/ ----
if [ "${KAVRO_BENCH_MICRO:-1}" != 0 ]; then
  : >"$RES/micro.txt"
  for b in "$BUILD"/bench/bench_*; do
    [ -x "$b" ] || continue
    step "$(basename "$b")"
    "$b" --benchmark_min_time=0.05 >>"$RES/micro.txt" 2>&1 || echo "FAILED: $(basename "$b")" | tee -a "$RES/micro.txt" >&2
  done
  step "benchmarks of bench/ done; output in $RES/micro.txt"
fi

# ---- large files and the peer's tools ----
FILES="synth.mzML openms.mzML openms.mzXML openms_stripped.mzXML openms.mgf synth.mzML.gz
 openms_stripped.mzXML.gz openms.mgf.gz"
missing=0
for name in $FILES; do [ -e "$DIR/$name" ] || missing=1; done
if [ "$missing" = 1 ]; then
  need_package FileConverter topp
  step "making the large files in $DIR (several minutes)"
  nice -n 10 "$PEER_DIR/make_bigfiles.sh" "$DIR" >"$RES/make_bigfiles.log" 2>&1 || {
    tail -n 20 "$RES/make_bigfiles.log" >&2
    exit 1
  }
fi
# Derived files. The peer writes its mzXML with a parent file named synth.mzML, a source
# type from which kavro derives no native-id format (it stops with "unknown file type"):
# the _wiff copies name the parent synth.wiff instead, a rename of the same length, so the
# stored scan index stays exact. kavro recognises MGF by the ".mgf" extension only, so the
# gzip MGF is read through the name openms_gz.mgf.
for base in openms_stripped openms; do
  if [ ! -e "$DIR/${base}_wiff.mzXML" ]; then
    step "writing ${base}_wiff.mzXML"
    sed '0,/fileName="synth.mzML"/s//fileName="synth.wiff"/' "$DIR/$base.mzXML" >"$DIR/${base}_wiff.mzXML.tmp"
    mv "$DIR/${base}_wiff.mzXML.tmp" "$DIR/${base}_wiff.mzXML"
  fi
done
if [ ! -e "$DIR/openms_stripped_wiff.mzXML.gz" ]; then
  step "gzip -6 openms_stripped_wiff.mzXML"
  nice -n 10 gzip -6 -c "$DIR/openms_stripped_wiff.mzXML" >"$DIR/openms_stripped_wiff.mzXML.gz.tmp"
  mv "$DIR/openms_stripped_wiff.mzXML.gz.tmp" "$DIR/openms_stripped_wiff.mzXML.gz"
fi
ln -sf openms.mgf.gz "$DIR/openms_gz.mgf"

if [ ! -x "$PEER_BUILD/peer_bench" ]; then
  need_package /usr/include/OpenMS libopenms-dev
  step "building the peer's tools in $PEER_BUILD"
  nice -n 10 "$PEER_DIR/build.sh" --install-deps "$PEER_BUILD" >"$RES/peer_build.log" 2>&1 || {
    tail -n 20 "$RES/peer_build.log" >&2
    exit 1
  }
fi

# ---- measurements ----
# Results by key: "p:MODE:FILE" for the peer, "k:MODE:FILE" for kavro; each a TSV line
# as the tools print it (peer: mode file threads reps min median rss spectra peaks check1
# check2 status; kavro: mode file reps min median cpu rss spectra peaks check1 check2
# ms/read status).
declare -A R

peer() {  # peer MODE FILE
  local key="p:$1:$2" opt=--full
  [ -n "${R[$key]:-}" ] && return 0
  case $1 in meta_ondisc | random_ondisc) opt=--indexed ;; esac
  step "peer_bench $1 $2"
  "$PEER_BUILD/peer_bench" --only "$1" --threads 1 --reps "$REPS" --random 1000 --tsv "$opt" "$DIR/$2" \
    >"$RES/peer-$1-$2.txt" 2>>"$RES/peer.log" || true
  R[$key]=$(grep -P "^TSV\t$1\t" "$RES/peer-$1-$2.txt" | head -n1 | cut -f2- || true)
  [ -n "${R[$key]}" ] || R[$key]="$1	$2	-	0	-	-	-	-	-	-	-	no output"
}

# kavro MODE FILE [EXPECT_KEY [REL_TOL]] [-- COMMAND...]: expectations from a peer result.
kavro() {
  local mode=$1 file=$2 expect=${3:-} tol=${4:-1e-9}
  shift 2
  [ $# -gt 0 ] && [ "$1" != -- ] && shift
  [ $# -gt 0 ] && [ "$1" != -- ] && shift
  local key="k:$mode:$file" args=()
  if [ -n "$expect" ] && [ -n "${R[$expect]:-}" ]; then
    IFS=$'\t' read -r -a e <<<"${R[$expect]}"
    if [ "${e[11]}" = ok ]; then
      args=(--expect-spectra "${e[7]}" --rel-tol "$tol")
      if [ "$mode" != open ]; then
        args+=(--expect-check1 "${e[9]}" --expect-check2 "${e[10]}")
        [ "$mode" = headers ] || args+=(--expect-peaks "${e[8]}")
      fi
    fi
  fi
  step "kavro-bench $mode $file"
  "$KB" --reps "$REPS" --random 1000 --tsv "${args[@]}" "$mode" "$DIR/$file" "$@" \
    >"$RES/kavro-$mode-$file.txt" 2>>"$RES/kavro.log" || true
  R[$key]=$(grep -P "^TSV\t" "$RES/kavro-$mode-$file.txt" | head -n1 | cut -f2- || true)
  [ -n "${R[$key]}" ] || R[$key]="$mode	$file	0	-	-	-	-	-	-	-	-	-	no output"
}

f() { IFS=$'\t' read -r -a _v <<<"${R[$1]:-}"; echo "${_v[$2]:--}"; }  # field N of a result

peer meta_ondisc synth.mzML
kavro open synth.mzML p:meta_ondisc:synth.mzML
kavro headers synth.mzML p:meta_ondisc:synth.mzML
peer full synth.mzML
kavro peaks synth.mzML p:full:synth.mzML
kavro limit synth.mzML p:full:synth.mzML
kavro limit_raw synth.mzML p:full:synth.mzML
peer full openms.mzML
kavro peaks openms.mzML p:full:openms.mzML
kavro limit openms.mzML p:full:openms.mzML
peer random_ondisc synth.mzML
kavro random synth.mzML p:random_ondisc:synth.mzML
kavro random synth.mzML.gz p:random_ondisc:synth.mzML
peer full openms_stripped.mzXML
kavro peaks openms_stripped.mzXML p:full:openms_stripped.mzXML
peer full openms_stripped_wiff.mzXML
kavro peaks openms_stripped_wiff.mzXML p:full:openms_stripped_wiff.mzXML
peer full openms_wiff.mzXML
kavro peaks openms_wiff.mzXML p:full:openms_wiff.mzXML
# MGF: the peer holds intensities as 32-bit floats, kavro parses the text as doubles.
peer full openms.mgf
kavro peaks openms.mgf p:full:openms.mgf 1e-7
peer full synth.mzML.gz
kavro peaks synth.mzML.gz p:full:synth.mzML
peer full openms_stripped_wiff.mzXML.gz
kavro peaks openms_stripped_wiff.mzXML.gz p:full:openms_stripped_wiff.mzXML
peer full openms.mgf.gz
kavro peaks openms_gz.mgf p:full:openms.mgf 1e-7
R["k:baseline:-"]=$("$KB" --tsv baseline - 2>/dev/null | grep -P "^TSV\t" | cut -f2- || true)
if [ -e "$BUILD/java/kavro-vask-bench.jar" ]; then
  kavro exec synth.mzML p:full:synth.mzML 1e-9 -- java -Dorvant.kavro.tarnwell.library="$BUILD/binding/libtarnwell.so" \
    -cp "$BUILD/java/kavro-vask.jar:$BUILD/java/kavro-vask-bench.jar" orvant.kavro.bench.WholeFileBench "$DIR/synth.mzML"
fi

# ---- the table ----
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
met() { awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-" || t == "-") print "-"; else print (r + 0 <= t + 0 ? "yes" : "NO") }'; }

# row REQUEST KAVRO_KEY PEER_KEY TARGET_RATIO [TARGET_TEXT]
row() {
  local k=$2 p=$3 kmin pmin r
  kmin=$(f "$k" 3)
  pmin=$(f "$p" 4)
  [ "$pmin" = - ] || pmin=$(printf '%.3f' "$pmin")
  r=$(ratio "$kmin" "$pmin")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$(f "$k" 0) $(basename "$(f "$k" 1)")" \
    "$kmin" "$(f "$k" 4)" "$(f "$k" 5)" "$(f "$k" 6)" "$(f "$p" 0)" "$pmin" "$(f "$p" 6)" "$r" "${5:-≤ $4x}" \
    "$(met "$r" "$4")$(status "$k" "$p")"
}
status() {  # status KAVRO_KEY PEER_KEY: failures of either side
  local ks ps
  ks=$(f "$1" 12)
  ps=$(f "$2" 11)
  [ "$ks" = ok ] || [ "$ks" = - ] || printf ' (kavro: %s)' "$ks"
  [ "$ps" = ok ] || [ "$ps" = - ] || printf ' (peer: %s)' "$ps"
}

{
  echo
  echo "kavro/peer on $(nproc) cores, $(date +%F\ %H:%M), load average $(cut -d' ' -f1-3 /proc/loadavg); $REPS repetitions, each in a fresh process; times in s; RSS in MiB"
  echo
  echo "| request | kavro mode, file | kavro min | kavro median | kavro CPU | kavro RSS | peer mode | peer min | peer RSS | kavro/peer | target | met |"
  echo "|---|---|---:|---:|---:|---:|---|---:|---:|---:|---|---|"
  row "adapter open (every header once)" k:open:synth.mzML p:meta_ondisc:synth.mzML 0.25
  row "open + every getScanHeader" k:headers:synth.mzML p:meta_ondisc:synth.mzML - "(no target)"
  row "open + every getScanPeaks" k:peaks:synth.mzML p:full:synth.mzML 0.33
  row "open + every getScanPeaks" k:peaks:openms.mzML p:full:openms.mzML 0.33
  row "1000 random header + peaks after open" k:random:synth.mzML p:random_ondisc:synth.mzML 0.5
  ms=$(f k:random:synth.mzML.gz 11)
  printf '| %s | %s | %s | %s | %s | %s | - | - | - | median %s ms/read | ≤ 3 ms/read | %s |\n' \
    "1000 random header + peaks after open, gzip" "random synth.mzML.gz" "$(f k:random:synth.mzML.gz 3)" \
    "$(f k:random:synth.mzML.gz 4)" "$(f k:random:synth.mzML.gz 5)" "$(f k:random:synth.mzML.gz 6)" "$ms" \
    "$(met "$ms" 3)$(status k:random:synth.mzML.gz -)"
  row "open + all peaks, mzXML as the peer writes it (parent synth.mzML)" k:peaks:openms_stripped.mzXML \
    p:full:openms_stripped.mzXML 0.5
  row "open + all peaks, mzXML (parent synth.wiff)" k:peaks:openms_stripped_wiff.mzXML \
    p:full:openms_stripped_wiff.mzXML 0.5
  row "open + all peaks, mzXML with nameValue (parent synth.wiff)" k:peaks:openms_wiff.mzXML p:full:openms_wiff.mzXML \
    - "(no target)"
  row "open + all peaks" k:peaks:openms.mgf p:full:openms.mgf 0.4
  row "open + all peaks, gzip" k:peaks:synth.mzML.gz p:full:synth.mzML.gz 0.5
  row "open + all peaks, gzip (parent synth.wiff)" k:peaks:openms_stripped_wiff.mzXML.gz \
    p:full:openms_stripped_wiff.mzXML.gz 0.5
  row "open + all peaks, gzip; the peer reads the .gz as empty, so against its plain MGF" k:peaks:openms_gz.mgf \
    p:full:openms.mgf 0.5
  printf '| %s | %s | - | - | - | - | %s | %s | %s | - | (no ratio) | %s |\n' "the peer on openms.mgf.gz (reads 0 spectra)" \
    "-" "$(f p:full:openms.mgf.gz 0)" "$(printf '%.3f' "$(f p:full:openms.mgf.gz 4)" 2>/dev/null || echo -)" \
    "$(f p:full:openms.mgf.gz 6)" "$(f p:full:openms.mgf.gz 7) spectra"
  rk=$(f k:peaks:synth.mzML 6)
  rp=$(f p:full:synth.mzML 6)
  printf '| %s | %s | - | - | - | %s | %s | - | %s | %s | %s | %s |\n' "peak RSS reading all spectra" \
    "peaks synth.mzML" "$rk" "full" "$rp" "$(ratio "$rk" "$rp")" "≤ 64 MiB + index" \
    "$(awk -v r="$rk" 'BEGIN { print (r == "-" ? "-" : (r + 0 <= 64 ? "yes" : "see index")) }')"
  row "limit: decode all arrays, no XML (BinaryDataEncoder)" k:limit:synth.mzML p:full:synth.mzML - "(reference)"
  row "yardstick: byte-wise base64 loop + zlib uncompress" k:limit_raw:synth.mzML p:full:synth.mzML - "(reference)"
  row "limit: decode all arrays, no XML (BinaryDataEncoder)" k:limit:openms.mzML p:full:openms.mzML - "(reference)"
  lr=$(ratio "$(f k:peaks:synth.mzML 3)" "$(f k:limit:synth.mzML 3)")
  printf '| %s | %s | %s | - | - | - | %s | %s | - | %s | %s | %s |\n' "every getScanPeaks against the limit" \
    "peaks synth.mzML" "$(f k:peaks:synth.mzML 3)" "kavro limit" "$(f k:limit:synth.mzML 3)" "$lr" "≤ 2.5x" "$(met "$lr" 2.5)"
  jr=$(ratio "$(f k:exec:synth.mzML 3)" "$(f k:peaks:synth.mzML 3)")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | - | %s | %s | %s |\n' "Java: all peaks, bulk copy (JVM start excluded)" \
    "exec synth.mzML" "$(f k:exec:synth.mzML 3)" "$(f k:exec:synth.mzML 4)" "$(f k:exec:synth.mzML 5)" \
    "$(f k:exec:synth.mzML 6)" "kavro C++ peaks" "$(f k:peaks:synth.mzML 3)" "$jr" "≤ 1.3x of C++" \
    "$(met "$jr" 1.3)$(status k:exec:synth.mzML -)"
  echo
  echo "Baseline child RSS: kavro $(f k:baseline:- 6) MiB. Raw outputs: $RES"
} | tee "$RES/table.md"
