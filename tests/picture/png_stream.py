#!/usr/bin/env python3
"""Reads a PNG's image data the long way, with nothing but Python's zlib:
every chunk's check sum, IHDR first and IEND last with nothing after it,
the IDAT chunks one after another, their data one zlib stream (its check
value verified by zlib) that inflates to exactly the rows and has nothing
after its end, and each row unfiltered here. Writes the samples as PNG
stores them (rows top first, 16-bit samples big-endian) to OUT and prints
how many rows used each filter type and how many IDAT chunks there are.

    png_stream.py PICTURE.png OUT
"""
import struct
import sys
import zlib


def fail(why):
    sys.exit("png_stream.py: " + why)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    at = 8
    while at < len(data):
        if at + 12 > len(data):
            fail("a chunk cut short")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail("a wrong check sum in " + kind.decode("latin-1"))
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(kind, line, above, pixel):
    out = bytearray(line)
    for i in range(len(out)):
        a = out[i - pixel] if i >= pixel else 0
        b = above[i]
        c = above[i - pixel] if i >= pixel else 0
        guess = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out[i] = (out[i] + guess) & 0xFF
    return out


def main():
    if len(sys.argv) != 3:
        fail("usage: png_stream.py PICTURE.png OUT")
    listed = list(chunks(open(sys.argv[1], "rb").read()))
    kinds = [kind for kind, _ in listed]
    if kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or kinds.count(b"IEND") != 1:
        fail("IHDR is not first or IEND not last")
    first = kinds.index(b"IDAT")
    count = kinds.count(b"IDAT")
    if kinds[first:first + count] != [b"IDAT"] * count:
        fail("the IDAT chunks are not one after another")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", listed[0][1])
    if colour != 2 or interlace != 0 or depth not in (8, 16):
        fail("not an RGB picture of 8 or 16 bits, without interlace")
    stream = zlib.decompressobj()
    rows = stream.decompress(b"".join(body for kind, body in listed if kind == b"IDAT"))
    if not stream.eof:
        fail("the zlib stream does not end")
    if stream.unused_data:
        fail("bytes after the zlib stream's end")
    pixel = 3 * depth // 8
    row_bytes = width * pixel
    if len(rows) != height * (1 + row_bytes):
        fail("the stream inflates to %d bytes, not %d" % (len(rows), height * (1 + row_bytes)))
    filters = [0] * 5
    above = bytearray(row_bytes)
    with open(sys.argv[2], "wb") as out:
        for y in range(height):
            line = rows[y * (1 + row_bytes):(y + 1) * (1 + row_bytes)]
            if line[0] > 4:
                fail("row %d has filter type %d" % (y, line[0]))
            filters[line[0]] += 1
            above = unfilter(line[0], line[1:], above, pixel)
            out.write(above)
    print("filters", *filters)
    print("chunks", count)


main()
