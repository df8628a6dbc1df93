"""The package reads what the reader reads: the sample as the tool cuts it,
from a path and from bytes, and every kind of record a damaged disk holds."""
import hashlib
import mmap
import struct
import threading

import pytest

import quendarix
from conftest import SAMPLE, disk, pattern, record

STRETCHES = {"OP": (2, 1, 10240), "GAME": (12, 6, 19968), "ED1": (30, 15, 6656),
             "ED2": (42, 21, 2816)}


def sources(data, tmp_path):
    """The same image as each kind of source the package takes."""
    path = tmp_path / "image.d88"
    path.write_bytes(data)
    return {"str": str(path), "PathLike": path, "bytes path": bytes(path), "bytes": data,
            "bytearray": bytearray(data), "memoryview": memoryview(data)}


@pytest.mark.parametrize("kind", ["str", "PathLike", "bytes path", "bytes", "bytearray",
                                  "memoryview"])
def test_sample_runs_are_the_tools_outputs(kind, sample_bytes, tool_outputs, tmp_path):
    with quendarix.open(sources(sample_bytes, tmp_path)[kind]) as image:
        disk0 = image.disks[0]
        assert disk0.name == "QUENDARIX SAMPLE"
        assert disk0.raw_name == b"QUENDARIX SAMPLE"
        assert (disk0.media_type, disk0.write_protected, disk0.size) == (0, False, 192176)
        assert disk0.check() is None
        for name, (track, c, length) in STRETCHES.items():
            assert disk0.read_run(track, c, 0, 1, 1, length) == tool_outputs[name]


def test_mmap_is_read_in_place(tmp_path, sample_bytes):
    path = tmp_path / "image.d88"
    path.write_bytes(sample_bytes)
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as view:
        image = quendarix.open(view)
        assert image.disks[0].read_sector(1, 0, 1, 1).startswith(b"track 02 C=1 H=0 R=1 N=1")
        image.close()


def test_bytearray_stays_whole_while_read(sample_bytes):
    data = bytearray(sample_bytes)
    image = quendarix.open(data)
    with pytest.raises(BufferError):
        data.extend(b"more")
    image.close()
    data.extend(b"more")


