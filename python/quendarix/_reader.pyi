"""The quendarix D88 reader's calls; use the quendarix package."""
from typing import Any, Dict, List, Optional, Tuple

_Record = Tuple[int, int, int, int, int, int, int, int, bool, int, int, int]
_Sector = Tuple[int, int, int, int, int]
_Finding = Tuple[str, str, str, bool, Optional[int], Optional[_Sector], Optional[int], int, int]
_Probe = Tuple[str, str, Optional[_Sector], int, int, int]

class FileVolume:
    """A disk's file system, its tables read once; keeps its reader."""
    def info(self) -> Tuple[int, str, str, bool, List[_Probe], Dict[str, Any], List[_Finding],
                            bool]:
        """The file system, its evidence and its layout."""
    def entries(self) -> List[Dict[str, Any]]:
        """Every entry of its directories."""
    def read(self, index: int, with_data: bool) -> Tuple[int, Optional[bytes], bool,
                                                         List[_Finding], int]:
        """A file's bytes (or its check) and its findings."""

class Reader:
    """One D88Reader: an open image and its selected disk."""
    def __init__(self) -> None: ...
    def open_path(self, path: Any) -> None:
        """Opens an image file."""
    def open_buffer(self, source: Any) -> None:
        """Reads a bytes-like object in place."""
    def close(self) -> None:
        """Closes the image."""
    def is_open(self) -> bool:
        """Whether an image is open."""
    def disk_count(self) -> int:
        """The disks the image holds."""
    def disks_dropped(self) -> bool:
        """Whether more follows the 64th disk."""
    def disk_info(self, index: int) -> Tuple[bytes, int, int, int, int, int, int, str, List[int],
                                             int, int, int]:
        """A disk's header fields and plausibility."""
    def records(self, disk: int, track: int) -> Tuple[List[_Record], int, int]:
        """A track's records in stored order."""
    def read_sector(self, disk: int, track: int, c: int, h: int, r: int,
                    n: int) -> Tuple[bytes, int, int, int]:
        """A sector's stored data by its ID."""
    def read_whole_sector(self, disk: int, track: int, c: int, h: int, r: int,
                          n: int) -> Optional[bytes]:
        """A sector's data when it reads whole, else None."""
    def content(self, disk: int) -> Tuple[bytes, int, int]:
        """A disk's canonical content."""
    def read_record(self, disk: int, track: int, index: int) -> Tuple[bytes, int, int]:
        """A record's stored data by its place."""
    def read_run(self, disk: int, track: int, c: int, h: int, r: int, n: int, length: int,
                 first: int, last: int) -> Tuple[bytes, int, int, Tuple[int, int, int, int, int],
                                                 int, int,
                                                 Optional[Tuple[int, int, int, int, int, int]]]:
        """A run of sectors across tracks."""
    def open_files(self, disk: int, kind: int, cylinder: int, head: int, cluster_sectors: int,
                   order: int, erased: bool) -> FileVolume:
        """Opens a disk's file system."""

def lock_all() -> None:
    """Takes every reader's lock (before a fork)."""
def unlock_all() -> None:
    """Lets go of every reader's lock (after a fork)."""

def describe_stop(stop: int) -> str:
    """Words for a stop."""
def describe_sector_status(status: int) -> str:
    """Words for a sector status byte."""
def describe_media_type(media_type: int) -> str:
    """Words for a media type byte."""
def describe_density(density: int) -> str:
    """Words for a density byte."""
def version() -> str:
    """The reader library's version."""
