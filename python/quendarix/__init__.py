"""Read D88 floppy disk images: disks, tracks, records and sectors by ID.

A D88 image (the format of PC-88 and PC-98 emulators) holds one or more
disks back to back; each disk holds up to 164 tracks of sector records. The
package reads them with the quendarix reader, which is careful with damaged
and hostile images: a read never goes beyond the disk or the file, and a
damaged image gives the package's exceptions, never a crash.

    import quendarix
    with quendarix.open("game.d88") as image:
        disk = image.disks[0]
        for record in disk.tracks[2].records:
            print(record.c, record.h, record.r, record.n, record.status)
        game = disk.read_run(12, 6, 0, 1, 1, 19968)

Errors are exceptions: opening raises OSError (FileNotFoundError and the
others, with errno and filename); everything else raises quendarix.Error or
one of its subclasses. Out-of-range arguments raise BadArgument; they never
wrap.
"""

from __future__ import annotations

import dataclasses
import enum
import hashlib
import operator
import os
import warnings
from typing import (Any, Dict, List, Literal, NamedTuple, Optional, Sequence, Tuple, Union, cast,
                    overload)

from . import _reader

__all__ = [
    "BadArgument",
    "Disk",
    "Error",
    "FileData",
    "FileEntry",
    "FileFinding",
    "FileIncomplete",
    "FileSystem",
    "FlaggedSector",
    "Image",
    "Probe",
    "Problem",
    "Record",
    "RunResult",
    "RunStopped",
    "SectorNotFound",
    "SectorShort",
    "Stop",
    "Track",
    "describe_density",
    "describe_media_type",
    "describe_sector_status",
    "open",
    "__version__",
]

__version__: str = _reader.version()


def describe_sector_status(status: int) -> str:
    """Words for a sector status byte: "normal", "data CRC error", ...;
    "unknown (0xNN)" for one the format does not name."""
    return _reader.describe_sector_status(operator.index(status))


def describe_media_type(media_type: int) -> str:
    """Words for a media type byte: "2D", "2DD", "2HD", "1D", "1DD";
    "unknown (0xNN)" for another."""
    return _reader.describe_media_type(operator.index(media_type))


def describe_density(density: int) -> str:
    """Words for a density byte: "double" or "single"; "unknown (0xNN)" for
    another."""
    return _reader.describe_density(operator.index(density))

#: Tracks in a disk's table, disks in an image at most.
MAX_TRACKS = 164
MAX_DISKS = 64

_LARGEST_LENGTH = 2**31 - 1


def _rebuilt(kind: type, arguments: Tuple[Any, ...], fields: Dict[str, Any]) -> "Error":
    """An exception as pickle gives it back: its message and every field,
    without calling its __init__, whose arguments differ by kind."""
    error = cast(Error, kind.__new__(kind, *arguments))
    Exception.__init__(error, *arguments)
    error.__dict__.update(fields)
    return error


class Error(Exception):
    """Anything the reader cannot do with an open image. `errno` is the
    system's error where reading the image failed, else None. Every kind
    survives pickle with its fields (multiprocessing hands them over so)."""

    def __init__(self, message: str, errno: Optional[int] = None) -> None:
        super().__init__(message)
        self.errno = errno

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_rebuilt, (type(self), self.args, dict(self.__dict__)))


class BadArgument(Error, ValueError):
    """An argument out of range (a track, an ID byte, a length) or of the wrong type."""


class SectorNotFound(Error, LookupError):
    """The sector or record asked for cannot be read; `stop` says why."""

    def __init__(self, message: str, stop: "Stop", errno: Optional[int] = None) -> None:
        super().__init__(message, errno)
        self.stop = stop


class SectorShort(Error):
    """A sector holds fewer bytes than its size code's 128 << N (asked for
    with strict=True): `data` holds what it stores, `stop` says why it is
    short, `track` where it was found."""

    def __init__(self, message: str, data: bytes, stop: "Stop", track: int,
                 errno: Optional[int] = None) -> None:
        super().__init__(message, errno)
        self.data = data
        self.stop = stop
        self.track = track


class RunStopped(Error):
    """A run stopped before its length: `result` holds what it read."""

    def __init__(self, message: str, result: "RunResult", errno: Optional[int] = None) -> None:
        super().__init__(message, errno)
        self.result = result


