// The reader object of the extension quendarix._reader: one D88Reader, its
// lock and the buffer it reads in place, with the calls the Python half
// makes. Every read runs with the GIL released, under the reader's own lock.
#ifndef QUENDARIX_PYTHON_READER_OBJECT_H
#define QUENDARIX_PYTHON_READER_OBJECT_H

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix_python {

namespace py = pybind11;

using quendarix::D88Reader;
using quendarix::ReadStop;
using quendarix::SectorPosition;
using quendarix::SectorRecord;

// A record as the Python half takes it: C, H, R, N, sector count, density,
// deleted mark, status, flagged, data size, stored size, header offset.
using RecordTuple =
    std::tuple<int, int, int, int, int, int, int, int, bool, int, int, std::int64_t>;

inline py::tuple PositionOf(const SectorPosition& at) {
    return py::make_tuple(at.track, at.c, at.h, at.r, at.n);
}

// Raises OSError (FileNotFoundError and the others by errno) naming the file.
[[noreturn]] inline void RaiseOpenError(int error, const py::object& filename) {
    errno = error != 0 ? error : EINVAL;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename.ptr());
    throw py::error_already_set();
}

// The bytes object a sector is read into: made at the largest size a record
// stores, not zeroed (the reader writes what it returns), and cut to what
// was read, so that a read costs neither a fill of 64 KiB nor a copy.
class SectorBytes {
public:
    static constexpr int Size = 65535;

    SectorBytes() : bytes(PyBytes_FromStringAndSize(nullptr, Size)) {
        if (bytes == nullptr) {
            throw py::error_already_set();
        }
    }
    ~SectorBytes() { Py_XDECREF(bytes); }
    SectorBytes(const SectorBytes&) = delete;
    SectorBytes& operator=(const SectorBytes&) = delete;

    std::uint8_t* Buffer() noexcept {
        return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
    }

    // The first `got` bytes (none when got is not positive) as the object.
    py::bytes Take(int got) {
        PyObject* taken = bytes;
        bytes = nullptr;
        if (_PyBytes_Resize(&taken, got > 0 ? got : 0) != 0) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::bytes>(taken);
    }

private:
    PyObject* bytes;
};

class Reader {
public:
    Reader() { Live().push_back(this); }
    ~Reader() {
        std::vector<Reader*>& live = Live();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens a path (str, bytes or os.PathLike): on POSIX its bytes as
    // os.fsencode gives them, on Windows its UTF-16 text, so that any name
    // opens whatever the ANSI code page.
    void OpenPath(const py::object& path) {
#ifdef _WIN32
        const std::wstring name =
            py::module_::import("os").attr("fsdecode")(path).cast<std::wstring>();
        if (name.find(L'\0') != std::wstring::npos) {
            throw py::value_error("the path holds a NUL character");
        }
#else
        const std::string name =
            py::module_::import("os").attr("fsencode")(path).cast<std::string>();
        if (name.find('\0') != std::string::npos) {
            throw py::value_error("the path holds a NUL character");
        }
#endif
        bool opened = false;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            opened = reader.Open(name.c_str());
            error = reader.GetReadError();
        }
        if (!opened) {
            RaiseOpenError(error, path);
        }
    }

