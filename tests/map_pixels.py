"""Checks a disk map: the SVG parses as XML, and rendered to PNG by
rsvg-convert each named cell shows its colour at its centre. Usage:
map_pixels.py RSVG_CONVERT MAP.SVG TRACK[:RECORD]=RRGGBB ...
Prints one line per cell; exits 1 when one shows another colour."""
import struct
import subprocess
import sys
import xml.etree.ElementTree as tree
import zlib


def png_pixels(data):
    """Width, height and rows of RGBA bytes of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, chunk = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if chunk == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6)
        elif chunk == b"IDAT":
            idat += body
        at += 12 + length
    step = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    rows, previous, stride = [], bytearray(width * step), width * step
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind_of, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind_of == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind_of == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind_of == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind_of == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, rows, step


def main():
    rsvg, svg = sys.argv[1], sys.argv[2]
    root = tree.parse(svg).getroot()
    assert root.tag.endswith("svg"), root.tag
    cells = {}
    for rect in root.iter("{http://www.w3.org/2000/svg}rect"):
        track = rect.get("data-track")
        if track is not None:
            key = track if rect.get("data-record") is None else track + ":" + rect.get("data-record")
            cells[key] = rect
    png = subprocess.run([rsvg, svg], capture_output=True, check=True, timeout=60).stdout
    width, height, rows, step = png_pixels(png)
    failed = 0
    for wanted in sys.argv[3:]:
        key, colour = wanted.split("=")
        rect = cells[key]
        x = int(float(rect.get("x")) + float(rect.get("width")) / 2)
        y = int(float(rect.get("y")) + float(rect.get("height")) / 2)
        pixel = rows[y][x * step:x * step + 3].hex()
        print(f"{key}: {pixel} at {x},{y} (wanted {colour})")
        failed |= pixel != colour
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
