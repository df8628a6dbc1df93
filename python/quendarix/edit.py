"""Changed copies of D88 images: load an image (or make a new disk), change
it, and save it to bytes or to a path, never onto the image it was loaded
from.

An image is held whole: saving an unchanged image gives its bytes back, and
every track table entry and disk size is computed anew, so a sector written
larger moves the tracks stored after it. Before an image is saved it is read
back with the reader and held against what it was loaded as: every record
no call changed must be as it was, every changed one must hold what was
asked (CheckFailed otherwise, and nothing is written). Saving to a path puts
the file in place as quendarix-edit does, through a temporary file in the
path's folder: on Linux from a thread of its own whose working directory is
that folder, other threads' untouched; elsewhere the process's working
directory is that folder for the length of the call.
"""
from __future__ import annotations

import os
from typing import Any, List, Optional, Tuple, Union

from . import _edit, _looks_like_image

__all__ = ["EditImage", "NotPlausible", "CheckFailed", "load", "new"]

NotPlausible = _edit.NotPlausible
CheckFailed = _edit.CheckFailed

PathLike = Union[str, bytes, "os.PathLike[Any]"]


def _path(path: PathLike) -> bytes:
    return os.fsencode(path)


class EditImage:
    """An image to change. Disks are counted from 0, tracks 0 to 163."""

    def __init__(self, image: "_edit.EditImage") -> None:
        self._image = image

    @property
    def disk_count(self) -> int:
        return self._image.disk_count

    @property
    def findings(self) -> List[str]:
        """What a forced load mended or left out, a line each."""
        return list(self._image.findings)

    def set_name(self, disk: int, name: Union[str, bytes]) -> None:
        """The disk's name, at most 16 bytes (text in Shift-JIS)."""
        raw = name.encode("shift_jis") if isinstance(name, str) else bytes(name)
        self._image.set_name(disk, raw)

    def set_write_protect(self, disk: int, on: bool) -> None:
        self._image.set_write_protect(disk, bool(on))

    def set_media(self, disk: int, media: int) -> None:
        self._image.set_media(disk, int(media))

    def write_sector(self, disk: int, track: int, sector_id: Tuple[int, int, int, int],
                     data: bytes, *, resize: bool = False, status: Optional[int] = None,
                     deleted: Optional[bool] = None) -> int:
        """Replaces the data of the first record of the track with that ID
        (C, H, R, N); returns its index in the track. The data must have the
        record's stored size unless resize is set."""
        c, h, r, n = (int(value) for value in sector_id)
        return self._image.write_sector(disk, track, (c, h, r, n), bytes(data), bool(resize),
                                        status, deleted)

    def to_bytes(self) -> bytes:
        return self._image.to_bytes()

    def save(self, path: PathLike) -> None:
        """Writes the image to path through the safe replace; refuses the
        image it was loaded from (ValueError)."""
        self._image.save(_path(path))


def load(source: Union[PathLike, bytes, bytearray, memoryview], *,
         force: bool = False) -> EditImage:
    """An image from a path or from its bytes; a disk that is not plausible
    raises NotPlausible unless force takes it as the reader's walk finds it."""
    if isinstance(source, (bytes, bytearray, memoryview)) and not isinstance(source, bytes):
        return EditImage(_edit.EditImage.from_bytes(bytes(source), bool(force)))
    if isinstance(source, bytes) and _looks_like_image(source):
        return EditImage(_edit.EditImage.from_bytes(source, bool(force)))
    return EditImage(_edit.EditImage.load(_path(source), bool(force)))


def new(media: str, *, format: str = "blank", name: Union[str, bytes] = b"",
        cylinders: int = 0, fill: int = 0xE5) -> EditImage:
    """A new disk: media 2d, 2dd, 2hd, 2hd-26 or 2hd-1.44; format blank,
    fat12 (2hd, 2hd-1.44) or n88 (2d)."""
    raw = name.encode("shift_jis") if isinstance(name, str) else bytes(name)
    return EditImage(_edit.EditImage.new(media, format, raw, int(cylinders), int(fill)))
