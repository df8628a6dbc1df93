"""The files of a disk's file system: N88-BASIC (PC-8801 2D, PC-9801 2DD)
and MS-DOS FAT12, read through the quendarix reader; damaged disks
included, their damage as data.

    import quendarix
    with quendarix.open("game.d88") as image:
        disk = image.disks[0]
        print(disk.filesystem.kind)            # "none", "N88-BASIC" or "FAT12"
        for entry in disk.files():
            print(entry.path, entry.size, entry.complete)
            data = entry.read()                # FileIncomplete when bytes are missing

Nothing is ever written. The project's doc/files.md says how each file
system is read, how the disk decides where the published facts are unsure,
and every finding.
"""

from __future__ import annotations

import dataclasses
import datetime
from typing import (TYPE_CHECKING, Any, List, Literal, Mapping, NamedTuple, Optional, Tuple,
                    Union, overload)

# The package imports this module once its own names are defined.
from . import BadArgument, Error

if TYPE_CHECKING:
    from . import Disk

__all__ = [
    "FileData",
    "FileEntry",
    "FileFinding",
    "FileIncomplete",
    "FileSystem",
    "Probe",
]

_STATUS_OK = 0
_STATUS_BAD_ARGUMENT = 2
_STATUS_NOT_SUPPORTED = 4
_STATUS_READ_FAILED = 5

_KINDS = {None: 0, "n88": 1, "fat12": 2}
_ORDERS = {None: 0, "a": 1, "b": 2}

_Sector = Tuple[int, int, int, int, int]


@dataclasses.dataclass(frozen=True)
class Probe:
    """One look at the disk while deciding its file system: `kind` a stable
    name ("boot-parameter-block", "reserved-system-clusters", ...), `text`
    its words, `sector` (track, C, H, R, N) or None, and the numbers its
    words are made of."""
    kind: str
    text: str
    sector: Optional[_Sector]
    field: int
    value: int
    other: int


@dataclasses.dataclass(frozen=True)
class FileFinding:
    """Damage (`damaging`: bytes are left out) or a note: `kind` a stable
    name ("chain-loop", "sector-unreadable", ...), `area` ("fat",
    "directory", "chain", "file-data", ...), `text` its words, the entry it
    is about (its index and path, None for the tables'), the sector (track,
    C, H, R, N), the cluster, and the numbers its words are made of."""
    kind: str
    area: str
    text: str
    damaging: bool
    entry: Optional[int]
    path: Optional[str]
    sector: Optional[_Sector]
    cluster: Optional[int]
    value: int
    other: int


@dataclasses.dataclass(frozen=True)
class FileSystem:
    """What a disk holds: `kind` ("none", "N88-BASIC", "FAT12"), whether it
    can be read (`supported`: False for PC-9801 2HD Disk BASIC, whose layout
    is not published), the evidence it was found on, its layout (N88-BASIC:
    system_track, cluster_sectors, clusters, cluster_order, order_basis,
    id_attribute, id_text; FAT12: source, sector_size, sectors_per_track,
    heads, cluster_sectors, clusters, reserved_sectors, fats,
    sectors_per_fat, root_entries, total_sectors, media_byte, oem,
    volume_label), the findings of its tables, and whether they are whole."""
    kind: str
    supported: bool
    evidence: Tuple[Probe, ...]
    layout: Mapping[str, Any]
    findings: Tuple[FileFinding, ...]
    complete: bool


class FileData(NamedTuple):
    """A file's bytes in chain order (zeros where the disk gives none),
    whether every byte is the disk's, and what was found on the way."""
    data: bytes
    complete: bool
    findings: Tuple[FileFinding, ...]


def _finding(raw: Tuple[Any, ...], paths: List[str]) -> FileFinding:
    kind, area, text, damaging, entry, sector, cluster, value, other = raw
    path = paths[entry] if entry is not None and 0 <= entry < len(paths) else None
    return FileFinding(kind, area, text, damaging, entry, path, sector, cluster, value, other)


