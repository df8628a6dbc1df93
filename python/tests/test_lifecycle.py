"""What happens around the reads: exceptions handed between processes,
forks while another thread reads, images let go without the collector,
runs asked for far more than a disk holds, and Ctrl-C during a long run."""
import gc
import multiprocessing
import os
import pickle
import shutil
import signal
import subprocess
import sys
import threading
import time
import warnings

import pytest

import quendarix
from conftest import SAMPLE, disk, pattern, record

# Each test that starts a process gives up on it after this long.
DEADLINE = 60


def long_image(path):
    """164 tracks of 16 sectors of 4 KiB: a run over them reads the file
    block by block."""
    tracks = {t: [record(t // 2, t % 2, r, 5, pattern(t + r, 4096), 16) for r in range(1, 17)]
              for t in range(164)}
    path.write_bytes(disk(tracks))


def raised(call):
    try:
        call()
    except quendarix.Error as error:
        return error
    raise AssertionError("no exception")


def test_every_exception_survives_pickle_with_its_fields():
    disk0 = quendarix.open(SAMPLE).disks[0]
    cases = [
        quendarix.Error("the image is closed", 5),
        quendarix.BadArgument("track must be from 0 to 163, not 200"),
        raised(lambda: disk0.read_sector(1, 0, 17, 1, track=2)),
        raised(lambda: disk0.read_run(42, 21, 0, 1, 1, 3 * 4096)),
    ]
    for error in cases:
        back = pickle.loads(pickle.dumps(error))
        assert type(back) is type(error)
        assert str(back) == str(error) and back.args == error.args
        assert back.__dict__ == error.__dict__
    assert cases[2].stop == quendarix.Stop.NOT_FOUND
    assert cases[3].result.stop == quendarix.Stop.TRACK_ABSENT and cases[3].result.data


def read_game(path):
    return quendarix.open(path).disks[0].read_run(12, 6, 0, 1, 1, 19968)


def test_a_pool_hands_the_workers_exceptions_back(tmp_path):
    # Every other image lacks track 13, so that its GAME run stops there.
    short = tmp_path / "short.d88"
    data = bytearray(SAMPLE.read_bytes())
    entry = 0x20 + 4 * 13
    data[entry:entry + 4] = bytes(4)
    short.write_bytes(bytes(data))
    paths = [str(SAMPLE), str(short)] * 4
    with multiprocessing.Pool(2) as pool:
        results = [pool.apply_async(read_game, (path,)) for path in paths]
        outcomes = []
        for result in results:
            try:
                outcomes.append(len(result.get(timeout=DEADLINE)))
            except quendarix.RunStopped as stopped:
                outcomes.append((stopped.result.stop, stopped.result.position[0]))
    assert outcomes == [19968, (quendarix.Stop.TRACK_ABSENT, 13)] * 4


@pytest.mark.skipif(not hasattr(os, "fork"), reason="the system has no fork")
def test_a_fork_while_another_thread_reads_never_hangs(tmp_path):
    # The thread reads a whole disk of 10 MiB from the file again and again:
    # it holds the image most of the time.
    path = tmp_path / "long.d88"
    long_image(path)
    image = quendarix.open(path)
    disk0 = image.disks[0]
    expected = disk0.read_run(0, 0, 0, 1, 5, 4096)
    stop = threading.Event()

    def read():
        while not stop.is_set():
            disk0.read_run(0, 0, 0, 1, 5, 164 * 16 * 4096)

    reader = threading.Thread(target=read)
    reader.start()
    hung = 0
    failed = 0
    try:
        for _ in range(20):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)  # fork with threads
                child = os.fork()
            if child == 0:
                os._exit(0 if disk0.read_run(0, 0, 0, 1, 5, 4096) == expected else 1)
            deadline = time.monotonic() + 10
            while True:
                done, status = os.waitpid(child, os.WNOHANG)
                if done:
                    failed += os.waitstatus_to_exitcode(status) != 0
                    break
                if time.monotonic() > deadline:
                    hung += 1
                    os.kill(child, signal.SIGKILL)
                    os.waitpid(child, 0)
                    break
                time.sleep(0.01)
            if hung:
                break
    finally:
        stop.set()
        reader.join()
        image.close()
    assert (hung, failed) == (0, 0)


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


@pytest.mark.skipif(not os.path.isdir("/proc/self/fd"), reason="no /proc/self/fd to count")
def test_images_let_go_close_without_the_collector(sample_bytes):
    gc.collect()
    gc.disable()
    try:
        before = open_descriptors()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            for _ in range(200):
                image = quendarix.open(SAMPLE)
                assert image.disks[0].tracks[2].records
                del image
            after = open_descriptors()
            data = bytearray(sample_bytes)
            image = quendarix.open(data)
            image.disks[0].read_sector(1, 0, 1, 1)
            del image
            data.extend(b"more")  # no longer exported
    finally:
        gc.enable()
    assert after == before
    assert len([w for w in caught if issubclass(w.category, ResourceWarning)]) == 201


def test_a_disk_keeps_its_image_open_and_closed_says_so():
    image = quendarix.open(SAMPLE)
    disk0 = image.disks[0]
    del image
    assert disk0.read_sector(1, 0, 1, 1).startswith(b"track 02 C=1 H=0 R=1")
    with quendarix.open(SAMPLE) as image:
        assert not image.closed and "closed" not in repr(image)
    assert image.closed and repr(image).endswith(" closed>")


def run_python(script, *arguments, prefix=()):
    return subprocess.run([*prefix, sys.executable, "-c", script, *map(str, arguments)],
                          capture_output=True, text=True, timeout=DEADLINE)


def test_a_run_far_longer_than_the_disk_takes_what_the_disk_holds():
    script = """
import resource, sys, quendarix
result = quendarix.open(sys.argv[1]).disks[0].read_run(2, 1, 0, 1, 1, 2**31 - 1, full=False)
print(len(result.data), result.stop.name, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""
    done = run_python(script, SAMPLE)
    assert done.returncode == 0, done.stderr
    length, stop, peak_kib = done.stdout.split()
    # Tracks 2 to 43 hold 16 sectors of 256 bytes each; track 44 is absent.
    assert (int(length), stop) == (42 * 16 * 256, "TRACK_ABSENT")
    assert int(peak_kib) < 200 * 1024


@pytest.mark.skipif(shutil.which("strace") is None or sys.platform != "linux",
                    reason="needs strace (Linux) to slow the reads down")
def test_ctrl_c_ends_a_long_run_between_tracks(tmp_path):
    image = tmp_path / "long.d88"
    long_image(image)
    script = """
import os, sys, quendarix
disk0 = quendarix.open(sys.argv[1]).disks[0]
print(os.getpid(), flush=True)
try:
    disk0.read_run(0, 0, 0, 1, 5, 164 * 16 * 4096)
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
"""
    # Every read of the file is held 0.2 s: the run takes over 30 s.
    process = subprocess.Popen(
        ["strace", "-f", "-o", "/dev/null", "-e", "inject=pread64:delay_enter=200000",
         sys.executable, "-c", script, str(image)], stdout=subprocess.PIPE, text=True)
    try:
        pid = int(process.stdout.readline())
        time.sleep(1)
        sent = time.monotonic()
        os.kill(pid, signal.SIGINT)
        output, _ = process.communicate(timeout=10)
        took = time.monotonic() - sent
    finally:
        process.kill()
        process.wait()
    assert output.strip() == "interrupted"
    assert took < 1.5