class Stop(enum.IntEnum):
    """How a read ended, as the reader tells it."""

    COMPLETE = 0
    NO_DISK = 1
    BAD_ARGUMENT = 2
    TRACK_ABSENT = 3
    NOT_FOUND = 4
    STORED_SHORT = 5
    END_OF_FILE = 6
    READ_ERROR = 7
    NO_SUCH_DISK = 8

    @property
    def words(self) -> str:
        """The reader's words for this stop."""
        return _reader.describe_stop(int(self))

    def __str__(self) -> str:
        return self.name


class Problem(NamedTuple):
    """The first implausibility of a disk's header."""

    code: int
    words: str
    track: Optional[int]


@dataclasses.dataclass(frozen=True)
class Record:
    """One sector record of a track, as its header stores it."""

    c: int
    h: int
    r: int
    n: int
    sector_count: int
    density: int
    deleted: bool
    status: int
    flagged: bool
    data_size: int
    stored_size: int
    offset: int
    #: The deleted-data mark byte as stored (`deleted` is whether it is 0x10).
    deleted_value: int = 0

    @property
    def status_words(self) -> str:
        """The library's words for the status byte."""
        return describe_sector_status(self.status)


class FlaggedSector(NamedTuple):
    """A sector whose data a run copied although its status records damage
    (anything but normal and deleted data)."""

    track: int
    c: int
    h: int
    r: int
    n: int
    status: int


class RunResult(NamedTuple):
    """What a run read: `data` (the sectors read in full, then the bytes the
    stopping sector gave: all of the length asked when the run completed),
    how it stopped, and where (track, C, H, R, N); how many of the sectors
    it copied are recorded as damaged, and the first of them."""

    data: bytes
    stop: Stop
    position: Tuple[int, int, int, int, int]
    flagged: int = 0
    first_flagged: Optional[FlaggedSector] = None


def _why(stop: "Stop", error: int) -> str:
    """The stop's words, with the system's reason where a read failed."""
    return f"{stop.words}: {os.strerror(error)}" if stop == Stop.READ_ERROR and error else stop.words


