#!/usr/bin/env python3
"""Decodes an 8-bit RGB PNG with the standard library only, for the tests of `plot`.

  png_pixels.py FILE [QUERY ...]
      prints 'WIDTH HEIGHT', then one line for each query, in order:
        X,Y             'R G B' of that pixel
        --colours       the number of distinct colours in the image
        --yellow X0,X1  the count and the mean row of the yellow pixels (the top of
                        the viridis map) in the columns from X0 to X1
"""
import struct
import sys
import zlib


def decode(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise SystemExit("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 2:
                raise SystemExit("only 8-bit RGB is decoded here")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, bpp = width * 3, 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    width, height, rows = decode(sys.argv[1])
    print(width, height)
    args = iter(sys.argv[2:])
    for query in args:
        if query == "--colours":
            print(len({bytes(row[i:i + 3]) for row in rows for i in range(0, len(row), 3)}))
        elif query == "--yellow":
            x0, x1 = map(int, next(args).split(","))
            ys = [y for y in range(height) for x in range(x0, x1)
                  if rows[y][3 * x] > 180 and rows[y][3 * x + 1] > 180 and rows[y][3 * x + 2] < 120]
            print(len(ys), sum(ys) / len(ys) if ys else -1)
        else:
            x, y = map(int, query.split(","))
            print(*rows[y][3 * x:3 * x + 3])


if __name__ == "__main__":
    main()
