#!/usr/bin/python3
"""Writes the zstd-compressed mzML test files of testdata/zstd/ from real files of testdata/.

Run from the repository root with Debian's interpreter (needs python3-zstandard):
    /usr/bin/python3 scripts/make_zstd_mzml.py
Every binary data array of the first spectra (or chromatograms) of a source file is decoded (base64, and zlib
where its term says so) and written again under a zstd-family term, matched by accession;
encodedLength and the spectrum count are set to match, and a source's trailing index is
dropped (the files are plain mzML). Each file is also written gzip-compressed (level 9, no
name, time 0). The output is the same on every run.
"""
import base64
import gzip
import os
import re
import struct
import zlib

import zstandard

TESTDATA = "testdata"
OUT = os.path.join(TESTDATA, "zstd")
SPECTRA = 6
CHROMATOGRAMS = 4

# Element width by data-type term.
WIDTH = {"MS:1000521": 4, "MS:1000523": 8, "MS:1000519": 4, "MS:1000522": 8, "MS:1001479": 1}
# Vocabulary names of the terms written.
NAMES = {
    "MS:1003780": "zstd compression",
    "MS:1003781": "byte-shuffled zstd compression",
    "MS:1003782": "dictionary-encoded zstd compression",
    "MS:1003783": "MS-Numpress linear prediction compression followed by zstd compression",
    "MS:1003784": "MS-Numpress positive integer compression followed by zstd compression",
    "MS:1003785": "MS-Numpress short logged float compression followed by zstd compression",
}
# Source compression term -> (inflate zlib first, MS-Numpress+zstd term or None).
SOURCE = {
    "MS:1000576": (False, None), "MS:1000574": (True, None),
    "MS:1002312": (False, "MS:1003783"), "MS:1002313": (False, "MS:1003784"), "MS:1002314": (False, "MS:1003785"),
    "MS:1002746": (True, "MS:1003783"), "MS:1002747": (True, "MS:1003784"), "MS:1002748": (True, "MS:1003785"),
}


def zstd(data):
    return zstandard.ZstdCompressor(level=3).compress(data)


def shuffle(buf, width):
    n = len(buf) // width
    assert n * width == len(buf)
    return bytes(buf[j * width + i] for i in range(width) for j in range(n))


def dictionary(buf, width):
    """Dictionary payload: D, K, shuffled distinct values (ascending by unsigned bit
    pattern), shuffled indices of the fewest bytes that hold K - 1."""
    if not buf:
        return b""
    keys = [buf[k:k + width] for k in range(0, len(buf), width)]
    distinct = sorted(set(keys), key=lambda b: int.from_bytes(b, "little"))
    pos = {k: i for i, k in enumerate(distinct)}
    iw = next(w for w in (1, 2, 4, 8) if len(distinct) <= 1 << (8 * w))
    values = b"".join(distinct)
    indices = b"".join(pos[k].to_bytes(iw, "little") for k in keys)
    return struct.pack("<QQ", 16 + len(values), len(distinct)) + shuffle(values, width) + shuffle(indices, iw)


def recode(array, mode):
    """One binaryDataArray element rewritten in `mode`: "zstd", "shuffle", "dict" or "numpress"."""
    dtype = re.search(r'accession="(MS:10005(19|20|21|22|23)|MS:1001479)"', array).group(1)
    term = re.search(r'<cvParam [^>]*accession="(MS:1000576|MS:1000574|MS:100231[234]|MS:100274[678])"[^>]*/>', array)
    binary = re.search(r"<binary>([^<]*)</binary>", array)
    inflate, numpress_term = SOURCE[term.group(1)]
    raw = base64.b64decode(binary.group(1)) if binary else b""
    if inflate and raw:
        raw = zlib.decompress(raw)
    if mode == "numpress":
        assert numpress_term, "no MS-Numpress array"
        new_term, payload = numpress_term, raw
    elif mode == "zstd":
        new_term, payload = "MS:1003780", raw
    elif mode == "shuffle":
        new_term, payload = "MS:1003781", shuffle(raw, WIDTH[dtype])
    else:
        new_term, payload = "MS:1003782", dictionary(raw, WIDTH[dtype])
    text = base64.b64encode(zstd(payload)).decode()
    out = array.replace(term.group(0), '<cvParam cvRef="MS" accession="%s" name="%s" />' % (new_term, NAMES[new_term]))
    out = re.sub(r"<binary>[^<]*</binary>|<binary\s*/>", "<binary>%s</binary>" % text, out)
    return re.sub(r'encodedLength="\d+"', 'encodedLength="%d"' % len(text), out)


def subset(source, mode, count, element="spectrum"):
    """The first `count` spectra (or chromatograms) of a source file with every array
    rewritten in `mode`, as a plain mzML file."""
    with open(os.path.join(TESTDATA, source), encoding="latin-1") as f:
        text = f.read()
    first = text.index("<%s " % element)
    first = text.rindex("\n", 0, first) + 1
    end = text.index("</%sList>" % element)
    end = text.rindex("\n", 0, end) + 1
    head = re.sub(r"<indexedmzML[^>]*>\n", "", text[:first])
    head = re.sub(r'(<%sList count=")\d+' % element, r"\g<1>%d" % count, head)
    items = re.findall(r"[ \t]*<%s .*?</%s>\n" % (element, element), text[first:end], re.S)[:count]
    items = [re.sub(r"<binaryDataArray .*?</binaryDataArray>", lambda m: recode(m.group(0), mode), s, flags=re.S)
             for s in items]
    tail = text[end:text.index("</mzML>")] + "</mzML>\n"
    return head + "".join(items) + tail


def write(name, content):
    data = content.encode("latin-1")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    with open(os.path.join(OUT, name + ".gz"), "wb") as f:
        f.write(gzip.compress(data, 9, mtime=0))
    print("wrote", name, len(data), "bytes")


def main():
    os.makedirs(OUT, exist_ok=True)
    for mode, name in (("zstd", "zstd"), ("shuffle", "shuffle-zstd"), ("dict", "dict-zstd")):
        write("LCMS-centroided.%s.mzML" % name, subset("LCMS-centroided.mzML", mode, SPECTRA))
    write("FileConverter_29.numpress-zstd.mzML", subset("FileConverter_29_output.mzML", "numpress", SPECTRA))
    write("Spyogenes.chrom.shuffle-zstd.mzML", subset("Spyogenes.chrom.mzML", "shuffle", CHROMATOGRAMS, "chromatogram"))


if __name__ == "__main__":
    main()