    // Reads a bytes-like object in place; the buffer stays exported (and
    // so unresizable, and alive) until the reader is closed.
    void OpenBuffer(const py::buffer& source) {
        auto view = std::make_unique<py::buffer_info>(source.request());
        if (!PyBuffer_IsContiguous(view->view(), 'C')) {
            throw py::value_error("the image's bytes must be contiguous");
        }
        const std::size_t size = static_cast<std::size_t>(view->size * view->itemsize);
        bool opened = false;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            opened = reader.OpenMemory(view->ptr, size);
        }
        if (!opened) {
            RaiseOpenError(EINVAL, py::str("<bytes>"));
        }
        buffer = std::move(view);
        owner = source;
    }

    void Close() {
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            reader.Close();
        }
        buffer.reset();
        owner = py::none();
    }

    bool IsOpen() const {
        return reader.IsOpen();
    }

    int DiskCount() const {
        return reader.GetDiskCount();
    }

    // Whether the file holds more after its 64th disk, which the reader
    // does not take: room for another disk header where the last ends.
    bool DisksDropped() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(lock);
        if (reader.GetDiskCount() < quendarix::MaxDisks ||
            !reader.SelectDisk(quendarix::MaxDisks - 1)) {
            return false;
        }
        const std::int64_t next = reader.GetDiskOffset() + std::int64_t{reader.GetDiskSizeField()};
        const std::int64_t size = reader.GetCurrentImageSize();
        return size >= 0 && next + quendarix::ImageHeaderSize <= size;
    }

    // name (bytes), media type, write protect, size (the signed value the
    // reading rules use), offset, problem code, problem track, problem
    // words, track offsets (164, 0 for absent), the stop and read error of
    // selecting it, and the size field as stored (unsigned).
    py::tuple DiskInfo(int index) {
        std::string name;
        int media = 0;
        int protect = 0;
        int size = 0;
        std::uint32_t sizeField = 0;
        int offset = 0;
        quendarix::DiskCheck check{};
        std::vector<std::int64_t> tracks(quendarix::MaxTracks, 0);
        int stop = 0;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            // Selected afresh, so that the stop tells how selecting went.
            static_cast<void>(reader.SelectDisk(index));
            stop = static_cast<int>(reader.GetReadStop());
            error = reader.GetReadError();
            name = reader.GetDiskName();
            media = reader.GetMediaType();
            protect = reader.GetWriteProtect();
            size = reader.GetDiskSize();
            sizeField = reader.GetDiskSizeField();
            offset = reader.GetDiskOffset();
            check = reader.CheckDisk();
            for (int track = 0; track < quendarix::MaxTracks; ++track) {
                tracks[static_cast<std::size_t>(track)] =
                    reader.IsTrackPresent(track) ? reader.GetTrackOffset(track) : 0;
            }
        }
        return py::make_tuple(py::bytes(name), media, protect, size, offset,
                              static_cast<int>(check.problem), check.track,
                              quendarix::DescribeDiskProblem(check.problem), tracks, stop, error,
                              sizeField);
    }

    // The track's records in one walk, how the listing ended and the read
    // error.
    py::tuple Records(int disk, int track) {
        std::vector<RecordTuple> records;
        int stop = 0;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            Select(disk);
            Listing listing{&reader, &records};
            static_cast<void>(reader.VisitSectorRecords(track, 0, TakeRecord, &listing));
            stop = static_cast<int>(reader.GetReadStop());
            error = reader.GetReadError();
        }
        return py::make_tuple(records, stop, error);
    }

    // data, stop, stored size of the stopping sector, read error.
    py::tuple ReadSector(int disk, int track, int c, int h, int r, int n) {
        SectorBytes data;
        int got = 0;
        int stop = 0;
        int stored = -1;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            Select(disk);
            got = reader.ReadSector(track, c, h, r, n, data.Buffer(), SectorBytes::Size);
            const quendarix::ReadResult result = reader.GetReadResult();
            stop = static_cast<int>(result.stop);
            stored = result.storedSize;
            error = result.readError;
        }
        return py::make_tuple(data.Take(got), stop, stored, error);
    }

    // The disk's canonical content (doc/hash.md) as bytes, the stop and the
    // read error.
    py::tuple Content(int disk) {
        std::string content;
        int stop = 0;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            Select(disk);
            static_cast<void>(reader.VisitContent(
                [](void* context, const std::uint8_t* bytes, std::size_t size) {
                    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes),
                                                               size);
                    return true;
                },
                &content));
            stop = static_cast<int>(reader.GetReadStop());
            error = reader.GetReadError();
        }
        return py::make_tuple(py::bytes(content), stop, error);
    }

    // The common read: the sector's data when it was read whole, else None
    // (the caller asks read_sector why).
    py::object ReadWholeSector(int disk, int track, int c, int h, int r, int n) {
        SectorBytes data;
        int got = 0;
        bool whole = false;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            Select(disk);
            got = reader.ReadSector(track, c, h, r, n, data.Buffer(), SectorBytes::Size);
            whole = reader.GetReadStop() == ReadStop::Complete;
        }
        return whole ? py::object(data.Take(got)) : py::object(py::none());
    }

    // data, stop, read error.
    py::tuple ReadRecord(int disk, int track, int index) {
        SectorBytes data;
        int got = 0;
        int stop = 0;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(lock);
            Select(disk);
            got = reader.ReadRecord(track, index, data.Buffer(), SectorBytes::Size);
            stop = static_cast<int>(reader.GetReadStop());
            error = reader.GetReadError();
        }
        return py::make_tuple(data.Take(got), stop, error);
    }

    // A run read one track's sectors at a time, so that its buffer grows
    // with what the disk gives rather than with the length asked, and an
    // interrupt (Ctrl-C) takes effect between tracks. Each piece starts
    // where the one before ended, as the reader's run goes on, so the
    // result is the one call's. Returns the data (the counted part and the
    // stopping sector's partial bytes), the count, stop, stop position,
    // read error, flagged count and the first flagged sector (track, C, H,
    // R, N, status; None when none).
    py::tuple ReadRun(int disk, int track, int c, int h, int r, int n, int length, int first,
                      int last) {
        std::string data;
        int done = 0;
        quendarix::ReadResult result{};
        int flagged = 0;
        quendarix::FlaggedSector firstFlagged{};
        SectorPosition at{track, c, h, r, n};
        const bool chunked = length > 0 && n >= 0 && n <= MaxSizeCode;
        for (bool finished = false; !finished;) {
            {
                py::gil_scoped_release unlocked;
                std::lock_guard<std::mutex> hold(lock);
                Select(disk);
                reader.SetSectorRange(first, last);
                const int piece = chunked ? PieceOnTrack(at, length - done) : length;
                data.resize(static_cast<std::size_t>(done) + (piece > 0 ? piece : 0));
                const int got =
                    reader.ReadSectors(at.track, at.c, at.h, at.r, at.n, Bytes(data) + done, piece);
                result = reader.GetReadResult();
                if (flagged == 0 && result.flaggedCount > 0) {
                    firstFlagged = result.firstFlagged;
                }
                flagged += result.flaggedCount;
                done += got > 0 ? got : 0;
                finished = !chunked || got < piece || done >= length;
                at = result.position;
            }
            if (!finished && PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        }
        const int partial = result.stop == ReadStop::Complete ? 0 : result.partialBytes;
        data.resize(static_cast<std::size_t>(done + (partial > 0 ? partial : 0)));
        py::object first_flagged = py::none();
        if (flagged > 0) {
            first_flagged =
                py::make_tuple(firstFlagged.track, firstFlagged.c, firstFlagged.h, firstFlagged.r,
                               firstFlagged.n, static_cast<int>(firstFlagged.status));
        }
        return py::make_tuple(py::bytes(data), done, static_cast<int>(result.stop),
                              PositionOf(result.position), result.readError, flagged,
                              first_flagged);
    }

    // Takes every reader's lock before a fork and lets go after it, in the
    // parent and in the child, so that no child starts with a lock that
    // another thread of the parent held, nor with a reader halfway through
    // a read. Called with the GIL held, as every reader is made and
    // destroyed with it held; a thread that reads lets go of its reader's
    // lock before it waits for the GIL, so taking the locks cannot wait on
    // a thread that waits for the GIL.
    // Runs work(reader) on disk `disk`, with the GIL released and under the
    // reader's lock: for the bindings of the libraries on the reader.
    template <typename Work>
    auto OnDisk(int disk, Work&& work) {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(lock);
        Select(disk);
        return work(reader);
    }

    static void LockAll() {
        for (Reader* each : Live()) {
            each->lock.lock();
        }
    }

    static void UnlockAll() {
        for (Reader* each : Live()) {
            each->lock.unlock();
        }
    }

private:
    static constexpr int MaxSizeCode = 23;
    // R is a byte: a run moves to another track after 256 sectors at most.
    static constexpr int MaxSectorsOnATrack = 256;

    // The readers that exist, for the fork handlers.
    static std::vector<Reader*>& Live() {
        static std::vector<Reader*> live;
        return live;
    }

    // The bytes of the run from `at` to the last of its sectors on at's
    // track, at most `left`.
    int PieceOnTrack(const SectorPosition& at, int left) const {
        const std::int64_t chunk = std::int64_t{128} << at.n;
        std::int64_t sectors = 1;
        SectorPosition next = reader.NextInRun(at);
        while (next.track == at.track && sectors < MaxSectorsOnATrack) {
            ++sectors;
            next = reader.NextInRun(next);
        }
        const std::int64_t bytes = sectors * chunk;
        return bytes < left ? static_cast<int>(bytes) : left;
    }
    struct Listing {
        const D88Reader* reader;
        std::vector<RecordTuple>* records;
    };

    static bool TakeRecord(void* context, const SectorRecord& record) {
        const Listing& listing = *static_cast<const Listing*>(context);
        listing.records->emplace_back(
            record.c, record.h, record.r, record.n, record.sectorCount, record.density,
            record.deletedMark, static_cast<int>(record.status),
            quendarix::IsFlaggedStatus(record.status), record.dataSize,
            listing.reader->GetStoredDataSize(record), record.headerOffset);
        return true;
    }

    static std::uint8_t* Bytes(std::string& data) {
        return data.empty() ? nullptr : reinterpret_cast<std::uint8_t*>(&data[0]);
    }

    // Selects the disk the call is about, unless it is selected already.
    void Select(int index) {
        if (reader.GetDiskIndex() != index) {
            static_cast<void>(reader.SelectDisk(index));
        }
    }

    D88Reader reader;
    std::mutex lock;
    std::unique_ptr<py::buffer_info> buffer;
    py::object owner = py::none();
};

}  // namespace quendarix_python

#endif  // QUENDARIX_PYTHON_READER_OBJECT_H
