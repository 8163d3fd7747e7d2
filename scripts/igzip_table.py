"""Self-indexed gzip files as the fixture scripts of testdata/igzip/ write them: one gzip
member per piece, and the member table in the first header's comment (version 1, 8-byte
fields, 8 slots), laid out as tests/util/gzip/IgzipFixtures.hpp lays them out."""
import struct
import zlib

NAME_WIDTH = OFFSET_WIDTH = 8
SLOTS = 8


def member(text):
    """One gzip member without name or time: header, raw deflate data, trailer."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = c.compress(text) + c.flush()
    return (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03" + data +
            struct.pack("<II", zlib.crc32(text) & 0xFFFFFFFF, len(text) & 0xFFFFFFFF))


def field(text, width):
    return b"\xac" * (width - len(text)) + text


def igzip(pieces):
    head = b"\x1f\x8b\x08\x10\x00\x00\x00\x00\x02\x03"
    comment_size = 5 + SLOTS * (NAME_WIDTH + OFFSET_WIDTH) + 1
    members = [member(text) for _, text in pieces]
    offsets, at = [], len(head) + comment_size
    for k, m in enumerate(members):
        offsets.append(at if k == 0 else at + 10)
        at += len(m) - 10 if k == 0 else len(m)
    comment = b"FU\x01" + bytes([NAME_WIDTH, OFFSET_WIDTH])
    for (name, _), offset in zip(pieces, offsets):
        comment += field(name.encode(), NAME_WIDTH) + field(str(offset).encode(), OFFSET_WIDTH)
    comment += b"\x01" * (comment_size - 1 - len(comment)) + b"\x00"
    return head + comment + members[0][10:] + b"".join(members[1:])
