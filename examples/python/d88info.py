#!/usr/bin/env python3
"""What a D88 image holds, and runs of sectors cut out of it, through the
quendarix reader's C interface (libquendarix-d88image, a shared build) with
nothing but Python's standard library (ctypes).

  d88info.py [--library PATH] list IMAGE.d88 [DISK]
      each disk's name, media type, write protection and size, then the
      records of every present track of DISK (0 unless given), as
      examples/list_ids prints them
  d88info.py [--library PATH] cut IMAGE.d88 DISK TRACK C H R N LENGTH OUTPUT
      reads LENGTH bytes as a run of sectors from (C, H, R, N) on TRACK,
      R 1 to 16 a track, and writes them to OUTPUT

The library is PATH, else $QUENDARIX_LIBRARY, else what ctypes finds by the
name quendarix-d88image. Exit status: 0 when all was done, 1 for a usage
error or an image that cannot be opened, 2 when a read fell short.
"""

import ctypes
import ctypes.util
import os
import sys

STOP_NOT_FOUND = 4
WRITE_PROTECTED = 0x10
DELETED_DATA_MARK = 0x10
MEDIA_NAMES = {0x00: "2D", 0x10: "2DD", 0x20: "2HD"}
DENSITY_NAMES = {0x00: "double density", 0x40: "single density"}
STATUS_NAMES = {
    0x00: "normal",
    0x10: "deleted data",
    0xA0: "ID CRC error",
    0xB0: "data CRC error",
    0xE0: "no address mark",
    0xF0: "no data mark",
}


class Record(ctypes.Structure):
    """quendarix_record of d88_reader_c.h."""

    _fields_ = [
        ("c", ctypes.c_int),
        ("h", ctypes.c_int),
        ("r", ctypes.c_int),
        ("n", ctypes.c_int),
        ("sector_count", ctypes.c_int),
        ("density", ctypes.c_int),
        ("deleted_mark", ctypes.c_int),
        ("status", ctypes.c_int),
        ("flagged", ctypes.c_int),
        ("data_size", ctypes.c_int),
        ("header_offset", ctypes.c_longlong),
    ]


def load_library(path):
    """The reader's shared library, with the signatures of the calls used."""
    name = path or os.environ.get("QUENDARIX_LIBRARY") or ctypes.util.find_library(
        "quendarix-d88image")
    if not name:
        raise OSError("the quendarix library was not found; give --library PATH")
    lib = ctypes.CDLL(name)
    handle = ctypes.c_void_p
    buffer = ctypes.c_char_p
    signatures = {
        "quendarix_reader_new": ([], handle),
        "quendarix_reader_free": ([handle], None),
        "quendarix_reader_open": ([handle, ctypes.c_char_p], ctypes.c_int),
        "quendarix_reader_select_disk": ([handle, ctypes.c_int], ctypes.c_int),
        "quendarix_reader_set_sector_range": ([handle, ctypes.c_int, ctypes.c_int], None),
        "quendarix_reader_disk_count": ([handle], ctypes.c_int),
        "quendarix_reader_disk_name": ([handle], ctypes.c_char_p),
        "quendarix_reader_media_type": ([handle], ctypes.c_int),
        "quendarix_reader_disk_size": ([handle], ctypes.c_int),
        "quendarix_reader_write_protect": ([handle], ctypes.c_int),
        "quendarix_reader_track_present": ([handle, ctypes.c_int], ctypes.c_int),
        "quendarix_reader_check_disk": ([handle, ctypes.POINTER(ctypes.c_int)], ctypes.c_int),
        "quendarix_reader_count_records": ([handle, ctypes.c_int], ctypes.c_int),
        "quendarix_reader_read_records":
            ([handle, ctypes.c_int, ctypes.POINTER(Record), ctypes.c_size_t], ctypes.c_int),
        "quendarix_reader_read_record":
            ([handle, ctypes.c_int, ctypes.c_int, buffer, ctypes.c_size_t], ctypes.c_int),
        "quendarix_reader_read_sectors":
            ([handle] + [ctypes.c_int] * 5 + [buffer, ctypes.c_size_t], ctypes.c_int),
        "quendarix_reader_read_stop": ([handle], ctypes.c_int),
        "quendarix_reader_read_error": ([handle], ctypes.c_int),
        "quendarix_reader_stop_position": ([handle] + [ctypes.POINTER(ctypes.c_int)] * 5, None),
        "quendarix_describe_stop": ([ctypes.c_int], ctypes.c_char_p),
        "quendarix_describe_disk_problem": ([ctypes.c_int], ctypes.c_char_p),
        "quendarix_version": ([], ctypes.c_char_p),
    }
    # On Windows the narrow open takes the ANSI code page: any other name
    # opens through the UTF-16 one.
    if os.name == "nt":
        signatures["quendarix_reader_open_w"] = ([handle, ctypes.c_wchar_p], ctypes.c_int)
    for function, (arguments, result) in signatures.items():
        getattr(lib, function).argtypes = arguments
        getattr(lib, function).restype = result
    return lib


