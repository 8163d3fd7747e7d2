#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, address and undefined-behaviour
# sanitizers) and runs them one after the other, SECONDS each (default 60).
#   ./fuzz.sh [SECONDS] [TARGET...]   targets: sax_parser binary_decoder zstd_decoder gzip_stream
#                                     gzip_member_table saved_index reader_data open_file imzml_offsets
# Build tree: build-libfuzzer/. Corpora grow in build-libfuzzer/corpus/TARGET, seeded
# from testdata/ (seeds are rebuilt every run in build-libfuzzer/seeds/TARGET). A crash,
# leak, timeout (10 s) or out-of-memory input (2 GB) is saved in
# build-libfuzzer/findings/TARGET/ and makes the script exit with status 1; replay one
# with build-libfuzzer/fuzz/fuzz_TARGET FILE. Each run's output: build-libfuzzer/logs/.
# After open_file, its corpus is read once more through kavro-vask.jar (built in build/),
# the library as shipped: a read that ends the VM or breaks the count fails the script.
set -euo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KAVRO_ROOT/scripts/setup.sh"
KAVRO_PACKAGES="$KAVRO_PACKAGES clang libclang-rt-14-dev"

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(sax_parser binary_decoder zstd_decoder gzip_stream gzip_member_table saved_index
                                     reader_data open_file imzml_offsets)

kavro_install_packages
build=$KAVRO_ROOT/build-libfuzzer
cmake -S "$KAVRO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DKAVRO_SANITIZE=ON -DKAVRO_BUILD_FUZZ=ON \
  -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF -DKAVRO_BUILD_JAVA=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Seeds: the input layouts are described at the top of each fuzz/*.cpp.
