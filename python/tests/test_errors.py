"""A user's mistakes and a damaged image give the package's exceptions:
OSError for what cannot be opened, quendarix.Error for the rest, never a
wrapped integer, a silent partial result or a crash."""
import errno

import pytest
from hypothesis import given, settings, strategies

import quendarix
from conftest import SAMPLE, disk, pattern, record


def test_open_failures_are_oserrors_with_errno_and_filename(tmp_path):
    missing = tmp_path / "missing.d88"
    with pytest.raises(FileNotFoundError) as raised:
        quendarix.open(missing)
    assert raised.value.errno == errno.ENOENT and raised.value.filename == missing
    with pytest.raises(IsADirectoryError):
        quendarix.open(str(tmp_path))
    with pytest.raises(quendarix.BadArgument):
        quendarix.open(12)
    with pytest.raises(quendarix.BadArgument):
        quendarix.open("game\0.d88")


@pytest.mark.parametrize("call", [
    lambda d: d.read_sector(256, 0, 1, 1),
    lambda d: d.read_sector(-1, 0, 1, 1),
    lambda d: d.read_sector(1, 0, 1, 1, track=164),
    lambda d: d.read_sector(1.0, 0, 1, 1),
    lambda d: d.read_sector(True, 0, 1, 1),
    lambda d: d.read_run(2, 1, 0, 1, 24, 256),
    lambda d: d.read_run(2, 1, 0, 1, 1, 2**32),
    lambda d: d.read_run(2, 1, 0, 1, 1, -1),
    lambda d: d.read_run(2**32 + 2, 1, 0, 1, 1, 256),
    lambda d: d.tracks[2].read_record(-1),
])
def test_arguments_out_of_range_raise_and_never_wrap(call):
    disk0 = quendarix.open(SAMPLE).disks[0]
    with pytest.raises(quendarix.BadArgument):
        call(disk0)


def test_missing_sectors_and_closed_images_raise():
    image = quendarix.open(SAMPLE)
    disk0 = image.disks[0]
    with pytest.raises(quendarix.SectorNotFound) as missing:
        disk0.read_sector(1, 0, 17, 1, track=2)
    assert missing.value.stop == quendarix.Stop.NOT_FOUND
    with pytest.raises(quendarix.SectorNotFound):
        disk0.tracks[2].read_record(16)
    with pytest.raises(quendarix.RunStopped) as stopped:
        disk0.read_run(86, 43, 0, 1, 1, 256)
    assert stopped.value.result.stop == quendarix.Stop.TRACK_ABSENT
    assert stopped.value.result.data == b""
    image.close()
    with pytest.raises(quendarix.Error):
        disk0.read_sector(1, 0, 1, 1)


def test_a_size_field_is_given_as_stored_and_signed():
    image = bytearray(disk({0: [record(0, 0, 1, 1, pattern(1, 256), 1)]}))
    image[0x1C:0x20] = (0xFFFFFFF0).to_bytes(4, "little")
    disk0 = quendarix.open(image).disks[0]
    assert (disk0.size, disk0.size_signed) == (4294967280, -16)
    assert "beyond the end of the file" in disk0.check().words


BASE = disk({0: [record(0, 0, r, 1, pattern(r, 256), 3) for r in (1, 2, 3)],
             1: [record(0, 1, 1, 2, pattern(9, 512), 1)]})


@settings(max_examples=300, deadline=None)
@given(strategies.lists(strategies.tuples(strategies.integers(0, len(BASE) + 64),
                                          strategies.integers(0, 255)), max_size=12),
       strategies.integers(0, len(BASE) + 64))
def test_damaged_images_give_only_the_packages_exceptions(changes, cut):
    data = bytearray(BASE)
    for at, value in changes:
        if at < len(data):
            data[at] = value
    data = bytes(data[:cut])
    try:
        image = quendarix.open(bytearray(data))
    except quendarix.Error:
        return
    for disk0 in image.disks:
        disk0.check()
        for track in disk0.tracks[:4] + disk0.tracks[-4:]:
            for index, rec in enumerate(track.records):
                assert 0 <= rec.stored_size <= rec.data_size
                for call in (lambda: track.read_record(index),
                             lambda: disk0.read_sector(rec.c, rec.h, rec.r, rec.n),
                             lambda: disk0.read_run(track.index, rec.c, rec.h, rec.r,
                                                    min(rec.n, 23), 600)):
                    try:
                        call()
                    except quendarix.Error:
                        pass
    image.close()


def test_small_points_of_the_interface():
    assert str(quendarix.Stop.NOT_FOUND) == "NOT_FOUND"
    strided = memoryview(SAMPLE.read_bytes())[::2]
    with pytest.raises(quendarix.BadArgument):
        quendarix.open(strided)
    one = disk({0: [record(0, 0, 1, 1, pattern(1, 256), 1)]})
    assert not quendarix.open(one * 64).dropped_disks
    image = quendarix.open(one * 65)
    assert len(image.disks) == 64 and image.dropped_disks