def _text_name(raw_name: bytes, raw_extension: bytes, erased: bool, fallback: str) -> str:
    """A code page 932 name, decoded; the library's single-byte text where
    the bytes are not valid code page 932."""
    name = raw_name.rstrip(b" ")
    if erased and name:
        name = b"?" + name[1:]
    elif name[:1] == b"\x05":
        name = b"\xe5" + name[1:]
    extension = raw_extension.rstrip(b" ")
    try:
        text = name.decode("cp932")
        if extension:
            text += "." + extension.decode("cp932")
    except UnicodeDecodeError:
        return fallback
    return text


def _date(date: int, time: int) -> Optional[datetime.datetime]:
    if date == 0:
        return None
    try:
        return datetime.datetime(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                                 time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2)
    except ValueError:
        return None


class FileIncomplete(Error):
    """A file whose bytes the disk does not all give: `data` is the
    FileData, zeros where bytes are missing, with its findings."""

    def __init__(self, message: str, data: FileData) -> None:
        super().__init__(message)
        self.data = data


@dataclasses.dataclass(frozen=True, eq=False)
class FileEntry:
    """One entry of a directory: `name` (NAME.EXT; a code page 932 name
    decoded), `path` (FAT12: with its directories, "DATA/SAVE.DAT"), the raw
    name and extension bytes, the long name (FAT12) or None, the attribute
    byte and its words, the first cluster and the chain, `size` (FAT12 the
    exact size; N88-BASIC the sectors the chain covers: `size_rounded`),
    `length_unsure` (a length from a last-cluster code no source gives),
    `modified` (FAT12), `complete` (every byte of it is on the disk, as the
    records' headers tell) and its findings. `read()` gives its bytes."""
    index: int
    name: str
    path: str
    raw_name: bytes
    raw_extension: bytes
    long_name: Optional[str]
    attribute: int
    attributes: Tuple[str, ...]
    directory: bool
    erased: bool
    parent: Optional[int]
    first_cluster: int
    chain: Tuple[int, ...]
    size: int
    size_rounded: bool
    length_unsure: bool
    modified: Optional[datetime.datetime]
    complete: bool
    findings: Tuple[FileFinding, ...]
    _volume: Any = dataclasses.field(repr=False, compare=False)
    _paths: List[str] = dataclasses.field(repr=False, compare=False)

    @overload
    def read(self, *, full: Literal[False] = False) -> bytes: ...

    @overload
    def read(self, *, full: Literal[True]) -> FileData: ...

    def read(self, *, full: bool = False) -> Union[bytes, FileData]:
        """The file's bytes in chain order. A file the disk does not hold
        whole raises FileIncomplete, whose `data` is the FileData (zeros
        where bytes are missing); with full=True the FileData is returned
        whatever it holds. An erased entry is never read (whether its
        clusters still hold it is not known)."""
        if self.erased:
            raise Error(f"{self.path}: an erased entry is not read")
        status, data, complete, findings, error = self._volume.read(self.index, True)
        if status == _STATUS_READ_FAILED:
            raise Error(f"{self.path}: the image could not be read", error or None)
        if status != _STATUS_OK:
            raise Error(f"{self.path}: {_reader_status_words(status)}")
        result = FileData(data, complete,
                          tuple(_finding(each, self._paths) for each in findings))
        if full:
            return result
        if not complete:
            words = next((each.text for each in result.findings if each.damaging), "incomplete")
            raise FileIncomplete(f"{self.path}: {words}", result)
        return bytes(data)

    def __repr__(self) -> str:
        return f"<quendarix.FileEntry {self.path!r}, {self.size} bytes>"


def _reader_status_words(status: int) -> str:
    words = {1: "no disk is selected", 2: "an option does not fit the disk",
             3: "out of memory", 4: "not supported", 5: "the image could not be read"}
    return words.get(status, "unknown status")


