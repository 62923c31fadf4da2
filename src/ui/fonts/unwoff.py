#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 file into the TrueType/OpenType file it was made from (lossless)."""
import struct, sys, zlib

def unwoff(data: bytes) -> bytes:
    sig, flavor, length, num_tables = struct.unpack(">4sIIH", data[:14])
    assert sig == b"wOFF", "not a WOFF 1.0 file"
    entries = []
    for i in range(num_tables):
        tag, off, comp_len, orig_len, checksum = struct.unpack(">4sIIII", data[44 + 20 * i: 64 + 20 * i])
        raw = data[off:off + comp_len]
        table = zlib.decompress(raw) if comp_len < orig_len else raw
        assert len(table) == orig_len
        entries.append((tag, checksum, table))
    entries.sort(key=lambda e: e[0])
    search = 1
    sel = 0
    while search * 2 <= num_tables:
        search *= 2
        sel += 1
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search * 16, sel, num_tables * 16 - search * 16))
    offset = 12 + 16 * num_tables
    body = bytearray()
    for tag, checksum, table in entries:
        out += struct.pack(">4sIII", tag, checksum, offset + len(body), len(table))
        body += table + b"\0" * ((4 - len(table) % 4) % 4)
    return bytes(out + body)

if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        sfnt = unwoff(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(sfnt)
