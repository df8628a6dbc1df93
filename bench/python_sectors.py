"""The Python package's sector reads against a pure-Python struct parser
that indexes each track once, on the same image from its bytes. The parser
offers what the package's read_sector offers: the same call, its arguments
checked (plain ints in range) and the sector found by track and ID. A
sector read in stored and in shuffled order must cost no more than the
parser's, and a whole track read in one call (a run) at most a fifth of the
parser's cost per sector. The bare parser (a lookup and a slice, no checks)
is shown beside, without a bound. Every read's bytes are compared with the
parser's before anything is timed. Prints each figure with its bound;
exits 1 when one is missed.

    python3 bench/python_sectors.py [ROUNDS]

with an interpreter that imports quendarix (bench/run.sh installs it in a
fresh virtual environment)."""
import random
import struct
import sys
import timeit

import quendarix

HEADER = struct.Struct("<4BH3B5xH")
TRACKS = 164


def standard_image():
    """A 2D disk: 80 tracks of 16 sectors of 256 bytes, each sector's bytes
    its own."""
    body = b""
    table = [0] * TRACKS
    for track in range(80):
        table[track] = 688 + len(body)
        for r in range(1, 17):
            data = bytes((track * 7 + r * 13 + i) & 0xFF for i in range(256))
            body += HEADER.pack(track // 2, track % 2, r, 1, 16, 0, 0, 0, 256) + data
    header = b"BENCH".ljust(16, b"\0") + bytes(12) + struct.pack("<I", 688 + len(body))
    return header + struct.pack("<164I", *table) + body


class Parser:
    """The least a script does: each track's headers walked once into a
    dictionary, a sector then one lookup and one slice."""

    def __init__(self, data):
        self.data = data
        size = struct.unpack_from("<I", data, 0x1C)[0]
        table = struct.unpack_from("<164I", data, 0x20)
        self.index = {}
        for track, offset in enumerate(table):
            if not 0 < offset < size:
                continue
            at = offset
            count = None
            seen = 0
            while at + 16 <= size:
                c, h, r, n, sectors, _, _, _, stored = HEADER.unpack_from(data, at)
                count = sectors if count is None else count
                self.index.setdefault((track, c, h, r, n), (at + 16, stored))
                at += 16 + stored
                seen += 1
                if seen >= count:
                    break

    def read(self, track, c, h, r, n):
        offset, stored = self.index[(track, c, h, r, n)]
        return self.data[offset:offset + stored]

    def read_sector(self, c, h, r, n, track=None):
        """As the package's: plain ints in range, else ValueError; a sector
        no track holds, LookupError."""
        if not (type(c) is int and type(h) is int and type(r) is int and type(n) is int and
                type(track) is int and 0 <= c <= 255 and 0 <= h <= 255 and 0 <= r <= 255 and
                0 <= n <= 255 and 0 <= track < TRACKS):
            raise ValueError("an ID byte or a track out of range")
        found = self.index.get((track, c, h, r, n))
        if found is None:
            raise LookupError("no such sector")
        offset, stored = found
        return self.data[offset:offset + stored]


def best_per_call(function, calls, rounds):
    return min(timeit.repeat(function, number=1, repeat=rounds)) / calls * 1e6


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    data = standard_image()
    parser = Parser(data)
    disk = quendarix.open(data).disks[0]
    stored = [(t, t // 2, t % 2, r, 1) for t in range(80) for r in range(1, 17)]
    shuffled = stored[:]
    random.Random(1).shuffle(shuffled)
    for ids in (stored, shuffled):
        for t, c, h, r, n in ids:
            if disk.read_sector(c, h, r, n, track=t) != parser.read(t, c, h, r, n):
                sys.exit(f"sector {t} {c} {h} {r} {n}: the package and the parser differ")
    for t in range(80):
        expected = b"".join(parser.read(t, t // 2, t % 2, r, 1) for r in range(1, 17))
        if disk.read_run(t, t // 2, t % 2, 1, 1, 16 * 256) != expected:
            sys.exit(f"track {t}: the run and the parser differ")

    def package(ids):
        read = disk.read_sector
        return lambda: [read(c, h, r, n, track=t) for t, c, h, r, n in ids]

    def parsed(ids):
        read = parser.read_sector
        return lambda: [read(c, h, r, n, track=t) for t, c, h, r, n in ids]

    def bare(ids):
        read = parser.read
        return lambda: [read(t, c, h, r, n) for t, c, h, r, n in ids]

    def runs():
        run = disk.read_run
        return [run(t, t // 2, t % 2, 1, 1, 16 * 256) for t in range(80)]

    failed = 0
    figures = []
    for name, ids in (("stored order", stored), ("shuffled order", shuffled)):
        ours = best_per_call(package(ids), len(ids), rounds)
        theirs = best_per_call(parsed(ids), len(ids), rounds)
        figures.append((f"read_sector, {name}: us a sector vs the parser's", ours, theirs, 1.0))
    track = best_per_call(runs, len(stored), rounds)
    parser_stored = best_per_call(parsed(stored), len(stored), rounds)
    figures.append(("a track in one run: us a sector vs the parser's", track, parser_stored, 0.2))
    for name, ours, theirs, bound in figures:
        ratio = ours / theirs
        verdict = "ok" if ratio <= bound else "MISSED"
        failed |= ratio > bound
        print(f"{name:52} {ours:7.3f} vs {theirs:7.3f}  {ratio:5.2f}x (bound {bound}x)  {verdict}")
    lean = best_per_call(bare(stored), len(stored), rounds)
    print(f"{'the bare parser (a lookup and a slice): us a sector':52} {lean:7.3f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
