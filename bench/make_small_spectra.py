#!/usr/bin/env python3
"""Writes a large indexed mzML of many small spectra for bench.sh: the spectra of a small
real mzML repeated, each copy with fresh ids and positions, its uncompressed arrays
zlib-compressed, and a correct spectrum index, index offset and SHA-1 checksum.

  make_small_spectra.py SOURCE OUT [COUNT]   COUNT spectra in all (default 30000)

SOURCE is plain or indexed mzML 1.1 with spectra only (no chromatogramList). A spectrum's
fresh id is its source id with the trailing number replaced by its new position + 1
(an id without one gets "_N" appended), and references to a spectrum of the same copy
follow it. Running it twice gives byte-identical files.
"""
import base64
import hashlib
import re
import sys
import zlib

SPECTRUM = re.compile(rb"<spectrum\s.*?</spectrum>", re.S)
ARRAY = re.compile(rb"<binaryDataArray\b.*?</binaryDataArray>", re.S)
BINARY = re.compile(rb"<binary>(.*?)</binary>", re.S)
NO_COMPRESSION = re.compile(rb'<cvParam\b[^>]*\baccession="MS:1000576"[^>]*/>')
ZLIB = b'<cvParam cvRef="MS" accession="MS:1000574" name="zlib compression" value=""/>'


def fail(message):
    sys.exit(f"make_small_spectra.py: {message}")


def zlib_array(array):
    """The binaryDataArray with uncompressed data zlib-compressed (level 6), as is otherwise."""
    if not NO_COMPRESSION.search(array):
        return array
    m = BINARY.search(array)
    encoded = base64.b64encode(zlib.compress(base64.b64decode(m.group(1)), 6))
    array = array[:m.start(1)] + encoded + array[m.end(1):]
    array = NO_COMPRESSION.sub(ZLIB, array, count=1)
    return re.sub(rb'encodedLength="\d+"', b'encodedLength="%d"' % len(encoded), array, count=1)


def fresh_id(old, position):
    m = re.search(rb"\d+$", old)
    return old[:m.start()] + b"%d" % (position + 1) if m else old + b"_%d" % position


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    source, out = argv[0], argv[1]
    count = int(argv[2]) if len(argv) == 3 else 30000
    text = open(source, "rb").read()
    if b"<chromatogramList" in text:
        fail(f"{source} has chromatograms; give a file of spectra only")
    start, end = text.find(b"<mzML"), text.find(b"</mzML>")
    spectra = [m for m in SPECTRUM.finditer(text, start, end)]
    if start < 0 or end < 0 or not spectra:
        fail(f"{source} is no mzML with spectra")
    declaration = text[:text.find(b"?>") + 2] if text.startswith(b"<?xml") else b'<?xml version="1.0"?>'
    head = text[start:spectra[0].start()]
    head = re.sub(rb'(<spectrumList\b[^>]*\bcount=")\d+"', rb'\g<1>%d"' % count, head, count=1)
    between = text[spectra[0].end():spectra[1].start()] if len(spectra) > 1 else b"\n"
    tail = text[spectra[-1].end():end + len(b"</mzML>")]
    blocks = [ARRAY.sub(lambda a: zlib_array(a.group(0)), m.group(0)) for m in spectra]
    old_ids = [re.search(rb'\bid="([^"]*)"', b).group(1) for b in blocks]

    body = [declaration, b'\n<indexedmzML xmlns="http://psi.hupo.org/ms/mzml" '
            b'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            b'xsi:schemaLocation="http://psi.hupo.org/ms/mzml '
            b'http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd">\n', head]
    size = sum(len(b) for b in body)
    offsets = []
    for position in range(count):
        copy_start = position - position % len(blocks)
        block = blocks[position % len(blocks)]
        ids = {old: fresh_id(old, copy_start + k) for k, old in enumerate(old_ids)}
        new_id = ids[old_ids[position % len(blocks)]]
        block = re.sub(rb'\bid="[^"]*"', b'id="%s"' % new_id, block, count=1)
        block = re.sub(rb'\bindex="\d+"', b'index="%d"' % position, block, count=1)
        block = re.sub(rb'\bspectrumRef="([^"]*)"', lambda r: b'spectrumRef="%s"' % ids.get(r.group(1), r.group(1)),
                       block)
        offsets.append((new_id, size))
        piece = block + (between if position + 1 < count else b"")
        body.append(piece)
        size += len(piece)
    body.append(tail + b"\n")
    size += len(tail) + 1
    index = [b'<indexList count="1">\n<index name="spectrum">\n']
    index += [b'<offset idRef="%s">%d</offset>\n' % (i, o) for i, o in offsets]
    index.append(b"</index>\n</indexList>\n")
    index_offset = size
    body += index
    body.append(b"<indexListOffset>%d</indexListOffset>\n<fileChecksum>" % index_offset)
    sha1 = hashlib.sha1()
    for b in body:
        sha1.update(b)
    body.append(sha1.hexdigest().encode() + b"</fileChecksum>\n</indexedmzML>\n")
    with open(out, "wb") as f:
        f.writelines(body)


if __name__ == "__main__":
    main(sys.argv[1:])
