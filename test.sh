#!/usr/bin/env bash
# Builds kavro and runs every test through ctest.
#   ./test.sh              normal build (build/)
#   ./test.sh --sanitize   address + undefined-behaviour sanitizer build (build-sanitize/)
set -euo pipefail
KAVRO_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KAVRO_ROOT/scripts/setup.sh"

build="$KAVRO_ROOT/build"
opts=()
for a in "$@"; do
  case "$a" in
    --sanitize) build="$KAVRO_ROOT/build-sanitize"; opts+=(-DKAVRO_SANITIZE=ON -DKAVRO_BUILD_BENCH=OFF) ;;
    *) echo "usage: ./test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done

kavro_setup "$build" "${opts[@]}"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