data=$KAVRO_ROOT/testdata
xml_files=("$data"/*.mzML "$data"/*.mzXML "$data"/btdx/*.xml)
selector() {  # first byte of an open_file input: which name the file gets
  case "$1" in
    *.mzML|*.mzML.gz) echo 0 ;; *.mzXML|*.mzXML.gz) echo 1 ;; *.mgf|*.mgf.gz) echo 2 ;; *) echo 3 ;;
  esac
}
byte() { printf "\\$(printf %03o "$1")"; }
seed_sax_parser() {
  for f in "${xml_files[@]}"; do { byte 51; head -c 65536 "$f"; } >"$1/$(basename "$f")"; done
}
seed_binary_decoder() {
  local f i=0 text c
  for f in "${xml_files[@]}"; do
    { grep -ohE '<(binary|peaks)[^>]*>[^<]{1,4096}</' "$f" || true; } | sed -n '1,12p' | sed -E 's/^<[^>]*>//; s/<\/$//' |
      while IFS= read -r text; do
        i=$((i + 1))
        for c in 0 1 2 3 4 5 6 7; do { byte "$c"; printf %s "$text"; } >"$1/$(basename "$f")-$i-$c"; done
      done
  done
  for c in 8 12 24 29; do { byte "$c"; head -c 4096 "$data/MzXMLFile_1.mzXML"; } >"$1/raw-$c"; done
}
seed_zstd_decoder() {
  # The zstd frames of the zstd test files, under the settings each transform needs
  # (float, double; plain, shuffled, dictionary; the three MS-Numpress kinds), no declared
  # length; then plain bytes the target frames itself.
  local f c
  for f in "$data"/zstd/*.mzML; do
    { grep -ohE '<binary>[^<]{1,8192}</' "$f" || true; } | sed -n '1,6p' | sed -E 's/^<binary>//; s/<\/$//' | {
      i=0
      while IFS= read -r text; do
        i=$((i + 1))
        for c in 0 1 8 9 16 17 56 88 120; do
          { byte "$c"; byte 255; byte 255; printf %s "$text" | base64 -d 2>/dev/null; } >"$1/$(basename "$f")-$i-$c"
        done
      done
    }
  done
  for c in 128 129 130 131 132 137 145 153 184; do
    { byte "$c"; byte 200; byte 0; head -c 1600 "$data/MzXMLFile_1.mzXML"; } >"$1/framed-$c"
  done
}
seed_gzip_member_table() {  # self-indexed files, the larger ones cut (their tables then refused)
  local f
  for f in "$data"/igzip/*.gz; do head -c 131072 "$f" >"$1/$(basename "$f")"; done
}
seed_gzip_stream() {
  # read 100000, seek to 5, read 16, tell, seek from the end -10, read 16, seek 0, get
  local ops='\001\240\206\001\000\003\005\000\000\000\000\020\000\000\000\007\000\000\000\000\005\012\000\000\000\000\020\000\000\000\013\000\000\000\000\002\000\000\000\000'
  local f flags
  for flags in 1 7 9 17 49 65 97 135 255; do
    { byte "$flags"; byte 8; printf "$ops"; cat "$data/MzXMLFile_1.mzXML"; } >"$1/wrap-$flags"
  done
  for f in "$data"/*.gz "$data"/btdx/*.gz; do { byte 0; byte 8; printf "$ops"; cat "$f"; } >"$1/$(basename "$f")"; done
}
seed_saved_index() {  # the saved index of the target's own gzip file
  "$build/fuzz/fuzz_saved_index" -write_seed="$1" >/dev/null 2>&1
}
seed_reader_data() {  # the readers' data of the target's own gzip mzML file
  "$build/fuzz/fuzz_reader_data" -write_seed="$1" >/dev/null 2>&1
}
seed_open_file() {
  local f
  for f in "$data"/*.mzML "$data"/*.mzXML "$data"/*.mgf "$data"/btdx/*.xml "$data"/*.gz "$data"/btdx/*.gz; do
    { byte "$(selector "$f")"; cat "$f"; } >"$1/$(basename "$f")"
    if [ "$(stat -c %s "$f")" -lt 40000 ] && [[ "$f" != *.gz ]]; then
      { byte $(($(selector "$f") + 4)); cat "$f"; } >"$1/$(basename "$f").wrapped"
    fi
  done
}
seed_imzml_offsets() {  # the grids' arrays: offsets and lengths of their first two spectra, then the .ibd
  python3 - "$1" "$data/imzml" <<'PY'
import re, struct, sys
out, folder = sys.argv[1], sys.argv[2]
for name, types in (("grid-continuous", [0, 0, 0, 0]), ("grid-processed", [2, 6, 2, 6])):
    doc = open(f"{folder}/{name}.imzML").read()
    terms = [int(v) for v in re.findall(r'name="external (?:offset|array length|encoded length)" value="(\d+)"', doc)]
    head = b""
    for k in range(4):  # each array's length, offset, encoded length as the document lists them
        length, offset, encoded = terms[3 * k:3 * k + 3]
        head += struct.pack("<III", offset, length, encoded)
    head += bytes(types) + bytes(12)  # data types (bits 1-2), the stated UUID the .ibd's
    open(f"{out}/{name}", "wb").write(head + open(f"{folder}/{name}.ibd", "rb").read())
PY
}
declare -A max_len=([sax_parser]=65536 [binary_decoder]=65536 [zstd_decoder]=65536 [gzip_stream]=65536
                   [gzip_member_table]=131072 [saved_index]=131072 [reader_data]=65536 [open_file]=131072
                   [imzml_offsets]=131072)

status=0
for t in "${targets[@]}"; do
  seeds=$build/seeds/$t corpus=$build/corpus/$t findings=$build/findings/$t
  rm -rf "$seeds" && mkdir -p "$seeds" "$corpus" "$findings" "$build/logs"
  "seed_$t" "$seeds"
  log=$build/logs/$t.log
  dict=()
  [[ $t == sax_parser || $t == open_file ]] && dict=(-dict="$KAVRO_ROOT/fuzz/formats.dict")
  echo "fuzz_$t: ${seconds}s (log: $log)"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="${max_len[$t]}" "${dict[@]}" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1; then
    status=1
    echo "fuzz_$t: FINDING, see $log and $findings/" >&2
    grep -E '^==[0-9]+==ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 5 >&2 || true
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" | tr '\n' ' ' || true
  echo
done

# The whole-file inputs once more, through the library users run: the copy packed in
# kavro-vask.jar (the C++ library linked in, no sanitizers), in a JVM.
if [[ " ${targets[*]} " == *" open_file "* ]]; then
  jar_build=$KAVRO_ROOT/build
  cmake -S "$KAVRO_ROOT" -B "$jar_build" >/dev/null
  cmake --build "$jar_build" -j "$(nproc)" --target kavro_vask_jar kavro_vask_tests >/dev/null
  log=$build/logs/open_file-jar.log
  echo "open_file through kavro-vask.jar (log: $log)"
  if ! env -u LD_LIBRARY_PATH java -cp "$jar_build/java/kavro-vask-tests.jar:$jar_build/java/kavro-vask.jar:/usr/share/java/junit-platform-console-standalone.jar" \
      orvant.kavro.ReplayFiles "$build/corpus/open_file" "$build/seeds/open_file" "$build/findings/open_file" \
      >"$log" 2>&1; then
    status=1
    echo "open_file through the jar: FAILED, the last input named in $log" >&2
    tail -n 3 "$log" >&2
  fi
  tail -n 1 "$log"
fi
exit $status
