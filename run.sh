#!/usr/bin/env bash
# Builds what it runs -- libtarnwell and kavro-vask.jar, Release, in build-run/ -- then
# runs VaskDump, a Java program that reads a data file through the MsFile API and prints
# its run, instrument and spectrum table. Tests and benchmarks are built by ./test.sh and
# ./bench.sh.
#   ./run.sh [FILE] [--peaks N] [--scan S] [--svg OUT.svg] [--tic OUT.svg]
#   ./run.sh --python [FILE]   builds the Python module kavro instead and reads FILE with it
# Without FILE it reads the bundled sample testdata/GNPSExport_1_out.mgf.
set -euo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KAVRO_ROOT/scripts/setup.sh"

build="$KAVRO_ROOT/build-run"
kavro_install_packages
cmake -S "$KAVRO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF >/dev/null
if [ "${1:-}" = --python ]; then
  cmake --build "$build" -j "$(nproc)" --target kavro_python >&2
  # The python3 the module is built for (Debian's /usr/bin/python3, with numpy), never
  # whatever python3 comes first on the PATH.
  python=$(sed -n 's/^KAVRO_PYTHON_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
  echo "Reading with $python; your own scripts: PYTHONPATH=$build/python $python SCRIPT.py" >&2
  exec env PYTHONPATH="$build/python" "$python" -c '
import sys, kavro
with kavro.open(sys.argv[1]) as f:
    print(f.name, "-", f.run_info().file_format, "-", len(f), "spectra,", f.chromatogram_count(), "chromatograms")
    for s in f[:10]:
        print(f"{s.index:6d} {s.native_id:40.40s} MS{s.ms_level or 0} rt {s.retention_time or 0:9.3f} "
              f"{s.mz.size:6d} peaks  TIC {s.intensity.sum():.6g}")
' "${2:-$KAVRO_ROOT/testdata/GNPSExport_1_out.mgf}"
fi
cmake --build "$build" -j "$(nproc)" --target kavro_vask_jar >&2
progress=false
if [ -t 2 ]; then progress=true; fi
# The jar carries libtarnwell: nothing else goes on the class path or the library path.
exec java \
  -Dorvant.kavro.sample="$KAVRO_ROOT/testdata/GNPSExport_1_out.mgf" \
  -Dorvant.kavro.progress=$progress \
  -cp "$build/java/kavro-vask.jar" orvant.kavro.vaskdump.VaskDump "$@"
