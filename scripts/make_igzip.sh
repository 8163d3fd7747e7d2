#!/bin/sh
# Writes the self-indexed gzip fixtures of testdata/igzip/ (one gzip member per spectrum and
# chromatogram, the member table in the first header's comment) with Debian's python3-pymzml.
# Each source file gets the writer's default slot table (10000 slots) and a small one (just
# enough slots, 8-byte fields). The member headers carry the write time: files differ per run.
# Usage: sh scripts/make_igzip.sh   (from the top of the checkout)
set -e
out=testdata/igzip
for src in testdata/igzip/tiny3.mzML testdata/LCMS-centroided.mzML testdata/FileConverter_29_output.mzML \
           testdata/MzMLFile_6_compressed.mzML; do
    base=$(basename "$src" .mzML)
    # Head, one member per spectrum and chromatogram, the piece between the lists, the tail.
    slots=$(( $(grep -c '<spectrum ' "$src" || true) + $(grep -c '<chromatogram ' "$src" || true) + 3 ))
    /usr/bin/python3 -c 'import sys; from pymzml.utils.utils import index_gzip; index_gzip(sys.argv[1], sys.argv[2], max_idx=int(sys.argv[3]), idx_len=8)' \
        "$src" "$out/$base.small.mzML.gz" "$slots"
    /usr/bin/python3 -c 'import sys; from pymzml.utils.utils import index_gzip; index_gzip(sys.argv[1], sys.argv[2])' \
        "$src" "$out/$base.default.mzML.gz"
    for f in "$out/$base.small.mzML.gz" "$out/$base.default.mzML.gz"; do
        zcat "$f" | cmp -s - "$src" || echo "note: $f does not decompress to $src byte for byte"
    done
done