class Reader:
    """A quendarix_reader handle, freed when the object goes."""

    def __init__(self, lib):
        self.lib = lib
        self.handle = lib.quendarix_reader_new()
        if not self.handle:
            raise MemoryError("no memory for a reader")

    def __del__(self):
        if getattr(self, "handle", None):
            self.lib.quendarix_reader_free(self.handle)
            self.handle = None

    def call(self, function, *arguments):
        return getattr(self.lib, "quendarix_reader_" + function)(self.handle, *arguments)

    def why(self):
        """Why the last call fell short: the system's reason, or the stop's words."""
        error = self.call("read_error")
        if error:
            return os.strerror(error)
        return self.lib.quendarix_describe_stop(self.call("read_stop")).decode()


def is_plain(record):
    return record.status == 0 and record.deleted_mark == 0


def are_alike(records):
    """One line describes them: all plain, one C, H, N, size and density, R rising."""
    first = records[0]
    return all(
        is_plain(record) and record.c == first.c and record.h == first.h and
        record.n == first.n and record.data_size == first.data_size and
        record.density == first.density and record.r == first.r + i
        for i, record in enumerate(records))


def earlier_with_id(records, index):
    wanted = records[index]
    for i in range(index):
        record = records[i]
        if (record.c, record.h, record.r, record.n) == (wanted.c, wanted.h, wanted.r, wanted.n):
            return i
    return -1


def print_track(track, records):
    if are_alike(records):
        first, last = records[0], records[-1]
        print("track %3d: %2d x C=%d H=%d N=%d, R=%d-%d, %d bytes, %s" %
              (track, len(records), first.c, first.h, first.n, first.r, last.r, first.data_size,
               DENSITY_NAMES.get(first.density, "unknown density")))
        return
    print("track %3d: %d records" % (track, len(records)))
    for index, record in enumerate(records):
        earlier = earlier_with_id(records, index)
        print("  %s C=%d H=%d R=%d N=%d, %d bytes, %s%s, %s (0x%02X)%s" %
              ("!" if record.flagged else " ", record.c, record.h, record.r, record.n,
               record.data_size, DENSITY_NAMES.get(record.density, "unknown density"),
               ", deleted mark" if record.deleted_mark == DELETED_DATA_MARK else "",
               STATUS_NAMES.get(record.status, "unknown status"), record.status,
               ", same ID as record %d" % earlier if earlier >= 0 else ""))


def print_empty_track(reader, track):
    """A present track with no record: a sector count of 0, or cut short."""
    first = ctypes.create_string_buffer(1)
    reader.call("read_record", track, 0, first, 1)
    if reader.call("read_stop") == STOP_NOT_FOUND:
        why = "its first header's sector count is 0"
    else:
        why = reader.why()
    print("track %3d: no record: %s" % (track, why))


def list_tracks(reader):
    for track in range(164):
        if not reader.call("track_present", track):
            continue
        count = reader.call("count_records", track)
        if reader.call("read_error"):
            return read_failed(reader, "track %d" % track)
        if count == 0:
            print_empty_track(reader, track)
            if reader.call("read_error"):
                return read_failed(reader, "track %d" % track)
            continue
        records = (Record * count)()
        listed = reader.call("read_records", track, records, count)
        if reader.call("read_error"):
            return read_failed(reader, "track %d" % track)
        print_track(track, records[:listed])
    return 0


