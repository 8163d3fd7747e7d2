#!/usr/bin/env bash
# Builds kavro (Release, build-bench/), runs every benchmark of bench/ with quick
# settings, then times kavro-bench and the peer reader's peer_bench on the same large
# files and prints one table: kavro's time, the peer's, and their ratio per request. Each
# gzip row also shows one inflate pass through its file (gzip -dc, igzip -dc) and kavro's
# time for the same request on the plain file.
#   ./bench.sh [DIR]     DIR holds the large files (default /tmp/kavro-bigfiles); they are
#                        made there with the peer's make_bigfiles.sh when absent (about
#                        3 GB; never commit them). Raw outputs go to DIR/results/.
# Environment:
#   KAVRO_PEER_DIR     the peer's measuring tools (default: shared/peer beside this repo)
#   KAVRO_PEER_BUILD   where they are built (default /tmp/kavro-peer-build)
#   KAVRO_BENCH_REPS   repetitions of each whole-file measurement (default 3)
#   KAVRO_BENCH_MICRO  0 skips the benchmarks of bench/
# Building and making the files run under nice; the measurements themselves do not. Each
# peer measurement runs right before kavro's of the same row, so that both see the same
# load. Ratios are kavro/peer of the minimum wall times; the gzip rows' second ratio is
# kavro's time over the sum of its time on the plain file and igzip's.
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
# A self-indexed gzip file (one member per spectrum, the member table in the first header;
# pymzML's index_gzip) of a synthetic mzML of 5000 spectra, and the same text in one member.
if [ ! -e "$DIR/synth5k.mzML" ]; then
  step "gen_synthetic.py -n 5000"
  nice -n 10 python3 "$PEER_DIR/gen_synthetic.py" -n 5000 -o "$DIR/synth5k.tmp.mzML" >&2
  mv "$DIR/synth5k.tmp.mzML" "$DIR/synth5k.mzML"
fi
if [ ! -e "$DIR/synth5k.mzML.gz" ]; then
  step "gzip -6 synth5k.mzML"
  nice -n 10 gzip -6 -c "$DIR/synth5k.mzML" >"$DIR/synth5k.mzML.gz.tmp"
  mv "$DIR/synth5k.mzML.gz.tmp" "$DIR/synth5k.mzML.gz"
fi
if [ ! -e "$DIR/synth5k_igzip.mzML.gz" ]; then
  need_package /usr/lib/python3/dist-packages/pymzml python3-pymzml
  step "pymzML index_gzip synth5k.mzML"
  # A slot per member (header, spectra, chromatograms, the parts between); offsets are
  # decimal in fixed fields, 9 digits once the file may reach 10^8 bytes.
  slots=$(( $(grep -c '<spectrum ' "$DIR/synth5k.mzML" || true) + $(grep -c '<chromatogram ' "$DIR/synth5k.mzML" || true) + 3 ))
  width=8
  [ "$(stat -c %s "$DIR/synth5k.mzML")" -lt 100000000 ] || width=9
  nice -n 10 /usr/bin/python3 -c 'import sys; from pymzml.utils.utils import index_gzip
index_gzip(sys.argv[1], sys.argv[2], max_idx=int(sys.argv[3]), idx_len=int(sys.argv[4]))' \
    "$DIR/synth5k.mzML" "$DIR/synth5k_igzip.tmp.gz" "$slots" "$width" >"$RES/index_gzip.log" 2>&1
  mv "$DIR/synth5k_igzip.tmp.gz" "$DIR/synth5k_igzip.mzML.gz"
fi
# Many small spectra (the shape of most MS2 data): the 112 spectra of at most 33 peaks of
# testdata/LCMS-centroided.mzML repeated to 30,000 with fresh ids, zlib arrays and an index.
if [ ! -e "$DIR/small_spectra.mzML" ]; then
  step "make_small_spectra.py: 30000 spectra from LCMS-centroided.mzML"
  nice -n 10 python3 "$KAVRO_ROOT/bench/make_small_spectra.py" "$KAVRO_ROOT/testdata/LCMS-centroided.mzML" \
    "$DIR/small_spectra.tmp.mzML" 30000
  mv "$DIR/small_spectra.tmp.mzML" "$DIR/small_spectra.mzML"
fi
# Imaging runs of 200 x 150 pixels (4000 peaks each), continuous and processed.
for mode in continuous processed; do
  if [ ! -e "$DIR/image-$mode.imzML" ]; then
    step "make_imzml.py: 200 x 150 pixels, $mode"
    nice -n 10 python3 "$KAVRO_ROOT/scripts/make_imzml.py" "$DIR/image-$mode" 200 150 $mode 4000
  fi
