#!/usr/bin/env bash
# Builds kavro, then runs the main job.
#   ./run.sh ACCESSION   prints a vocabulary term (accession, name, definition, parents)
set -euo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KAVRO_ROOT/scripts/setup.sh"

build="$KAVRO_ROOT/build"
kavro_setup "$build" >&2
exec "$build/tools/kavro-term/kavro-term" "${@:-MS:1000511}"