def read_failed(reader, what):
    print("d88info: reading %s failed: %s" % (what, reader.why()), file=sys.stderr)
    return 2


def describe_disks(reader):
    lib = reader.lib
    for disk in range(reader.call("disk_count")):
        if not reader.call("select_disk", disk):
            return read_failed(reader, "disk %d" % disk)
        media = reader.call("media_type")
        print('disk %d: "%s", %s (0x%02X), %s, %d bytes' %
              (disk, reader.call("disk_name").decode("latin-1"),
               MEDIA_NAMES.get(media, "unknown media"), media,
               "write-protected" if reader.call("write_protect") == WRITE_PROTECTED else
               "writable", reader.call("disk_size")))
        track = ctypes.c_int(-1)
        problem = reader.call("check_disk", ctypes.byref(track))
        if problem != 0:
            print("  does not look like a D88 disk: %s%s" %
                  (lib.quendarix_describe_disk_problem(problem).decode(),
                   " (track %d)" % track.value if track.value >= 0 else ""))
    return 0


def open_image(lib, path):
    reader = Reader(lib)
    opened = (reader.call("open_w", os.fsdecode(path)) if os.name == "nt" else
              reader.call("open", os.fsencode(path)))
    if not opened:
        print("d88info: cannot open %s: %s" % (path, os.strerror(reader.call("read_error"))),
              file=sys.stderr)
        return None
    return reader


def command_list(lib, arguments):
    if len(arguments) not in (1, 2):
        return usage(lib)
    try:
        chosen = int(arguments[1]) if len(arguments) == 2 else 0
    except ValueError:
        return usage(lib)
    reader = open_image(lib, arguments[0])
    if reader is None:
        return 1
    if chosen < 0 or chosen >= reader.call("disk_count"):
        print("d88info: %s holds %d disks; there is no disk %d" %
              (arguments[0], reader.call("disk_count"), chosen), file=sys.stderr)
        return usage(lib)
    status = describe_disks(reader)
    if status != 0:
        return status
    if not reader.call("select_disk", chosen):
        return read_failed(reader, "disk %d" % chosen)
    print("tracks of disk %d:" % chosen)
    return list_tracks(reader)


def command_cut(lib, arguments):
    if len(arguments) != 9:
        return usage(lib)
    try:
        disk, track, c, h, r, n, length = (int(value) for value in arguments[1:8])
    except ValueError:
        return usage(lib)
    reader = open_image(lib, arguments[0])
    if reader is None:
        return 1
    if length <= 0 or not reader.call("select_disk", disk):
        print("d88info: no disk %d, or no bytes to read" % disk, file=sys.stderr)
        return 1
    reader.call("set_sector_range", 1, 16)
    data = ctypes.create_string_buffer(length)
    got = reader.call("read_sectors", track, c, h, r, n, data, length)
    with open(arguments[8], "wb") as output:
        output.write(data.raw[:got])
    if got < length:
        at = [ctypes.c_int() for _ in range(5)]
        reader.call("stop_position", *(ctypes.byref(value) for value in at))
        print("d88info: read %d of %d bytes; stopped at C=%d H=%d R=%d N=%d of track %d: %s" %
              (got, length, at[1].value, at[2].value, at[3].value, at[4].value, at[0].value,
               reader.why()), file=sys.stderr)
        return 2
    return 0


def usage(lib):
    version = lib.quendarix_version().decode() if lib else "?"
    print("Usage: d88info.py [--library PATH] list IMAGE.d88 [DISK]\n"
          "       d88info.py [--library PATH] cut IMAGE.d88 DISK TRACK C H R N LENGTH OUTPUT"
          "   (quendarix %s)" % version, file=sys.stderr)
    return 1


def main(argv):
    arguments = argv[1:]
    path = None
    if len(arguments) >= 2 and arguments[0] == "--library":
        path = arguments[1]
        arguments = arguments[2:]
    try:
        lib = load_library(path)
    except OSError as error:
        print("d88info: %s" % error, file=sys.stderr)
        return 1
    commands = {"list": command_list, "cut": command_cut}
    if not arguments or arguments[0] not in commands:
        return usage(lib)
    return commands[arguments[0]](lib, arguments[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
