#!/usr/bin/python3
"""Writes the self-indexed gzip files of testdata/igzip/ whose member table and spectrumList
count agree (3 spectra) while their content holds another number of spectra.

Run from the repository root: /usr/bin/python3 scripts/make_igzip_miscount.py
From testdata/igzip/tiny3.mzML, one member per piece ("Head" up to the spectrumList start
tag, "1" "2" "3", then "tail"), the member table in the first header's comment (version 1,
8-byte fields, 8 slots), laid out as tests/util/gzip/IgzipFixtures.hpp lays them out:
  tiny3.fewer.mzML.gz  member "3" holds a comment instead of spectrum 2: 2 spectra
  tiny3.more.mzML.gz   member "2" holds spectra 1 and 2, member "3" a fourth spectrum
                       (index 3, id scan=4): 4 spectra
The output is the same on every run.
"""
import os
import re

from igzip_table import igzip

SRC = os.path.join("testdata", "igzip", "tiny3.mzML")


def main():
    text = open(SRC, "rb").read()
    starts = [m.start() for m in re.finditer(rb"      <spectrum ", text)]
    end = text.index(b"    </spectrumList>")
    head, spectra, tail = text[:starts[0]], [text[a:b] for a, b in zip(starts, starts[1:] + [end])], text[end:]
    fourth = spectra[2].replace(b'index="2" id="scan=3"', b'index="3" id="scan=4"')
    files = {
        "tiny3.fewer.mzML.gz": [spectra[0], spectra[1], b"      <!-- spectrum 2 left out -->\n"],
        "tiny3.more.mzML.gz": [spectra[0], spectra[1] + spectra[2], fourth],
    }
    for name, middle in files.items():
        pieces = [("Head", head)] + [(str(k + 1), s) for k, s in enumerate(middle)] + [("tail", tail)]
        with open(os.path.join("testdata", "igzip", name), "wb") as f:
            f.write(igzip(pieces))


main()