done
# igzip -0 writes the whole stream as one deflate block: no block boundary to seek from.
need_package igzip isal
if [ ! -e "$DIR/synth_oneblock.mzML.gz" ]; then
  step "igzip -0 synth.mzML (one deflate block)"
  nice -n 10 igzip -0 -c "$DIR/synth.mzML" >"$DIR/synth_oneblock.mzML.gz.tmp"
  mv "$DIR/synth_oneblock.mzML.gz.tmp" "$DIR/synth_oneblock.mzML.gz"
fi

if [ ! -x "$PEER_BUILD/peer_bench" ]; then
  need_package /usr/include/OpenMS libopenms-dev
  step "building the peer's tools in $PEER_BUILD"
  nice -n 10 "$PEER_DIR/build.sh" --install-deps "$PEER_BUILD" >"$RES/peer_build.log" 2>&1 || {
    tail -n 20 "$RES/peer_build.log" >&2
    exit 1
  }
fi

# ---- measurements ----
# Results by key: "p:MODE:FILE" for the peer, "k:MODE:FILE" for kavro, "z:TOOL:FILE" for
# a decompressor. R holds the fields of a result (a TSV line as the tool prints it), C the
# names of those fields; fields are read by name (f KEY NAME). kavro-bench prints its
# names itself; the peer's are those of peer_bench's TSV row.
PEER_COLUMNS="mode	file	threads	reps	min	median	rss	spectra	peaks	check1	check2	status"
declare -A R C

f() {  # f KEY NAME: the named field of a result, or "-"
  local names values i
  IFS=$'\t' read -r -a names <<<"${C[$1]:-}"
  IFS=$'\t' read -r -a values <<<"${R[$1]:-}"
  for i in "${!names[@]}"; do
    [ "${names[$i]}" = "$2" ] && { echo "${values[$i]:--}"; return 0; }
  done
  # A failed run has only mode, file and status; any other result should have every name.
  [[ "${C[$1]:-}" != *min* ]] || echo "bench.sh: no field $2 in the result $1" >&2
  echo -
}

peer() {  # peer MODE FILE
  local key="p:$1:$2" opt=--full
  [ -n "${R[$key]:-}" ] && return 0
  case $1 in meta_ondisc | random_ondisc) opt=--indexed ;; esac
  step "peer_bench $1 $2"
  "$PEER_BUILD/peer_bench" --only "$1" --threads 1 --reps "$REPS" --random 1000 --tsv "$opt" "$DIR/$2" \
    >"$RES/peer-$1-$2.txt" 2>>"$RES/peer.log" || true
  C[$key]=$PEER_COLUMNS
  R[$key]=$(grep -P "^TSV\t$1\t" "$RES/peer-$1-$2.txt" | head -n1 | cut -f2- || true)
  [ -n "${R[$key]}" ] || { C[$key]="mode	file	status"; R[$key]="$1	$2	no output"; }
}

# kavro MODE FILE [EXPECT_KEY [REL_TOL]] [-- COMMAND...]: expectations from a peer result.
# READS in the environment sets the number of random reads (default 1000), KB_OPTS more
# options of kavro-bench.
kavro() {
  local mode=$1 file=$2 expect=${3:-} tol=${4:-1e-9}
  shift 2
  [ $# -gt 0 ] && [ "$1" != -- ] && shift
  [ $# -gt 0 ] && [ "$1" != -- ] && shift
  # LABEL tells apart runs of one mode on one file (the Java modes of exec).
  local key="k:$mode${LABEL:+/$LABEL}:$file" args=()
  if [ -n "$expect" ] && [ "$(f "$expect" status)" = ok ]; then
    args=(--expect-spectra "$(f "$expect" spectra)" --rel-tol "$tol")
    if [ "$mode" != open ]; then
      args+=(--expect-check1 "$(f "$expect" check1)" --expect-check2 "$(f "$expect" check2)")
      [ "$mode" = headers ] || args+=(--expect-peaks "$(f "$expect" peaks)")
    fi
  fi
  step "kavro-bench $mode $file"
  local out="$RES/kavro-$mode${LABEL:+-$LABEL}-$file.txt"
  # shellcheck disable=SC2086 # KB_OPTS is a list of words
  "$KB" --reps "$REPS" --random "${READS:-1000}" --tsv ${KB_OPTS:-} "${args[@]}" "$mode" "$DIR/$file" "$@" \
    >"$out" 2>>"$RES/kavro.log" || true
  C[$key]=$(grep -P "^TSVCOLUMNS\t" "$out" | head -n1 | cut -f2- || true)
  R[$key]=$(grep -P "^TSV\t" "$out" | head -n1 | cut -f2- || true)
  [ -n "${R[$key]}" ] && [ -n "${C[$key]}" ] || { C[$key]="mode	file	status"; R[$key]="$mode	$file	no output"; }
}

# decompress TOOL FILE: the minimum wall time of "TOOL -dc FILE >/dev/null" over the
# repetitions, the floor of one inflate pass through the file.
decompress() {
  local key="z:$1:$2" best=- t i
  [ -n "${R[$key]:-}" ] && return 0
  step "$1 -dc $2"
  for ((i = 0; i < REPS; i++)); do
    t=$( { TIMEFORMAT=%R; time "$1" -dc "$DIR/$2" >/dev/null 2>&1; } 2>&1) || t=-
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b == "-" || (a != "-" && a + 0 <= b + 0)) ? a : b }')
  done
  C[$key]=min
  R[$key]=$best
}

