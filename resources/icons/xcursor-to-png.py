#!/usr/bin/env python3
"""Writes each image of an X cursor file as a PNG named SIZE/NAME.png.

    xcursor-to-png.py /usr/share/icons/Adwaita/cursors/hand1 grab 24 32 48

The pan button's hand is the theme's "grab" cursor (file hand1) made into PNGs this way.
Cursor pixels are premultiplied ARGB; a PNG holds straight alpha, so the colours are
divided by alpha. Nothing else changes. No chunk carries a time, so the output is the
same on every run.
"""
import struct
import sys
import zlib

IMAGE_CHUNK = 0xFFFD0002


def images(data):
    magic, _header, _version, count = struct.unpack_from('<4sIII', data, 0)
    if magic != b'Xcur':
        raise SystemExit('not an X cursor file')
    for i in range(count):
        kind, _subtype, pos = struct.unpack_from('<III', data, 16 + 12 * i)
        if kind != IMAGE_CHUNK:
            continue
        _size, _kind, nominal, _version, width, height = struct.unpack_from('<IIIIII', data, pos)
        pixels = data[pos + 36: pos + 36 + width * height * 4]
        yield nominal, width, height, pixels


def straight_rgba(pixels):
    out = bytearray()
    for i in range(0, len(pixels), 4):
        b, g, r, a = pixels[i:i + 4]
        if a:
            r, g, b = (min(255, (c * 255 + a // 2) // a) for c in (r, g, b))
        else:
            r = g = b = 0
        out += bytes((r, g, b, a))
    return bytes(out)


def png(width, height, rgba):
    def chunk(tag, body):
        return struct.pack('>I', len(body)) + tag + body + struct.pack('>I', zlib.crc32(tag + body))
    rows = b''.join(b'\0' + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    source, name, sizes = sys.argv[1], sys.argv[2], {int(s) for s in sys.argv[3:]}
    with open(source, 'rb') as f:
        data = f.read()
    for nominal, width, height, pixels in images(data):
        if nominal in sizes and width == nominal and height == nominal:
            with open(f'{nominal}/{name}.png', 'wb') as f:
                f.write(png(width, height, straight_rgba(pixels)))
            sizes.discard(nominal)
    if sizes:
        raise SystemExit(f'no image of size {sorted(sizes)} in {source}')


if __name__ == '__main__':
    main()