def _whole(value: Any, name: str, low: int, high: int) -> int:
    """An int from low to high, or BadArgument; bools and floats are refused."""
    if isinstance(value, bool):
        raise BadArgument(f"{name} must be an int, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise BadArgument(f"{name} must be an int, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise BadArgument(f"{name} must be from {low} to {high}, not {number}")
    return number


def _sector_id(c: Any, h: Any, r: Any, n: Any) -> Tuple[int, int, int, int]:
    return (_whole(c, "c", 0, 255), _whole(h, "h", 0, 255), _whole(r, "r", 0, 255),
            _whole(n, "n", 0, 255))


class Track:
    """One entry of a disk's track table."""

    def __init__(self, source: "_Source", disk: int, index: int, offset: int) -> None:
        self._source = source
        self._disk = disk
        self.index: int = index
        self.offset = offset
        self._records: Optional[List[Record]] = None

    @property
    def present(self) -> bool:
        """Whether the table names a track here."""
        return self.offset > 0

    @property
    def records(self) -> List[Record]:
        """The track's records in stored order (none for an absent track)."""
        if self._records is None:
            if not self.present:
                self._records = []
            else:
                listed, stop, error = self._source.call("records", self._disk, self.index)
                if Stop(stop) == Stop.READ_ERROR:
                    raise Error(f"reading track {self.index} failed: {os.strerror(error)}", error)
                self._records = [
                    Record(c, h, r, n, count, density, deleted == 0x10, status, flagged, size,
                           stored, offset, deleted)
                    for (c, h, r, n, count, density, deleted, status, flagged, size, stored,
                         offset) in listed]
        return list(self._records)

    def read_record(self, index: int) -> bytes:
        """The stored data of the index-th record, whatever its ID."""
        place = _whole(index, "index", 0, 65534)
        data, stop, error = self._source.call("read_record", self._disk, self.index, place)
        stop = Stop(stop)
        if stop in (Stop.COMPLETE, Stop.STORED_SHORT) or (stop == Stop.END_OF_FILE and data):
            return cast(bytes, data)
        raise SectorNotFound(f"record {place} of track {self.index}: {_why(stop, error)}", stop,
                             error or None)

    def __repr__(self) -> str:
        return f"<quendarix.Track {self.index} at {self.offset}>" if self.present else \
            f"<quendarix.Track {self.index} absent>"


class Disk:
    """One disk of an image."""

    def __init__(self, source: "_Source", index: int) -> None:
        self._source = source
        self._read_whole = source.reader.read_whole_sector
        self.index: int = index
        (raw, media, protect, signed_size, offset, problem, track, words, tracks, stop,
         error, size) = source.call("disk_info", index)
        if Stop(stop) != Stop.COMPLETE:
            raise Error(f"disk {index}: {_why(Stop(stop), error)}", error or None)
        self.raw_name: bytes = raw
        self.name: str = raw.decode("shift_jis", errors="replace")
        self.media_type: int = media
        self.write_protected: bool = protect == 0x10
        #: The size field as the format stores it (unsigned); size_signed is
        #: the value the reader's rules compare (negative with the top bit set).
        self.size: int = size
        self.size_signed: int = signed_size
        self.offset: int = offset
        self._problem = None if problem == 0 else Problem(problem, words,
                                                          track if track >= 0 else None)
        self.tracks: Tuple[Track, ...] = tuple(
            Track(source, index, number, entry) for number, entry in enumerate(tracks))

    def content(self) -> bytes:
        """The disk's content in the canonical form of the project's
        doc/hash.md: the media byte, then each present track's index, record
        count and records (ID, density, mark, status, the data as stored),
        without what a tool writes around them (name, write protection,
        table size, where tracks lie)."""
        data, stop, error = self._source.call("content", self.index)
        if Stop(stop) != Stop.COMPLETE:
            raise Error(f"disk {self.index}: {_why(Stop(stop), error)}", error or None)
        return cast(bytes, data)

    def content_hash(self) -> str:
        """The SHA-1 of content(), in hex: two dumps of one disk share it
        however a tool wrote them."""
        return hashlib.sha1(self.content()).hexdigest()

    def check(self) -> Optional[Problem]:
        """The first implausibility of the disk's header, or None."""
        return self._problem

    def read_sector(self, c: int, h: int, r: int, n: int, track: Optional[int] = None, *,
                    strict: bool = False) -> bytes:
        """The stored data of the sector with ID (c, h, r, n). With no track:
        track 2C + H when it holds that ID, whatever the record stores (even
        nothing), else the first track in table order that does. Raises
        SectorNotFound when no track holds it. The data are what the record
        stores, which may be fewer bytes than 128 << n; with strict=True
        such a sector raises SectorShort (with the data) instead."""
        # The common case first, with the checks inline: plain ints in range,
        # a track given, a sector read whole. Anything else takes the way
        # below, which says what is wrong.
        if (track is not None and not strict and type(c) is int and type(h) is int and
                type(r) is int and type(n) is int and type(track) is int and 0 <= c <= 255 and
                0 <= h <= 255 and 0 <= r <= 255 and 0 <= n <= 255 and 0 <= track < MAX_TRACKS):
            whole = self._read_whole(self.index, track, c, h, r, n)
            if whole is not None:
                return whole
        ident = _sector_id(c, h, r, n)
        if track is not None:
            return self._read_sector(_whole(track, "track", 0, MAX_TRACKS - 1), ident, strict)
        usual = 2 * ident[0] + ident[1]
        order = ([usual] if usual < MAX_TRACKS else []) + [
            number for number in range(MAX_TRACKS) if number != usual]
        for number in order:
            if not self.tracks[number].present:
                continue
            try:
                return self._read_sector(number, ident, strict)
            except SectorNotFound as missing:
                # Only a track that holds no such record sends the search on.
                if missing.stop not in (Stop.NOT_FOUND, Stop.TRACK_ABSENT):
                    raise
        raise SectorNotFound("sector C=%d H=%d R=%d N=%d: no track holds it" % ident,
                             Stop.NOT_FOUND)

    def _read_sector(self, track: int, ident: Tuple[int, int, int, int], strict: bool) -> bytes:
        data, stop, stored, error = self._source.call("read_sector", self.index, track, *ident)
        stop = Stop(stop)
        # A record that was found but stores fewer bytes than its size code
        # says (or none) is the sector asked for: its bytes are returned.
        found = stop == Stop.COMPLETE or (stored >= 0 and stop in (Stop.STORED_SHORT,
                                                                   Stop.END_OF_FILE))
        if found and strict and len(data) < (128 << ident[3]):
            raise SectorShort(
                "sector C=%d H=%d R=%d N=%d of track %d holds %d of %d bytes" %
                (ident + (track, len(data), 128 << ident[3])), data, stop, track)
        if found:
            return cast(bytes, data)
        raise SectorNotFound(
            "sector C=%d H=%d R=%d N=%d of track %d: %s" % (ident + (track, _why(stop, error))),
            stop, error or None)

    @overload
    def read_run(self, track: int, c: int, h: int, r: int, n: int, length: int, *,
                 full: Literal[True] = ..., first: int = ..., last: int = ...) -> bytes: ...

    @overload
    def read_run(self, track: int, c: int, h: int, r: int, n: int, length: int, *,
                 full: Literal[False], first: int = ..., last: int = ...) -> RunResult: ...

    @overload
    def read_run(self, track: int, c: int, h: int, r: int, n: int, length: int, *,
                 full: bool, first: int = ..., last: int = ...) -> Union[bytes, RunResult]: ...

    def read_run(self, track: int, c: int, h: int, r: int, n: int, length: int, *,
                 full: bool = True, first: int = 1, last: int = 16) -> Union[bytes, RunResult]:
        """A run of `length` bytes in chunks of 128 << n, from sector (c, h,
        r, n) of `track` on: R rises to `last`, then the run goes on at R =
        `first` of the next track (head 0, 1, then the next cylinder), as the
        quendarix tool reads a stretch. Returns the bytes, or raises
        RunStopped (with the result) when a sector is missing or short; with
        full=False returns a RunResult whatever happened. Memory goes with
        what the disk gives, not with `length`; Ctrl-C takes effect between
        tracks."""
        # Plain ints in range are taken as they are; anything else is checked
        # one by one, so that the error names it.
        if (type(track) is int and type(c) is int and type(h) is int and type(r) is int and
                type(n) is int and type(length) is int and type(first) is int and
                type(last) is int and 0 <= track < MAX_TRACKS and 0 <= c <= 255 and
                0 <= h <= 255 and 0 <= r <= 255 and 0 <= n <= 23 and
                0 < length <= _LARGEST_LENGTH and 0 <= first <= 255 and 0 <= last <= 255):
            number, ident, size, low, high = track, (c, h, r, n), length, first, last
        else:
            number = _whole(track, "track", 0, MAX_TRACKS - 1)
            ident = _sector_id(c, h, r, n)
            _whole(n, "n", 0, 23)
            size = _whole(length, "length", 0, _LARGEST_LENGTH)
            low = _whole(first, "first", 0, 255)
            high = _whole(last, "last", 0, 255)
        if size == 0:
            result = RunResult(b"", Stop.COMPLETE, (number,) + ident)
        else:
            data, got, stop, position, error, flagged, first_flagged = self._source.call(
                "read_run", self.index, number, *ident, size, low, high)
            stop = Stop(stop)
            result = RunResult(data, stop, cast(Tuple[int, int, int, int, int], tuple(position)),
                               flagged,
                               FlaggedSector(*first_flagged) if first_flagged else None)
            if not full:
                return result
            if got < size:
                raise RunStopped(
                    "run: %d of %d bytes read; stopped at sector C=%d H=%d R=%d N=%d of track "
                    "%d: %s" % ((got, size) + tuple(position[1:]) + (position[0], _why(stop, error))),
                    result, error or None)
        return result.data if full else result

    @property
    def filesystem(self) -> "FileSystem":
        """The file system the disk holds ("none", "N88-BASIC" or "FAT12"),
        the evidence it was found on and its layout."""
        return files.file_system(self)

    def files(self, *, erased: bool = False, fs: Optional[str] = None,
              system_track: Optional[Tuple[int, int]] = None,
              cluster_sectors: Optional[int] = None,
              cluster_order: Optional[str] = None) -> List["FileEntry"]:
        """Every entry of the disk's N88-BASIC or FAT12 file system in stored
        order (FAT12 subdirectories after the directory that holds them); an
        empty list for a disk that holds none. Erased entries only with
        erased=True. fs ("n88" or "fat12"), system_track ((C, H)),
        cluster_sectors and cluster_order ("a" or "b") override what the
        disk shows. A file system that is recognised but not read (PC-9801
        2HD Disk BASIC) raises Error."""
        return files.files(self, erased, fs, system_track, cluster_sectors, cluster_order)

    def __repr__(self) -> str:
        return f"<quendarix.Disk {self.index} {self.name!r}, {self.size} bytes>"


class _Source:
    """The open reader that an image, its disks and its tracks share. None of
    them refers back to another, so that an image no longer used is let go
    at once, its file closed and its bytes unlocked, without the collector."""

    def __init__(self) -> None:
        self.reader = _reader.Reader()
        self.name = "bytes"

    def call(self, name: str, *arguments: Any) -> Any:
        if not self.reader.is_open():
            raise Error("the image is closed")
        return getattr(self.reader, name)(*arguments)

    def __del__(self) -> None:
        reader = getattr(self, "reader", None)
        if reader is not None and reader.is_open():
            warnings.warn(f"quendarix image {self.name!r} was not closed", ResourceWarning,
                          stacklevel=2)
            reader.close()


class Image:
    """An open D88 image: a file, or bytes read in place. A context manager.
    Disks and tracks taken from it keep it open while they are used; an
    image let go unclosed gives a ResourceWarning, as a file does."""

    def __init__(self, source: Union[str, bytes, "os.PathLike[Any]", bytearray, memoryview,
                                     Any]) -> None:
        self._source = _Source()
        reader = self._source.reader
        if isinstance(source, (str, os.PathLike)) or (isinstance(source, bytes) and
                                                      not _looks_like_image(source)):
            try:
                reader.open_path(source)
            except (ValueError, TypeError) as error:
                raise BadArgument(f"not a path: {error}") from None
            self.path: Optional[str] = os.fsdecode(source)
            self._source.name = self.path
        else:
            try:
                view = memoryview(source)
            except TypeError:
                raise BadArgument("an image is a path or a bytes-like object, not "
                                  f"{type(source).__name__}") from None
            if not view.c_contiguous:
                raise BadArgument("an image's bytes must be contiguous")
            reader.open_buffer(view.cast("B") if view.format != "B" else view)
            self.path = None
        self._disks: Optional[Tuple[Disk, ...]] = None

    @property
    def disks(self) -> Sequence[Disk]:
        """The image's disks, in file order."""
        if self._disks is None:
            count = self._source.call("disk_count")
            self._disks = tuple(Disk(self._source, index) for index in range(count))
        return self._disks

    @property
    def dropped_disks(self) -> bool:
        """Whether the file holds more after its 64th disk, which is not
        read (an image holds at most MAX_DISKS disks)."""
        return bool(self._source.call("disks_dropped"))

    @property
    def closed(self) -> bool:
        """Whether the image is closed."""
        return not self._source.reader.is_open()

    def close(self) -> None:
        """Closes the image; its bytes, if it was given bytes, are let go."""
        self._source.reader.close()

    def __enter__(self) -> "Image":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        where = self.path if self.path is not None else "bytes"
        return f"<quendarix.Image {where!r}{' closed' if self.closed else ''}>"


def _looks_like_image(data: bytes) -> bool:
    """Bytes are a path when short and free of NUL, as paths are; an image's
    header (688 bytes) is neither."""
    return len(data) >= 688 or b"\0" in data


# A child forked while another thread reads an image would start with that
# image's lock held for ever: every reader's lock is taken around the fork.
if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=_reader.lock_all, after_in_parent=_reader.unlock_all,
                        after_in_child=_reader.unlock_all)


def open(source: Union[str, bytes, "os.PathLike[Any]", bytearray, memoryview, Any]) -> Image:
    """Opens a D88 image: a path (str, bytes, os.PathLike) or a bytes-like
    object (bytes of an image, bytearray, memoryview, mmap), read in place."""
    return Image(source)


# The files of a disk's file system; imported last, since it builds on the
# names above.
from . import files  # noqa: E402
from .files import (FileData, FileEntry, FileFinding, FileIncomplete, FileSystem,  # noqa: E402
                    Probe)