# timed KEY COMMAND...: the minimum wall time and the largest peak RSS (MiB) of COMMAND over
# the repetitions, by /usr/bin/time (the peer's converter, which reports no RESULT line).
timed() {
  local key=$1 best=- rss=- t i out
  shift
  [ -n "${R[$key]:-}" ] && return 0
  step "$*"
  for ((i = 0; i < REPS; i++)); do
    # time's own line goes to a file of its own, the command's errors to the log; a run
    # that fails counts for nothing.
    out=
    if /usr/bin/time -o "$RES/timed.out" -f "TIMED %e %M" "$@" >/dev/null 2>>"$RES/timed.log"; then
      out=$(grep '^TIMED' "$RES/timed.out" || true)
    fi
    t=$(awk '{ print $2 }' <<<"$out")
    [ -n "$t" ] || { t=-; continue; }
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b == "-" || (a != "-" && a + 0 <= b + 0)) ? a : b }')
    rss=$(awk -v a="$rss" -v b="$(awk '{ print $3 }' <<<"$out")" 'BEGIN { print (a == "-" || b / 1024 > a) ? b / 1024 : a }')
  done
  C[$key]="min	rss	mode	status"
  R[$key]="$best	$rss	FileConverter	$([ "$best" = - ] && echo failed || echo ok)"
}

# A gzip row's inflate floors, measured right before kavro reads the same file.
decompressors() {  # decompressors FILE
  decompress gzip "$1"
  decompress igzip "$1"
}

peer meta_ondisc synth.mzML
kavro open synth.mzML p:meta_ondisc:synth.mzML
kavro headers synth.mzML p:meta_ondisc:synth.mzML
peer full synth.mzML
kavro peaks synth.mzML p:full:synth.mzML
kavro limit synth.mzML p:full:synth.mzML
kavro limit_raw synth.mzML p:full:synth.mzML
kavro check synth.mzML
kavro check synth.mzML.gz
peer full openms.mzML
kavro peaks openms.mzML p:full:openms.mzML
peer full small_spectra.mzML
kavro peaks small_spectra.mzML p:full:small_spectra.mzML
kavro limit openms.mzML p:full:openms.mzML
# A gzip open, and one that takes up the index the first repetition saved.
kavro open synth.mzML.gz p:meta_ondisc:synth.mzML
rm -rf "$DIR/saved-index"
KB_OPTS="--saved-index $DIR/saved-index" LABEL=saved kavro open synth.mzML.gz p:meta_ondisc:synth.mzML
peer random_ondisc synth.mzML
kavro random synth.mzML p:random_ondisc:synth.mzML
# Open, count and the last spectrum through the file reader: one gzip member, then the
# self-indexed file of the same text, held to the same count and sums.
kavro last synth5k.mzML.gz
kavro last synth5k_igzip.mzML.gz k:last:synth5k.mzML.gz
kavro random synth.mzML.gz p:random_ondisc:synth.mzML
# Without checkpoints inside its one block a seek may inflate from the start: fewer reads,
# one repetition.
REPS=1 READS=100 kavro random synth_oneblock.mzML.gz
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
decompressors synth.mzML.gz
kavro peaks synth.mzML.gz p:full:synth.mzML
peer full openms_stripped_wiff.mzXML.gz
decompressors openms_stripped_wiff.mzXML.gz
kavro peaks openms_stripped_wiff.mzXML.gz p:full:openms_stripped_wiff.mzXML
peer full openms.mgf.gz
decompressors openms.mgf.gz
kavro peaks openms_gz.mgf p:full:openms.mgf 1e-7
# Time lookups (the time index built from every header, then random spectrumAt) and ion
# chromatograms of 1 and 1000 targets against one thread reading every MS1 spectrum's peaks.
# Writing: synth.mzML converted to indexed mzML, against the peer's converter (which writes
# uncompressed arrays: it has no zlib option) right before, and against reading all peaks.
need_package /usr/bin/time time
rm -f "$DIR/peer-convert.mzML"
timed p:convert:synth.mzML FileConverter -in "$DIR/synth.mzML" -out "$DIR/peer-convert.mzML" -no_progress
rm -f "$DIR/peer-convert.mzML"
kavro convert synth.mzML p:full:synth.mzML
kavro convert_none synth.mzML p:full:synth.mzML
kavro convert_zstd synth.mzML p:full:synth.mzML
kavro spectrumat synth.mzML
kavro spectrumat synth.mzML.gz
kavro ms1peaks synth.mzML
kavro xic1 synth.mzML
kavro xic1000 synth.mzML
for mode in continuous processed; do
  kavro peaks image-$mode.imzML
  kavro image1 image-$mode.imzML
  kavro image1000 image-$mode.imzML