def _open_volume(disk: "Disk", fs: Optional[str], system_track: Optional[Tuple[int, int]],
                 cluster_sectors: Optional[int], cluster_order: Optional[str],
                 erased: bool) -> Tuple[Any, Tuple[Any, ...]]:
    if fs not in _KINDS:
        raise BadArgument(f"fs must be 'n88', 'fat12' or None, not {fs!r}")
    if cluster_order not in _ORDERS:
        raise BadArgument(f"cluster_order must be 'a', 'b' or None, not {cluster_order!r}")
    cylinder, head = system_track if system_track is not None else (-1, -1)
    if system_track is not None and not (0 <= head <= 1 and 0 <= cylinder * 2 + head < 164):
        raise BadArgument(f"system_track must be (C, H) of a track 0 to 163, not {system_track!r}")
    if cluster_sectors is not None and not 1 <= cluster_sectors <= 255:
        raise BadArgument(f"cluster_sectors must be 1 to 255, not {cluster_sectors!r}")
    volume = disk._source.call("open_files", disk.index, _KINDS[fs], cylinder, head,
                               cluster_sectors or 0, _ORDERS[cluster_order], erased)
    info = volume.info()
    status = info[0]
    if status == _STATUS_READ_FAILED:
        raise Error(f"disk {disk.index}: the image could not be read")
    if status == _STATUS_BAD_ARGUMENT:
        raise BadArgument(f"disk {disk.index}: the file system options do not fit it")
    if status not in (_STATUS_OK, _STATUS_NOT_SUPPORTED):
        raise Error(f"disk {disk.index}: {info[1]}")
    return volume, info


def file_system(disk: "Disk", fs: Optional[str] = None,
                system_track: Optional[Tuple[int, int]] = None,
                cluster_sectors: Optional[int] = None,
                cluster_order: Optional[str] = None) -> FileSystem:
    """The file system the disk holds, as Disk.filesystem gives it."""
    _, info = _open_volume(disk, fs, system_track, cluster_sectors, cluster_order, False)
    _, _, kind, supported, evidence, layout, findings, complete = info
    return FileSystem(kind, supported,
                      tuple(Probe(name, text, sector, field, value, other)
                            for name, text, sector, field, value, other in evidence),
                      dict(layout), tuple(_finding(each, []) for each in findings), complete)


def files(disk: "Disk", erased: bool = False, fs: Optional[str] = None,
          system_track: Optional[Tuple[int, int]] = None,
          cluster_sectors: Optional[int] = None,
          cluster_order: Optional[str] = None) -> List[FileEntry]:
    """Every entry of the disk's file system, as Disk.files gives them."""
    volume, info = _open_volume(disk, fs, system_track, cluster_sectors, cluster_order, erased)
    if info[0] == _STATUS_NOT_SUPPORTED:
        raise Error(f"disk {disk.index}: {info[2]}: the layout is not known well enough to "
                    "read: not supported")
    raw_entries = volume.entries()
    paths: List[str] = []
    for raw in raw_entries:
        name = raw["library_name"]
        if raw["double_byte"]:
            name = _text_name(raw["raw_name"], raw["raw_extension"], raw["erased"], name)
        parent = raw["parent"]
        paths.append(name if parent is None else paths[parent] + "/" + name)
    entries: List[FileEntry] = []
    for index, raw in enumerate(raw_entries):
        complete = True
        findings: Tuple[FileFinding, ...] = ()
        if not raw["erased"]:
            _, _, complete, found, _ = volume.read(index, False)
            findings = tuple(_finding(each, paths) for each in found)
        path = paths[index]
        entries.append(FileEntry(
            index=index, name=path.rsplit("/", 1)[-1], path=path, raw_name=raw["raw_name"],
            raw_extension=raw["raw_extension"], long_name=raw["long_name"],
            attribute=raw["attribute"], attributes=tuple(raw["attribute_words"].split(", ")),
            directory=raw["directory"], erased=raw["erased"], parent=raw["parent"],
            first_cluster=raw["first_cluster"], chain=tuple(raw["chain"]), size=raw["size"],
            size_rounded=raw["size_rounded"], length_unsure=raw["length_unsure"],
            modified=_date(raw["fat_date"], raw["fat_time"]), complete=complete,
            findings=findings, _volume=volume, _paths=paths))
    return entries
