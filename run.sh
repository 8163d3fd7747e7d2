#!/usr/bin/env bash
# Builds kavro, then runs the main job: VaskDump, a Java program that reads a data file
# through the Java binding (kavro-vask.jar and libtarnwell.so) and prints its run
# header, instrument record and scan table.
#   ./run.sh [FILE] [--peaks N] [--scan S] [--svg OUT.svg] [--tic OUT.svg]
# Without FILE it reads the bundled sample testdata/GNPSExport_1_out.mgf.
set -euo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KAVRO_ROOT/scripts/setup.sh"

build="$KAVRO_ROOT/build"
kavro_setup "$build" >&2
progress=false
if [ -t 2 ]; then progress=true; fi
exec java \
  -Dorvant.kavro.tarnwell.library="$build/binding/libtarnwell.so" \
  -Dorvant.kavro.sample="$KAVRO_ROOT/testdata/GNPSExport_1_out.mgf" \
  -Dorvant.kavro.progress=$progress \
  -cp "$build/java/kavro-vask.jar" orvant.kavro.vaskdump.VaskDump "$@"