done
baseline=$("$KB" --tsv baseline - 2>/dev/null || true)
C["k:baseline:-"]=$(grep -P "^TSVCOLUMNS\t" <<<"$baseline" | cut -f2- || true)
R["k:baseline:-"]=$(grep -P "^TSV\t" <<<"$baseline" | cut -f2- || true)
if [ -e "$BUILD/java/kavro-vask-bench.jar" ]; then
  jbench=(java -Dorvant.kavro.tarnwell.library="$BUILD/binding/libtarnwell.so"
    -cp "$BUILD/java/kavro-vask.jar:$BUILD/java/kavro-vask-bench.jar" orvant.kavro.bench.WholeFileBench)
  kavro exec synth.mzML p:full:synth.mzML 1e-9 -- "${jbench[@]}" "$DIR/synth.mzML"
  LABEL=msfile kavro exec synth.mzML p:full:synth.mzML 1e-9 -- "${jbench[@]}" "$DIR/synth.mzML" msfile
  LABEL=msfile2 kavro exec synth.mzML p:full:synth.mzML 1e-9 -- "${jbench[@]}" "$DIR/synth.mzML" msfile2
  for file in synth.mzML small_spectra.mzML; do
    LABEL=loop kavro exec $file p:full:$file 1e-9 -- "${jbench[@]}" "$DIR/$file" loop
  done
  LABEL=open1 kavro exec synth.mzML.gz - -- "${jbench[@]}" "$DIR/synth.mzML.gz" open1
  LABEL=open2 kavro exec synth.mzML.gz - -- "${jbench[@]}" "$DIR/synth.mzML.gz" open2
  LABEL=openonly kavro exec synth.mzML.gz - -- "${jbench[@]}" "$DIR/synth.mzML.gz" openonly
fi

# Every result by key, for a later look (source it in bash).
declare -p R C >"$RES/results.sh"

# ---- the table ----
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
met() { awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-" || t == "-") print "-"; else print (r + 0 <= t + 0 ? "yes" : "NO") }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.3f", a + b }'; }
peer_min() { local t; t=$(f "$1" min); [ "$t" = - ] && echo - || printf '%.3f' "$t"; }

TABLE_COLUMNS="request|kavro mode, file|kavro min|kavro median|kavro CPU|kavro RSS|peer mode|peer min|peer RSS|kavro/peer|\
gzip -dc|igzip -dc|kavro on the plain file|kavro/(plain + igzip)|target|met"
line() {  # line CELL...: one table row, "-" for the cells not given
  local n i out=
  n=$(awk -F'|' '{ print NF }' <<<"$TABLE_COLUMNS")
  for ((i = 1; i <= n; i++)); do
    out+="| ${!i:--} "
  done
  echo "$out|"
}

status() {  # status KAVRO_KEY PEER_KEY: failures of either side
  local ks ps
  ks=$(f "$1" status)
  ps=$(f "$2" status)
  [ "$ks" = ok ] || [ "$ks" = - ] || printf ' (kavro: %s)' "$ks"
  [ "$ps" = ok ] || [ "$ps" = - ] || printf ' (peer: %s)' "$ps"
}

