"""Small D88 images built in the tests, and the sample and tool they
compare with."""
import os
import struct
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "samples" / "sample.d88"


def record(c, h, r, n, data, count, density=0, deleted=0, status=0, size=None):
    """One sector record: its 16-byte header and its data."""
    stored = len(data) if size is None else size
    return struct.pack("<4BH3B5xH", c, h, r, n, count, density, deleted, status, stored) + data


def disk(tracks, name=b"TEST", media=0, protect=0):
    """A disk whose track table points at the given tracks (index: records)."""
    body = b""
    table = [0] * 164
    for index, records in sorted(tracks.items()):
        table[index] = 688 + len(body)
        body += b"".join(records)
    header = name.ljust(16, b"\0") + bytes(10) + bytes([protect, media])
    return header + struct.pack("<I", 688 + len(body)) + struct.pack("<164I", *table) + body


def pattern(seed, length):
    return bytes((seed * 37 + i) & 0xFF for i in range(length))


@pytest.fixture
def sample_bytes():
    return SAMPLE.read_bytes()


@pytest.fixture
def tool_outputs(tmp_path):
    """The four outputs the built quendarix writes for the sample, when the
    tests are told where it is (QUENDARIX_TOOL)."""
    tool = os.environ.get("QUENDARIX_TOOL")
    if not tool:
        pytest.skip("set QUENDARIX_TOOL to a built quendarix (QUENDARIX_TOOL=build/quendarix) "
                    "to compare with it")
    import subprocess
    subprocess.run([tool, str(SAMPLE)], cwd=tmp_path, check=True, capture_output=True, timeout=60)
    return {name: (tmp_path / name).read_bytes() for name in ("OP", "GAME", "ED1", "ED2")}
