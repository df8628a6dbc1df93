"""disk.filesystem, disk.files() and entry.read(): N88-BASIC disks built
here from the format's facts, FAT12 disks made by mtools, and the damage of
both as data."""
import pickle
import shutil
import subprocess

import pytest

import quendarix
from conftest import disk, record

SECTOR = 256


class N88:
    """A PC-8801 2D disk of 80 tracks of 16 x 256 bytes with N88-BASIC's
    system track C18 H1 (track 37): directory R1-12, ID R13, FAT R14-16;
    cluster c is half of track c // 2 (reading a)."""

    def __init__(self):
        self.sectors = {(t, r): bytes([t, r]) * 128 for t in range(80) for r in range(1, 17)}
        self.fat = bytearray(b"\xff" * SECTOR)
        self.fat[74] = self.fat[75] = 0xFE
        self.directory = bytearray(b"\xff" * (12 * SECTOR))
        self.entries = 0
        self.missing = set()

    def add(self, name, extension, attribute, clusters, last):
        content = b""
        for i, cluster in enumerate(clusters):
            final = i + 1 == len(clusters)
            self.fat[cluster] = 0xC0 + last if final else clusters[i + 1]
            for s in range(last if final else 8):
                place = (cluster // 2, (cluster % 2) * 8 + s + 1)
                data = bytes((cluster * 7 + s + b) & 0xFF for b in range(SECTOR))
                self.sectors[place] = data
                content += data
        entry = name.ljust(6, b" ") + extension.ljust(3, b" ") + bytes(
            [attribute, clusters[0]]) + b"\xff" * 5
        self.directory[self.entries * 16:self.entries * 16 + 16] = entry
        self.entries += 1
        return content

    def image(self):
        for r in range(1, 13):
            self.sectors[(37, r)] = bytes(self.directory[(r - 1) * SECTOR:r * SECTOR])
        self.sectors[(37, 13)] = b"\x00\x02RUN\"START\"".ljust(SECTOR, b"\x00")
        for r in (14, 15, 16):
            self.sectors[(37, r)] = bytes(self.fat)
        tracks = {}
        for track in range(80):
            tracks[track] = [record(track // 2, track % 2, r, 1, self.sectors[(track, r)], 16)
                             for r in range(1, 17) if (track, r) not in self.missing]
        return disk(tracks, media=0x00)


def test_an_n88_disk_lists_and_reads_its_files():
    built = N88()
    init = built.add(b"INIT", b"BAS", 0x80, [76, 77], 3)
    kana = built.add(b"\xb1\xb2", b"", 0x90, [20], 8)
    with quendarix.open(built.image()) as image:
        fs = image.disks[0].filesystem
        assert fs.kind == "N88-BASIC" and fs.supported and fs.complete
        assert fs.layout["system_track"] == (37, 18, 1)
        assert fs.layout["cluster_order"] == "a"
        assert fs.layout["order_basis"] == "reserved-clusters"
        assert fs.layout["id_text"] == b'RUN"START"'
        assert "reserved-system-clusters" in [probe.kind for probe in fs.evidence]
        entries = image.disks[0].files()
        assert [entry.path for entry in entries] == ["INIT.BAS", "\uff71\uff72"]
        first, second = entries
        assert first.size == 2816 and first.size_rounded and first.chain == (76, 77)
        assert first.attributes == ("tokenised BASIC",)
        assert second.attributes == ("write-protected", "tokenised BASIC")
        assert second.raw_name == b"\xb1\xb2    "
        assert first.read() == init
        assert second.read() == kana
        assert first.modified is None


def test_missing_bytes_are_zeros_and_the_damage_is_data():
    built = N88()
    whole = built.add(b"ONE", b"", 0x80, [10, 11], 4)
    built.add(b"LOOP", b"", 0x80, [20, 21], 1)
    built.fat[21] = 20
    built.missing.add((5, 2))
    with quendarix.open(built.image()) as image:
        one, loop = image.disks[0].files()
        assert not one.complete and not loop.complete
        assert [finding.kind for finding in loop.findings] == ["chain-loop"]
        missing = one.findings[0]
        assert (missing.kind, missing.area, missing.damaging) == ("sector-unreadable",
                                                                   "file-data", True)
        assert missing.sector == (5, 2, 1, 2, 1) and missing.path == "ONE"
        with pytest.raises(quendarix.FileIncomplete) as raised:
            one.read()
        expected = whole[:SECTOR] + bytes(SECTOR) + whole[2 * SECTOR:]
        assert raised.value.data.data == expected
        assert not raised.value.data.complete
        assert one.read(full=True).data == expected
        # The exception survives pickle with what it carries.
        again = pickle.loads(pickle.dumps(raised.value))
        assert isinstance(again, quendarix.FileIncomplete)
        assert again.data.data == expected and str(again) == str(raised.value)


def test_a_raw_disk_holds_no_file_system_and_options_are_checked():
    tracks = {t: [record(t // 2, t % 2, r, 1, bytes([r]) * SECTOR, 16) for r in range(1, 17)]
              for t in range(80)}
    with quendarix.open(disk(tracks)) as image:
        assert image.disks[0].filesystem.kind == "none"
        assert image.disks[0].files() == []
        for options in ({"fs": "hu"}, {"cluster_order": "c"}, {"system_track": (82, 0)},
                        {"cluster_sectors": 0}):
            with pytest.raises(quendarix.BadArgument):
                image.disks[0].files(**options)
        # Forced, the disk's FAT (pattern bytes) gives what it gives, named.
        forced = image.disks[0].files(fs="n88")
        assert all(isinstance(entry, quendarix.FileEntry) for entry in forced)


def mtools(*arguments, cwd):
    subprocess.run(arguments, cwd=cwd, check=True, capture_output=True, timeout=60)


def wrap_flat(flat, sectors, n, media):
    size = 128 << n
    tracks = {}
    for track in range(len(flat) // (sectors * size)):
        tracks[track] = [
            record(track // 2, track % 2, r + 1, n,
                   flat[(track * sectors + r) * size:(track * sectors + r + 1) * size], sectors)
            for r in range(sectors)]
    return disk(tracks, media=media)


@pytest.mark.skipif(shutil.which("mformat") is None, reason="mtools is not installed")
def test_a_fat12_disk_gives_what_mtools_gives(tmp_path):
    flat = tmp_path / "disk.img"
    flat.write_bytes(bytes(1232 * 1024))
    mtools("mformat", "-i", "disk.img", "-T", "1232", "-h", "2", "-s", "8", "-M", "1024", "-r",
           "6", "-c", "1", "-m", "0xfe", "-L", "2", "-R", "1", "::", cwd=tmp_path)
    (tmp_path / "a.bin").write_bytes(bytes(range(256)) * 20)
    mtools("mcopy", "-i", "disk.img", "a.bin", "::A.BIN", cwd=tmp_path)
    mtools("mmd", "-i", "disk.img", "::SUB", cwd=tmp_path)
    mtools("mcopy", "-i", "disk.img", "a.bin", "::SUB/B.BIN", cwd=tmp_path)
    # A name in code page 932 (テスト.TXT), written into the root's third
    # entry by hand: mtools names it from its own code page.
    mtools("mcopy", "-i", "disk.img", "a.bin", "::X.TXT", cwd=tmp_path)
    data = bytearray(flat.read_bytes())
    root = 5 * 1024
    for at in range(root, root + 6 * 1024, 32):
        if data[at:at + 11] == b"X       TXT":
            data[at:at + 8] = "テスト".encode("cp932").ljust(8, b" ")
    with quendarix.open(wrap_flat(bytes(data), 8, 3, 0x20)) as image:
        fs = image.disks[0].filesystem
        assert fs.kind == "FAT12" and fs.layout["source"] == "parameter-block"
        assert fs.layout["media_byte"] == 0xFE and fs.layout["clusters"] == 1221
        entries = {entry.path: entry for entry in image.disks[0].files()}
        assert set(entries) == {"A.BIN", "SUB", "テスト.TXT", "SUB/B.BIN"}
        typed = subprocess.run(["mtype", "-i", "disk.img", "::SUB/B.BIN"], cwd=tmp_path,
                               check=True, capture_output=True, timeout=60).stdout
        assert entries["SUB/B.BIN"].read() == typed
        assert entries["テスト.TXT"].read() == (tmp_path / "a.bin").read_bytes()
        assert entries["SUB"].directory and entries["SUB"].attributes == ("directory",)
        assert entries["A.BIN"].modified is not None