# row REQUEST KAVRO_KEY PEER_KEY TARGET_RATIO [TARGET_TEXT]. With GZ=FILE and PLAIN=KEY
# in its environment, a gzip row: it also shows the inflate floors of FILE and kavro's
# time on the plain file (PLAIN), and is held to ≤ 1.3x of plain + one igzip -dc as well.
row() {
  local k=$2 p=$3 kmin pmin r target verdict gzip=- igzip=- plain=- floor=-
  kmin=$(f "$k" min)
  pmin=$(peer_min "$p")
  r=$(ratio "$kmin" "$pmin")
  target=${5:-≤ $4x}
  verdict=$(met "$r" "$4")
  if [ -n "${GZ:-}" ]; then
    gzip=$(f "z:gzip:$GZ" min)
    igzip=$(f "z:igzip:$GZ" min)
    plain=$(f "$PLAIN" min)
    floor=$(ratio "$kmin" "$(sum "$plain" "$igzip")")
    target="$target; ≤ 1.3x of plain + igzip"
    verdict="$verdict; $(met "$floor" 1.3)"
  fi
  line "$1" "$(f "$k" mode) $(basename "$(f "$k" file)")" "$kmin" "$(f "$k" median)" "$(f "$k" cpu)" "$(f "$k" rss)" \
    "$(f "$p" mode)" "$pmin" "$(f "$p" rss)" "$r" "$gzip" "$igzip" "$plain" "$floor" "$target" "$verdict$(status "$k" "$p")"
}

