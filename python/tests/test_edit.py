"""quendarix.edit: images loaded, changed and saved, held against what they
were loaded as, and saved through the safe replace."""
import os

import pytest

import quendarix
import quendarix.edit as edit

from conftest import SAMPLE, disk, pattern, record


def varied():
    plain = [record(0, 0, r, 1, pattern(r, 256), 4) for r in range(1, 5)]
    odd = [record(0, 1, 1, 1, pattern(11, 300), 3, status=0xB0),
           record(0, 1, 1, 1, pattern(12, 100), 3, density=0x40, deleted=0x10),
           record(0, 1, 2, 0, pattern(13, 128), 3)]
    return disk({0: plain, 1: odd, 5: plain}, name=b"VARIED") + disk({0: plain}, protect=0x10)


@pytest.mark.parametrize("image", [SAMPLE.read_bytes(), varied()], ids=["sample", "varied"])
def test_an_unchanged_image_saves_as_it_was(image):
    assert edit.load(image).to_bytes() == image


def test_write_protect_changes_one_byte(sample_bytes):
    image = edit.load(sample_bytes)
    image.set_write_protect(0, True)
    saved = image.to_bytes()
    assert [i for i in range(len(saved)) if saved[i] != sample_bytes[i]] == [0x1A]
    assert saved[0x1A] == 0x10


def test_a_sector_written_larger_moves_the_tracks_after_it(sample_bytes):
    image = edit.load(sample_bytes)
    assert image.write_sector(0, 3, (1, 1, 2, 1), b"\x42" * 512, resize=True, status=0xB0,
                              deleted=True) == 1
    saved = image.to_bytes()
    assert len(saved) == len(sample_bytes) + 256
    before = quendarix.open(sample_bytes).disks[0]
    after = quendarix.open(saved).disks[0]
    record_after = after.tracks[3].records[1]
    assert (record_after.data_size, record_after.status, record_after.deleted) == \
        (512, 0xB0, True)
    for track in range(4, 44):
        for r in (1, 16):
            c, h = track // 2, track % 2
            assert after.read_sector(c, h, r, 1, track) == before.read_sector(c, h, r, 1, track)


def test_edits_refuse_what_is_not_there(sample_bytes):
    image = edit.load(sample_bytes)
    with pytest.raises(ValueError, match="resize=True"):
        image.write_sector(0, 3, (1, 1, 2, 1), b"\x00" * 10)
    with pytest.raises(KeyError):
        image.write_sector(0, 3, (9, 9, 9, 1), b"\x00" * 256)
    with pytest.raises(IndexError):
        image.set_write_protect(1, True)
    with pytest.raises(ValueError):
        image.set_name(0, b"seventeen bytes!!")
    assert image.to_bytes() == sample_bytes


def test_save_puts_the_file_in_place_and_never_onto_the_image(tmp_path, sample_bytes):
    source = tmp_path / "game.d88"
    source.write_bytes(sample_bytes)
    folder = tmp_path / "out"
    folder.mkdir()
    earlier = folder / "copy.d88"
    earlier.write_bytes(b"earlier")
    os.link(earlier, tmp_path / "other-name")
    here = os.getcwd()
    image = edit.load(source)
    image.set_name(0, "RENAMED")
    image.save(earlier)
    assert os.getcwd() == here
    assert quendarix.open(earlier).disks[0].name == "RENAMED"
    assert (tmp_path / "other-name").read_bytes() == b"earlier"
    with pytest.raises(ValueError, match="never overwritten"):
        image.save(source)
    assert source.read_bytes() == sample_bytes


@pytest.mark.parametrize("media,size", [("2d", 688 + 80 * 16 * 272),
                                        ("2hd", 688 + 154 * 8 * 1040),
                                        ("2hd-1.44", 688 + 160 * 18 * 528)])
def test_new_disks_read_back(media, size):
    data = edit.new(media, name="NEW").to_bytes()
    assert len(data) == size
    read = quendarix.open(data).disks[0]
    assert read.name == "NEW"
    assert read.check() is None


def test_a_new_disk_saves_twice_to_one_path(tmp_path):
    target = tmp_path / "new.d88"
    edit.new("2d").save(target)
    edit.new("2d").save(target)
    assert len(target.read_bytes()) == 688 + 80 * 16 * 272


def test_new_refuses_what_it_does_not_make():
    with pytest.raises(ValueError):
        edit.new("2dd", format="fat12")
    with pytest.raises(ValueError):
        edit.new("3d")


def test_a_disk_that_is_not_plausible_needs_force(sample_bytes):
    shared = bytearray(sample_bytes)
    shared[0x24:0x28] = shared[0x20:0x24]
    with pytest.raises(edit.NotPlausible, match="reaches into"):
        edit.load(bytes(shared))
    forced = edit.load(bytes(shared), force=True)
    assert forced.findings
    saved = quendarix.open(forced.to_bytes()).disks[0]
    assert len(saved.tracks[1].records) == 16


def test_save_into_another_folder_moves_no_other_threads_paths(tmp_path, sample_bytes):
    import threading
    folder = tmp_path / "far"
    folder.mkdir()
    image = edit.load(sample_bytes)
    image.set_write_protect(0, True)
    here = os.getcwd()
    seen = []
    stop = threading.Event()

    def watch():
        while not stop.is_set():
            seen.append(os.getcwd())

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        for round in range(20):
            image.save(folder / f"out{round}.d88")
    finally:
        stop.set()
        watcher.join()
    assert set(seen) == {here}
    assert (folder / "out19.d88").read_bytes()[0x1A] == 0x10