def test_every_sector_read_one_by_one_matches_the_runs(sample_bytes):
    disk0 = quendarix.open(sample_bytes).disks[0]
    for track in disk0.tracks:
        if not track.present:
            continue
        run = disk0.read_run(track.index, track.index // 2, track.index % 2, 1, 1, 16 * 256)
        one_by_one = b"".join(disk0.read_sector(r.c, r.h, r.r, r.n, track=track.index)
                              for r in track.records)
        assert one_by_one == run


# Track 0: R=1, R=1 again (other bytes, a data CRC error), R=2 of 100 bytes
# (N=1: short), R=3 single density with a deleted mark. Track 1's only
# header counts 0 sectors. Track 2 is cut by the end of the file.
def varied_disk():
    track0 = [record(0, 0, 1, 1, pattern(1, 256), 4),
              record(0, 0, 1, 1, pattern(2, 256), 4, status=0xB0),
              record(0, 0, 2, 1, pattern(3, 100), 4),
              record(0, 0, 3, 1, pattern(4, 256), 4, density=0x40, deleted=0x10, status=0x10)]
    track1 = [record(0, 1, 1, 1, pattern(5, 256), 0)]
    track2 = [record(1, 0, 1, 1, pattern(6, 256), 2), record(1, 0, 2, 1, pattern(7, 256), 2)]
    return disk({0: track0, 1: track1, 2: track2}, name=b"\x83\x51\x81\x5b\x83\x80")[:-100]


def test_records_tell_duplicates_short_flagged_and_cut_ones():
    image = quendarix.open(varied_disk())
    disk0 = image.disks[0]
    assert disk0.name == "ゲーム"
    records = disk0.tracks[0].records
    assert [(r.r, r.flagged, r.status, r.data_size) for r in records] == [
        (1, False, 0, 256), (1, True, 0xB0, 256), (2, False, 0, 100), (3, False, 0x10, 256)]
    assert records[3].deleted and records[3].density == 0x40 and not records[0].deleted
    assert disk0.read_sector(0, 0, 1, 1, track=0) == pattern(1, 256)
    assert disk0.tracks[0].read_record(1) == pattern(2, 256)
    assert disk0.read_sector(0, 0, 2, 1) == pattern(3, 100)
    assert disk0.tracks[1].present and disk0.tracks[1].records == []
    assert not disk0.tracks[3].present and disk0.tracks[3].records == []
    cut = disk0.tracks[2].records
    assert [(r.data_size, r.stored_size) for r in cut] == [(256, 256), (256, 156)]
    assert disk0.tracks[2].read_record(1) == pattern(7, 156)
    assert disk0.check() is not None and "beyond the end of the file" in disk0.check().words


def test_a_short_sector_stops_a_run_and_says_where():
    disk0 = quendarix.open(varied_disk()).disks[0]
    with pytest.raises(quendarix.RunStopped) as stopped:
        disk0.read_run(0, 0, 0, 1, 1, 1024, first=1, last=4)
    result = stopped.value.result
    assert result.stop == quendarix.Stop.STORED_SHORT
    assert result.position == (0, 0, 0, 2, 1)
    assert result.data == pattern(1, 256) + pattern(3, 100)
    assert disk0.read_run(0, 0, 0, 1, 1, 1024, first=1, last=4, full=False) == result
    assert disk0.read_run(0, 0, 0, 1, 1, 256) == pattern(1, 256)


def test_two_images_read_in_two_threads(sample_bytes):
    expected = quendarix.open(sample_bytes).disks[0].read_run(12, 6, 0, 1, 1, 19968)
    results = []

    def read():
        disk0 = quendarix.open(sample_bytes).disks[0]
        results.append(all(disk0.read_run(12, 6, 0, 1, 1, 19968) == expected for _ in range(50)))

    threads = [threading.Thread(target=read) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True, True]


def test_version_is_the_librarys():
    text = (SAMPLE.parents[1] / "CMakeLists.txt").read_text()
    assert f"  VERSION {quendarix.__version__}\n" in text


def test_value_words_are_the_librarys():
    assert quendarix.describe_sector_status(0xA0) == "ID CRC error"
    assert quendarix.describe_sector_status(0x42) == "unknown (0x42)"
    assert quendarix.describe_media_type(0x30) == "1D"
    assert quendarix.describe_media_type(0x31) == "unknown (0x31)"
    assert quendarix.describe_density(0x00) == "double"
    assert quendarix.describe_density(300) == "unknown"


def test_a_sector_is_read_from_its_usual_track_whatever_it_stores():
    # Track 2 (C=1 H=0) holds R=1 storing nothing and R=2 storing 10 of its
    # 256 bytes; track 5 holds records of the same IDs, whole.
    tracks = {2: [record(1, 0, 1, 1, b"", 2), record(1, 0, 2, 1, pattern(1, 10), 2)],
              5: [record(1, 0, 1, 1, pattern(2, 256), 2), record(1, 0, 2, 1, pattern(3, 256), 2)]}
    disk0 = quendarix.open(disk(tracks)).disks[0]
    assert disk0.read_sector(1, 0, 1, 1) == b""
    assert disk0.read_sector(1, 0, 2, 1) == pattern(1, 10)
    assert disk0.read_sector(1, 0, 2, 1, track=5) == pattern(3, 256)
    with pytest.raises(quendarix.SectorShort) as short:
        disk0.read_sector(1, 0, 2, 1, strict=True)
    assert (short.value.data, short.value.stop, short.value.track) == (
        pattern(1, 10), quendarix.Stop.STORED_SHORT, 2)
    assert disk0.read_sector(1, 0, 1, 1, track=5, strict=True) == pattern(2, 256)
    # An ID no track holds where it usually is is still looked for elsewhere.
    assert quendarix.open(disk({5: tracks[5]})).disks[0].read_sector(1, 0, 1, 1) == pattern(2, 256)


def test_records_give_the_mark_byte_and_the_status_words():
    records = quendarix.open(varied_disk()).disks[0].tracks[0].records
    assert [(r.deleted, r.deleted_value) for r in records] == [
        (False, 0), (False, 0), (False, 0), (True, 0x10)]
    assert records[1].status_words == "data CRC error"
    assert records[0].status_words == "normal"


def canonical(image, offset=0):
    """The canonical form of doc/hash.md, computed from the image's bytes
    alone, as anyone would."""
    size = struct.unpack_from("<I", image, offset + 0x1C)[0]
    table = list(struct.unpack_from("<164I", image, offset + 0x20))
    first = min([t for t in table if 0 < t <= size] or [688])
    count = min(164, (first - 0x20) // 4)
    form = bytes([image[offset + 0x1B]])
    end = min(offset + size, len(image))
    for index, entry in enumerate(table[:count]):
        if not 0 < entry <= size:
            continue
        at, records, body = offset + entry, 0, b""
        while at + 16 <= end:
            c, h, r, n, sectors, density, mark, status, data_size = struct.unpack_from(
                "<4BH3B5xH", image, at)
            if records == 0 and sectors == 0:
                break
            data = image[at + 16:min(at + 16 + data_size, end)]
            body += bytes([c, h, r, n, density, mark, status]) + struct.pack("<H", len(data)) + data
            records += 1
            at += 16 + data_size
            if records >= sectors:
                break
        form += struct.pack("<HH", index, records) + body
    return form


def test_a_disks_content_hash_is_the_documented_one(sample_bytes):
    # The example of doc/hash.md, and the sample, against the computation above.
    example = disk({1: [record(0, 1, 1, 0, b"\xaa\xbb", 1)],
                    4: [record(2, 0, 7, 1, b"\x01\x02\x03", 1, density=0x40, deleted=0x10,
                               status=0xB0)]}, media=0x10)
    text = (SAMPLE.parents[1] / "doc" / "hash.md").read_text()
    disk0 = quendarix.open(example).disks[0]
    assert disk0.content() == canonical(example)
    assert disk0.content_hash() == hashlib.sha1(canonical(example)).hexdigest()
    assert f"`{disk0.content_hash()}`" in text
    shown = ""
    for line in text.split("```\n")[1].splitlines():
        for token in line.split():
            if len(token) != 2 or any(c not in "0123456789abcdef" for c in token):
                break
            shown += token
    assert disk0.content().hex() == shown
    assert quendarix.open(sample_bytes).disks[0].content() == canonical(sample_bytes)