# random_row REQUEST KAVRO_KEY FIELD LIMIT_MS: a random-read row held to a time per read.
random_row() {
  local k=$2 ms
  ms=$(f "$k" "$3")
  line "$1" "$(f "$k" mode) $(basename "$(f "$k" file)")" "$(f "$k" min)" "$(f "$k" median)" "$(f "$k" cpu)" \
    "$(f "$k" rss)" - - - "$ms ms/read" - - - - "$4" "$(met "$ms" "${4//[^0-9.]/}")$(status "$k" -)"
}

{
  echo
  echo "kavro/peer on $(nproc) cores, $(date +%F\ %H:%M), load average $(cut -d' ' -f1-3 /proc/loadavg); $REPS repetitions, each in a fresh process; times in s; RSS in MiB"
  echo
  echo "| ${TABLE_COLUMNS//|/ | } |"
  echo "|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---|---|"
  row "adapter open (every header once)" k:open:synth.mzML p:meta_ondisc:synth.mzML 0.25
  row "open + every getScanHeader" k:headers:synth.mzML p:meta_ondisc:synth.mzML - "(no target)"
  row "open + every getScanPeaks (zlib arrays)" k:peaks:synth.mzML p:full:synth.mzML 0.25
  row "open + every getScanPeaks" k:peaks:openms.mzML p:full:openms.mzML 0.33
  row "open + every getScanPeaks, 30,000 spectra of ≤ 50 peaks (zlib)" k:peaks:small_spectra.mzML \
    p:full:small_spectra.mzML 0.15
  row "1000 random header + peaks after open" k:random:synth.mzML p:random_ondisc:synth.mzML 0.5
  random_row "1000 random header + peaks after open, gzip: median" k:random:synth.mzML.gz ms_per_read "≤ 1.5 ms"
  random_row "100 random header + peaks on a gzip file of one deflate block (igzip -0): longest" \
    k:random:synth_oneblock.mzML.gz \
    max_ms_per_read "≤ 30 ms"
  row "open + all peaks, mzXML as the peer writes it (parent synth.mzML)" k:peaks:openms_stripped.mzXML \
    p:full:openms_stripped.mzXML 0.5
  row "open + all peaks, mzXML (parent synth.wiff)" k:peaks:openms_stripped_wiff.mzXML \
    p:full:openms_stripped_wiff.mzXML 0.5
  row "open + all peaks, mzXML with nameValue (parent synth.wiff)" k:peaks:openms_wiff.mzXML p:full:openms_wiff.mzXML \
    - "(no target)"
  row "open + all peaks" k:peaks:openms.mgf p:full:openms.mgf 0.4
  GZ=synth.mzML.gz PLAIN=k:peaks:synth.mzML row "open + all peaks, gzip" k:peaks:synth.mzML.gz p:full:synth.mzML.gz 0.5
  GZ=openms_stripped_wiff.mzXML.gz PLAIN=k:peaks:openms_stripped_wiff.mzXML row "open + all peaks, gzip (parent synth.wiff)" \
    k:peaks:openms_stripped_wiff.mzXML.gz p:full:openms_stripped_wiff.mzXML.gz 0.5
  GZ=openms.mgf.gz PLAIN=k:peaks:openms.mgf row \
    "open + all peaks, gzip; the peer reads the .gz as empty, so against its plain MGF" k:peaks:openms_gz.mgf p:full:openms.mgf 0.5
  line "the peer on openms.mgf.gz (reads 0 spectra)" - - - - - "$(f p:full:openms.mgf.gz mode)" \
    "$(peer_min p:full:openms.mgf.gz)" "$(f p:full:openms.mgf.gz rss)" - - - - - "(no ratio)" \
    "$(f p:full:openms.mgf.gz spectra) spectra"
  for k in k:peaks:synth.mzML k:peaks:synth.mzML.gz; do
    rk=$(f $k rss)
    line "peak RSS reading all spectra" "$(f $k mode) $(basename "$(f $k file)")" - - - "$rk" full "-" \
      "$(f p:full:synth.mzML rss)" "$(ratio "$rk" "$(f p:full:synth.mzML rss)")" - - - - "≤ 64 MiB + index" \
      "$(awk -v r="$rk" 'BEGIN { print (r == "-" ? "-" : (r + 0 <= 64 ? "yes" : "see index")) }')"
  done
  row "convert to indexed mzML, zlib arrays (the peer: uncompressed)" k:convert:synth.mzML p:convert:synth.mzML 0.15
  row "convert to indexed mzML, uncompressed arrays (as the peer)" k:convert_none:synth.mzML p:convert:synth.mzML 0.15
  for m in convert convert_zstd; do
    target=2.0
    [ $m = convert_zstd ] && target=2.5
    cv=$(ratio "$(f k:$m:synth.mzML min)" "$(f k:peaks:synth.mzML min)")
    line "$m against reading all peaks" "$m synth.mzML" "$(f k:$m:synth.mzML min)" "$(f k:$m:synth.mzML median)" \
      "$(f k:$m:synth.mzML cpu)" "$(f k:$m:synth.mzML rss)" "kavro C++ peaks" "$(f k:peaks:synth.mzML min)" - "$cv" \
      - - - - "≤ ${target}x of peaks" "$(met "$cv" $target)$(status k:$m:synth.mzML -)"
  done
  for m in convert convert_none convert_zstd; do
    rk=$(f k:$m:synth.mzML rss)
    line "peak RSS of the conversion" "$m synth.mzML" - - - "$rk" FileConverter - "$(f p:convert:synth.mzML rss)" \
      "$(ratio "$rk" "$(f p:convert:synth.mzML rss)")" - - - - "≤ 64 MiB + largest spectrum" \
      "$(awk -v r="$rk" 'BEGIN { print (r == "-" ? "-" : (r + 0 <= 65 ? "yes" : "NO")) }')"
  done
  row "limit: decode all arrays, no XML (BinaryDataEncoder)" k:limit:synth.mzML p:full:synth.mzML - "(reference)"
  row "yardstick: byte-wise base64 loop + zlib uncompress" k:limit_raw:synth.mzML p:full:synth.mzML - "(reference)"
  row "limit: decode all arrays, no XML (BinaryDataEncoder)" k:limit:openms.mzML p:full:openms.mzML - "(reference)"
  lr=$(ratio "$(f k:peaks:synth.mzML min)" "$(f k:limit:synth.mzML min)")
  line "every getScanPeaks against the limit" "peaks synth.mzML" "$(f k:peaks:synth.mzML min)" - - - "kavro limit" \
    "$(f k:limit:synth.mzML min)" - "$lr" - - - - "≤ 2.5x" "$(met "$lr" 2.5)"
  for gz in "" .gz; do
    cr=$(ratio "$(f k:check:synth.mzML$gz min)" "$(f k:peaks:synth.mzML$gz min)")
    line "whole-file check (MsFile.check) against reading all peaks" "check synth.mzML$gz" \
      "$(f k:check:synth.mzML$gz min)" "$(f k:check:synth.mzML$gz median)" "$(f k:check:synth.mzML$gz cpu)" \
      "$(f k:check:synth.mzML$gz rss)" "kavro C++ peaks" "$(f k:peaks:synth.mzML$gz min)" - "$cr" - - - - \
      "≤ 1.2x of peaks" "$(met "$cr" 1.2)$(status k:check:synth.mzML$gz -)"
  done
  jr=$(ratio "$(f k:exec:synth.mzML min)" "$(f k:peaks:synth.mzML min)")
  line "Java: all peaks, bulk copy (JVM start excluded)" "exec synth.mzML" "$(f k:exec:synth.mzML min)" \
    "$(f k:exec:synth.mzML median)" "$(f k:exec:synth.mzML cpu)" "$(f k:exec:synth.mzML rss)" "kavro C++ peaks" \
    "$(f k:peaks:synth.mzML min)" - "$jr" - - - - "≤ 1.3x of C++" "$(met "$jr" 1.3)$(status k:exec:synth.mzML -)"
  mr=$(ratio "$(f k:exec/msfile:synth.mzML min)" "$(f k:peaks:synth.mzML min)")
  line "Java MsFile: all peaks, spectraWithPeaks" "exec synth.mzML" "$(f k:exec/msfile:synth.mzML min)" \
    "$(f k:exec/msfile:synth.mzML median)" "$(f k:exec/msfile:synth.mzML cpu)" "$(f k:exec/msfile:synth.mzML rss)" \
    "kavro C++ peaks" "$(f k:peaks:synth.mzML min)" - "$mr" - - - - "≤ 1.1x of C++" \
    "$(met "$mr" 1.1)$(status k:exec/msfile:synth.mzML -)"
  for file in synth.mzML small_spectra.mzML; do
    lr=$(ratio "$(f k:exec/loop:$file min)" "$(f k:peaks:$file min)")
    line "Java MsFile: all peaks, for (Spectrum s : file.spectra()) s.peaks()" "exec $file" \
      "$(f k:exec/loop:$file min)" "$(f k:exec/loop:$file median)" "$(f k:exec/loop:$file cpu)" \
      "$(f k:exec/loop:$file rss)" "kavro C++ peaks" "$(f k:peaks:$file min)" - "$lr" - - - - "≤ 1.1x of C++" \
      "$(met "$lr" 1.1)$(status k:exec/loop:$file -)"
  done
  sr=$(ratio "$(f k:open/saved:synth.mzML.gz min)" "$(f k:open:synth.mzML.gz min)")
  line "reopen of a gzip mzML with the index its first open saved" "open synth.mzML.gz" \
    "$(f k:open/saved:synth.mzML.gz min)" "$(f k:open/saved:synth.mzML.gz median)" \
    "$(f k:open/saved:synth.mzML.gz cpu)" "$(f k:open/saved:synth.mzML.gz rss)" "first open" \
    "$(f k:open:synth.mzML.gz min)" - "$sr" - - - - "≤ 0.05x of the first" \
    "$(met "$sr" 0.05)$(status k:open/saved:synth.mzML.gz -)"
  ir=$(ratio "$(f k:last:synth5k_igzip.mzML.gz min)" "$(f k:last:synth5k.mzML.gz min)")
  line "file reader: open + count + last spectrum, self-indexed gzip (pymzML)" "last synth5k_igzip.mzML.gz" \
    "$(f k:last:synth5k_igzip.mzML.gz min)" "$(f k:last:synth5k_igzip.mzML.gz median)" \
    "$(f k:last:synth5k_igzip.mzML.gz cpu)" "$(f k:last:synth5k_igzip.mzML.gz rss)" "one gzip member" \
    "$(f k:last:synth5k.mzML.gz min)" - "$ir" - - - - "≤ 0.05x of one member" \
    "$(met "$ir" 0.05)$(status k:last:synth5k_igzip.mzML.gz k:last:synth5k.mzML.gz)"
  pr=$(ratio "$(f k:exec/msfile2:synth.mzML min)" "$(f k:exec/msfile:synth.mzML min)")
  line "Java MsFile: all peaks, parallel on two threads" "exec synth.mzML" "$(f k:exec/msfile2:synth.mzML min)" \
    "$(f k:exec/msfile2:synth.mzML median)" "$(f k:exec/msfile2:synth.mzML cpu)" \
    "$(f k:exec/msfile2:synth.mzML rss)" "one thread" "$(f k:exec/msfile:synth.mzML min)" - "$pr" - - - - \
    "≤ 0.6x of one" "$(met "$pr" 0.6)$(status k:exec/msfile2:synth.mzML -)"
  or=$(ratio "$(f k:exec/open2:synth.mzML.gz min)" "$(f k:exec/open1:synth.mzML.gz min)")
  line "Java MsFile: two opens on two threads" "exec synth.mzML.gz" "$(f k:exec/open2:synth.mzML.gz min)" \
    "$(f k:exec/open2:synth.mzML.gz median)" "$(f k:exec/open2:synth.mzML.gz cpu)" \
    "$(f k:exec/open2:synth.mzML.gz rss)" "one open" "$(f k:exec/open1:synth.mzML.gz min)" - "$or" - - - - \
    "≤ 1.2x of one" "$(met "$or" 1.2)$(status k:exec/open2:synth.mzML.gz -)"
  oo=$(ratio "$(f k:exec/openonly:synth.mzML.gz min)" "$(f k:exec/open1:synth.mzML.gz min)")
  line "Java MsFile: open alone (no saved index)" "exec synth.mzML.gz" "$(f k:exec/openonly:synth.mzML.gz min)" \
    "$(f k:exec/openonly:synth.mzML.gz median)" "$(f k:exec/openonly:synth.mzML.gz cpu)" \
    "$(f k:exec/openonly:synth.mzML.gz rss)" "open and count" "$(f k:exec/open1:synth.mzML.gz min)" - "$oo" - - - - \
    "≤ 0.05x of open and count" "$(met "$oo" 0.05)$(status k:exec/openonly:synth.mzML.gz -)"
  for k in k:spectrumat:synth.mzML k:spectrumat:synth.mzML.gz; do
    line "time index from every header + 1000 random spectrumAt (median ms per lookup)" \
      "$(f $k mode) $(basename "$(f $k file)")" "$(f $k min)" "$(f $k median)" "$(f $k cpu)" "$(f $k rss)" - - - \
      "$(f $k ms_per_read) ms/lookup" - - - - "(no target)" "$(status $k -)"
  done
  xr=$(ratio "$(f k:xic1000:synth.mzML min)" "$(f k:xic1:synth.mzML min)")
  line "XIC of 1000 targets, all MS1, 10 ppm" "xic1000 synth.mzML" "$(f k:xic1000:synth.mzML min)" \
    "$(f k:xic1000:synth.mzML median)" "$(f k:xic1000:synth.mzML cpu)" "$(f k:xic1000:synth.mzML rss)" "XIC of 1" \
    "$(f k:xic1:synth.mzML min)" - "$xr" - - - - "≤ 1.5x of one" "$(met "$xr" 1.5)$(status k:xic1000:synth.mzML -)"
  for mode in continuous processed; do
    k1=k:image1:image-$mode.imzML k1000=k:image1000:image-$mode.imzML
    ir=$(ratio "$(f $k1000 min)" "$(f $k1 min)")
    line "ion images of 1000 targets, 200 x 150 pixels ($mode)" "image1000 image-$mode.imzML" "$(f $k1000 min)" \
      "$(f $k1000 median)" "$(f $k1000 cpu)" "$(f $k1000 rss)" "images of 1" "$(f $k1 min)" - "$ir" - - - - \
      "≤ 1.5x of one" "$(met "$ir" 1.5)$(status $k1000 -)"
    pr=$(ratio "$(f $k1 min)" "$(f k:peaks:image-$mode.imzML min)")
    line "ion image of 1 target ($mode)" "image1 image-$mode.imzML" "$(f $k1 min)" "$(f $k1 median)" \
      "$(f $k1 cpu)" "$(f $k1 rss)" "all peaks" "$(f k:peaks:image-$mode.imzML min)" - "$pr" - - - - \
      "(reference)" "$(status $k1 -)"
  done
  pr1=$(ratio "$(f k:xic1:synth.mzML min)" "$(f k:ms1peaks:synth.mzML min)")
  line "XIC of 1 target, all MS1, 10 ppm" "xic1 synth.mzML" "$(f k:xic1:synth.mzML min)" \
    "$(f k:xic1:synth.mzML median)" "$(f k:xic1:synth.mzML cpu)" "$(f k:xic1:synth.mzML rss)" "all MS1 peaks, one thread" \
    "$(f k:ms1peaks:synth.mzML min)" - "$pr1" - - - - "≤ 1x of reading them" "$(met "$pr1" 1)$(status k:xic1:synth.mzML -)"
  echo
  echo "Baseline child RSS: kavro $(f k:baseline:- rss) MiB. Raw outputs: $RES"
} | tee "$RES/table.md"

# ---- the Python module against pymzML, and kavro.dask on one and two workers ----
if [ -d "$BUILD/python/kavro" ]; then
  step "Python: kavro and pymzML"
  python=$(sed -n 's/^KAVRO_PYTHON_EXECUTABLE:INTERNAL=//p' "$BUILD/CMakeCache.txt")
  PYTHONPATH="$BUILD/python" "${python:-python3}" "$KAVRO_ROOT/bench/python_bench.py" table "$DIR" "$REPS" \
    synth.mzML synth.mzML.gz openms.mzML small_spectra.mzML 2>>"$RES/python.log" | tee -a "$RES/table.md"
fi
