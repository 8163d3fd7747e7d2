#!/usr/bin/python3
"""Writes the self-indexed gzip files of testdata/igzip/ whose member table names spectra
outside the document's spectrum list, while the content is a whole document of its own.

Run from the repository root: /usr/bin/python3 scripts/make_igzip_outside_list.py
From testdata/igzip/tiny3.mzML, laid out as scripts/make_igzip_miscount.py lays them out
(the member table in the first header's comment, version 1, 8-byte fields, 8 slots). The
table's spectrum members hold spectra of the same index and id whose m/z array is 10, 20
instead of the file's:
  tiny3.after-root.mzML.gz  "Head" holds the whole document, then members "1" "2" "3" of
                            those spectra after its root element, then "tail"
  tiny3.in-comment.mzML.gz  "Head" ends with the opening of a comment, members "1" "2" "3"
                            hold those spectra inside it, and "junk" closes the comment
                            before the document's own spectra and the rest
Each decompresses to a document whose spectra are tiny3's. The output is the same on every run.
"""
import os
import re

from igzip_table import igzip

SRC = os.path.join("testdata", "igzip", "tiny3.mzML")
OTHER_MZ = b"AAAAAAAAJEAAAAAAAAA0QA=="  # 10.0, 20.0 as little-endian doubles


def main():
    text = open(SRC, "rb").read()
    starts = [m.start() for m in re.finditer(rb"      <spectrum ", text)]
    end = text.index(b"    </spectrumList>")
    head, spectra, rest = text[:starts[0]], [text[a:b] for a, b in zip(starts, starts[1:] + [end])], text[end:]
    other = [re.sub(rb"<binary>[^<]*</binary>", b"<binary>" + OTHER_MZ + b"</binary>", s, count=1) for s in spectra]
    files = {
        "tiny3.after-root.mzML.gz": [("Head", text)] + [(str(k + 1), s) for k, s in enumerate(other)] +
                                    [("tail", b"\n")],
        "tiny3.in-comment.mzML.gz": [("Head", head + b"<!--\n")] + [(str(k + 1), s) for k, s in enumerate(other)] +
                                    [("junk", b"-->\n" + b"".join(spectra) + rest)],
    }
    for name, pieces in files.items():
        with open(os.path.join("testdata", "igzip", name), "wb") as f:
            f.write(igzip(pieces))


main()
