#!/usr/bin/env python3
"""What a D88 image holds, and runs of sectors cut out of it, with the
quendarix package (import quendarix; see python/ in the source tree).

  d88info.py list IMAGE.d88 [DISK]
      each disk's name, media type, write protection and size, then the
      records of every present track of DISK (0 unless given), as
      examples/list_ids prints them
  d88info.py cut IMAGE.d88 DISK TRACK C H R N LENGTH OUTPUT
      reads LENGTH bytes as a run of sectors from (C, H, R, N) on TRACK,
      R 1 to 16 a track, and writes them to OUTPUT (zeros after a sector
      that is missing, as the quendarix tool writes a stretch). OUTPUT is
      never the image: not the same file, nor one with its size and bytes.

Exit status: 0 when all was done, 1 for a usage error, an image that cannot
be opened or an output that cannot be written, 2 when a read fell short.
"""

import os
import sys
import tempfile

import quendarix

CHUNK = 1 << 16


def fail(message, status=1):
    print("d88info: %s" % message, file=sys.stderr)
    return status


def is_plain(record):
    return record.status == 0 and not record.deleted


def are_alike(records):
    """One line describes them: all plain, one C, H, N, size and density, R rising."""
    first = records[0]
    return all(
        is_plain(record) and (record.c, record.h, record.n, record.data_size, record.density) ==
        (first.c, first.h, first.n, first.data_size, first.density) and record.r == first.r + i
        for i, record in enumerate(records))


def print_track(track, records):
    if are_alike(records):
        first, last = records[0], records[-1]
        print("track %3d: %2d x C=%d H=%d N=%d, R=%d-%d, %d bytes, %s" %
              (track, len(records), first.c, first.h, first.n, first.r, last.r, first.data_size,
               quendarix.describe_density(first.density) + " density"))
        return
    print("track %3d: %d records" % (track, len(records)))
    # The first record of each ID, in one pass: a long track stays linear.
    first_with_id = {}
    for index, record in enumerate(records):
        key = (record.c, record.h, record.r, record.n)
        earlier = first_with_id.setdefault(key, index)
        print("  %s C=%d H=%d R=%d N=%d, %d bytes, %s%s, %s (0x%02X)%s" %
              ("!" if record.flagged else " ", record.c, record.h, record.r, record.n,
               record.data_size, quendarix.describe_density(record.density) + " density",
               ", deleted mark" if record.deleted else "",
               quendarix.describe_sector_status(record.status), record.status,
               ", same ID as record %d" % earlier if earlier != index else ""))


def why_empty(track):
    """Why a present track shows no record."""
    try:
        track.read_record(0)
    except quendarix.SectorNotFound as missing:
        if missing.stop == quendarix.Stop.NOT_FOUND:
            return "its first header's sector count is 0"
        return str(missing).split(": ", 1)[1]
    return "its first header's sector count is 0"


def describe_disks(image):
    for disk in image.disks:
        print('disk %d: "%s", %s (0x%02X), %s, %d bytes' %
              (disk.index, disk.raw_name.decode("latin-1"),
               quendarix.describe_media_type(disk.media_type), disk.media_type,
               "write-protected" if disk.write_protected else "writable", disk.size))
        problem = disk.check()
        if problem is not None:
            print("  does not look like a D88 disk: %s%s" %
                  (problem.words, " (track %d)" % problem.track if problem.track is not None
                   else ""))


def command_list(arguments):
    if len(arguments) not in (1, 2):
        return usage()
    try:
        chosen = int(arguments[1]) if len(arguments) == 2 else 0
    except ValueError:
        return usage()
    try:
        image = quendarix.open(arguments[0])
    except OSError as error:
        return fail("cannot open %s: %s" % (arguments[0], error.strerror))
    try:
        if not 0 <= chosen < len(image.disks):
            fail("%s holds %d disks; there is no disk %d" %
                 (arguments[0], len(image.disks), chosen))
            return usage()
        describe_disks(image)
        disk = image.disks[chosen]
        print("tracks of disk %d:" % chosen)
        for track in disk.tracks:
            if not track.present:
                continue
            records = track.records
            if records:
                print_track(track.index, records)
            else:
                print("track %3d: no record: %s" % (track.index, why_empty(track)))
    except quendarix.Error as error:
        return fail(str(error), 2)
    return 0


def holds_image(output, image_path):
    """Whether the file at output is the image, or holds exactly its bytes."""
    try:
        if os.path.samefile(output, image_path):
            return True
        if os.path.getsize(output) != os.path.getsize(image_path):
            return False
        with open(output, "rb") as one, open(image_path, "rb") as other:
            while True:
                a, b = one.read(CHUNK), other.read(CHUNK)
                if a != b:
                    return False
                if not a:
                    return True
    except FileNotFoundError:
        return False


def write_replacing(output, data):
    """Writes data to a new file beside output, then gives it output's name
    in one step: on any failure output stays as it was."""
    folder = os.path.dirname(os.path.abspath(output))
    handle, temporary = tempfile.mkstemp(prefix=".d88info-", dir=folder)
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(data)
        os.replace(temporary, output)
    except BaseException:
        os.unlink(temporary)
        raise


def command_cut(arguments):
    if len(arguments) != 9:
        return usage()
    try:
        disk_index, track, c, h, r, n, length = (int(value) for value in arguments[1:8])
    except ValueError:
        return usage()
    source, output = arguments[0], arguments[8]
    try:
        image = quendarix.open(source)
    except OSError as error:
        return fail("cannot open %s: %s" % (source, error.strerror))
    try:
        if holds_image(output, source):
            return fail("%s is the image, or holds exactly its bytes; refusing to overwrite it" %
                        output)
    except OSError as error:
        return fail("cannot tell whether %s is the image: %s" % (output, error.strerror))
    try:
        if not 0 <= disk_index < len(image.disks):
            return fail("%s holds no disk %d" % (source, disk_index))
        result = image.disks[disk_index].read_run(track, c, h, r, n, length, full=False)
    except quendarix.BadArgument as error:
        return fail(str(error))
    except quendarix.Error as error:
        return fail(str(error), 2)
    try:
        # A run that stopped is written to its length, zeros after what it read.
        write_replacing(output, result.data.ljust(length, b"\0"))
    except OSError as error:
        return fail("cannot write %s: %s" % (output, error.strerror))
    if result.stop != quendarix.Stop.COMPLETE:
        at = result.position
        return fail("run stopped at C=%d H=%d R=%d N=%d of track %d: %s; the rest is zeros" %
                    (at[1], at[2], at[3], at[4], at[0], result.stop.words), 2)
    return 0


def usage():
    print("Usage: d88info.py list IMAGE.d88 [DISK]\n"
          "       d88info.py cut IMAGE.d88 DISK TRACK C H R N LENGTH OUTPUT"
          "   (quendarix %s)" % quendarix.__version__, file=sys.stderr)
    return 1


def main(argv):
    arguments = argv[1:]
    commands = {"list": command_list, "cut": command_cut}
    if not arguments or arguments[0] not in commands:
        return usage()
    try:
        status = commands[arguments[0]](arguments[1:])
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader of the listing has gone: nothing more to say to it.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
