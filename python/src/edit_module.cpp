// quendarix._edit: the writer's library for the package's quendarix.edit.
// An image is loaded whole (or made new), changed in memory, and saved to
// bytes or to a path; before either, the new image is read back with the
// reader and held against what it was made from, as quendarix-edit does,
// and saving to a path goes through the programs' safe replace with the
// input guarded. Calls that read or write files run with the GIL released,
// under the image's own lock.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>

#include <thread>
#endif

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write.h>
#include <quendarix/d88_write_check.h>

#include "image_guard/image_identity.h"
#include "safe_output/output_file.h"

namespace py = pybind11;

namespace {

namespace w = quendarix::d88write;
using quendarix::D88Reader;
using Bytes = std::vector<std::uint8_t>;

// The exceptions the Python half names (quendarix.edit.NotPlausible,
// CheckFailed), set when the module is made.
PyObject* notPlausible = nullptr;
PyObject* checkFailed = nullptr;

// Sets a Python error of the given kind and throws error_already_set, which takes it up and lets
// pybind11 hand it back to the interpreter. The GIL must be held, so work done with it released
// carries its status or errno out of that block first.
[[noreturn]] void Raise(PyObject* kind, const std::string& words) {
    PyErr_SetString(kind, words.c_str());
    throw py::error_already_set();
}

// Turns a status into the exception Python sees: lack of memory becomes MemoryError, the four
// argument statuses become ValueError, and the rest CheckFailed. Callers test for Ok first, since
// Ok would land in the default case and raise too.
[[noreturn]] void RaiseStatus(w::Status status) {
    switch (status) {
        case w::Status::OutOfMemory:
            throw std::bad_alloc();
        case w::Status::BadArgument:
        case w::Status::SizeMismatch:
        case w::Status::TooLarge:
        case w::Status::NotSupported:
            throw py::value_error(w::DescribeStatus(status));
        default:
            Raise(checkFailed, w::DescribeStatus(status));
    }
}

// Raises OSError from an errno value; Python picks the subclass, so ENOENT arrives as
// FileNotFoundError. Zero becomes EIO, so that a failure which left no number still names an
// error.
[[noreturn]] void RaiseOsError(int error, const std::string& path) {
    errno = error != 0 ? error : EIO;
    // The path goes in as bytes, so a name that does not decode as text can still be reported.
    py::object name = py::bytes(path);
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

#ifdef _WIN32
// A UTF-8 path (os.fsencode's on Windows) in UTF-16; empty when it is not
// UTF-8.
std::wstring Wide(const std::string& path) {
    const int size = static_cast<int>(path.size());
    // The first call only counts. It is given the path's own length and not -1, so the count holds
    // no NUL and the wstring adds its own: "ab" gives 2 and 2. An empty path skips the call, which
    // would refuse a length of zero.
    const int length = size == 0 ? 0
                                 : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                                       size, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, &wide[0], length);
    return wide;
}
#endif

// Opens a reader over the caller's vector, which the callers keep for as long as they use the
// reader: Checked holds both as locals, Baseline both as members. A refusal to open is reported as
// lack of memory.
std::unique_ptr<D88Reader> MemoryReader(const Bytes& bytes) {
    auto reader = std::make_unique<D88Reader>();
    if (!reader->OpenMemory(bytes.data(), bytes.size())) {
        throw std::bad_alloc();
    }
    return reader;
}

// Runs ReplaceOutput for a name in another folder. The safe replace makes
// its temporary file in the current folder: on Linux the call runs on a
// thread of its own that unshares its working directory (CLONE_FS) and
// goes to the folder, so that no other thread's relative paths move;
// elsewhere the process goes there for the call's length, under a lock.
quendarix::OutputOutcome ReplaceInFolder(const std::string& path, const Bytes& bytes,
                                         const quendarix::ImageIdentity& identity, int* error) {
    const std::size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        '/'
#endif
    );
    // The slash stays with the folder, so that a file in the root still has one: "/a.d88" splits
    // into "/" and "a.d88", "out/a.d88" into "out/" and "a.d88". Without a slash the folder is
    // empty and the whole path is the name.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    quendarix::OutputOutcome outcome{};
    // Failed stands until a replace has run, so a folder that cannot be entered is not taken for a
    // saved file. That case is told through *error, which the caller looks at before the outcome.
    outcome.kind = quendarix::OutputOutcome::Failed;
    *error = 0;
    // A bare name is already in the current folder, so neither a thread nor a change of folder is
    // needed.
    if (folder.empty()) {
        return quendarix::ReplaceOutput(name.c_str(), bytes.data(), bytes.size(), identity);
    }
#if defined(__linux__)
    std::thread worker([&] {
        // The order matters: threads of a process share one working directory until unshare parts
        // them, so a chdir before it, or after it failed, would move the whole process. The
        // directory needs no restoring, since it ends with the thread.
        if (::unshare(CLONE_FS) != 0 || ::chdir(folder.c_str()) != 0) {
            *error = errno;
            return;
        }
        outcome = quendarix::ReplaceOutput(name.c_str(), bytes.data(), bytes.size(), identity);
    });
    // The worker writes outcome and *error by reference, so they may be read, and this function
    // may return, only after the join.
    worker.join();
#elif defined(_WIN32)
    static std::mutex folderLock;
    std::lock_guard<std::mutex> lock(folderLock);
    wchar_t here[MAX_PATH + 1];
    const std::wstring there = Wide(folder);
    // The wide folder name and the way back are both obtained before the move, so a failure of any
    // of the three leaves the process where it was. All of them are reported as ENOENT.
    if (there.empty() || GetCurrentDirectoryW(MAX_PATH + 1, here) == 0 ||
        !SetCurrentDirectoryW(there.c_str())) {
        *error = ENOENT;
        return outcome;
    }
    outcome = quendarix::ReplaceOutput(name.c_str(), bytes.data(), bytes.size(), identity);
    SetCurrentDirectoryW(here);
#else
    static std::mutex folderLock;
    std::lock_guard<std::mutex> lock(folderLock);
    // The starting folder is held as a descriptor and not as a path, so the way back still works
    // if that folder is renamed meanwhile.
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::chdir(folder.c_str()) != 0) {
        *error = errno;
        if (here >= 0) {
            ::close(here);
        }
        return outcome;
    }
    outcome = quendarix::ReplaceOutput(name.c_str(), bytes.data(), bytes.size(), identity);
    // A failed return is reported even when the replace itself went through, because the process
    // is then left in the other folder.
    if (::fchdir(here) != 0) {
        *error = errno;
    }
    ::close(here);
#endif
    return outcome;
}

// An image under edit. Load, FromBytes and New fill image_ and go through Baseline, which notes in
// expected_ what each disk holds. Each setter then changes image_ and the matching entry of
// expected_ together, and ToBytes and Save write image_ out and compare the result with expected_.
// A new kind of edit must update both, or the next save is refused with CheckFailed.
class EditImage {
public:
    // Loads an image from a path (bytes of the system's encoding).
    static std::unique_ptr<EditImage> Load(const std::string& path, bool force) {
        // The constructor is private, which make_unique cannot reach, hence the plain new. No lock
        // is taken while the object is being made, since no other thread has it yet.
        auto made = std::unique_ptr<EditImage>(new EditImage());
        int error = 0;
        {
            // Nothing in this block may touch Python objects or raise a Python error; the errno
            // value is kept in error and raised once the GIL is back.
            py::gil_scoped_release release;
#ifdef _WIN32
            const std::wstring wide = Wide(path);
            if (wide.empty() || !made->source_->Open(wide.c_str())) {
                error = wide.empty() ? EINVAL : made->source_->GetReadError();
            } else {
                made->identity_ = quendarix::IdentifyImage(wide.c_str(), *made->source_);
            }
#else
            if (!made->source_->Open(path.c_str())) {
                error = made->source_->GetReadError();
            } else {
                made->identity_ = quendarix::IdentifyImage(path.c_str(), *made->source_);
            }
#endif
        }
        // The second test catches an open that failed but gave no errno value: error is then 0,
        // and RaiseOsError reports EIO.
        if (error != 0 || !made->source_->IsOpen()) {
            RaiseOsError(error, path);
        }
        made->LoadSource(force, path);
        return made;
    }

    static std::unique_ptr<EditImage> FromBytes(const py::bytes& data, bool force) {
        auto made = std::unique_ptr<EditImage>(new EditImage());
        const std::string view = data;
        // The bytes are copied into the object, so the memory the reader is opened on outlasts
        // both this call and the Python object it came from.
        made->sourceBytes_.assign(view.begin(), view.end());
        if (!made->source_->OpenMemory(made->sourceBytes_.data(), made->sourceBytes_.size())) {
            throw std::bad_alloc();
        }
        // There is no path to identify, so null is passed and the identity comes from the opened
        // reader alone.
        made->identity_ = quendarix::IdentifyImage(nullptr, *made->source_);
        made->LoadSource(force, "bytes");
        return made;
    }

    static std::unique_ptr<EditImage> New(const std::string& media, const std::string& format,
                                          const py::bytes& name, int cylinders, int fill) {
        w::NewDiskOptions options;
        const std::pair<const char*, w::Media> medias[] = {{"2d", w::Media::TwoD},
                                                           {"2dd", w::Media::TwoDD},
                                                           {"2hd", w::Media::TwoHD},
                                                           {"2hd-26", w::Media::TwoHD26},
                                                           {"2hd-1.44", w::Media::TwoHD144}};
        bool known = false;
        for (const auto& [text, value] : medias) {
            if (media == text) {
                options.media = value;
                known = true;
            }
        }
        // The table is matched exactly, case included, so "2HD" is refused. The check is needed
        // because options.media would otherwise silently keep its default.
        if (!known) {
            throw py::value_error("media is 2d, 2dd, 2hd, 2hd-26 or 2hd-1.44, not " + media);
        }
        if (format == "fat12") {
            options.fileSystem = w::FileSystem::Fat12;
        } else if (format == "n88") {
            options.fileSystem = w::FileSystem::N88;
        } else if (format != "blank") {
            throw py::value_error("format is blank, fat12 or n88, not " + format);
        }
        // Checked before the cast to a byte below, which would turn 256 into 0 without a word.
        if (fill < 0 || fill > 0xFF) {
            throw py::value_error("fill is a byte, 0 to 255");
        }
        const std::string text = name;
        // The name is handed on as a C string, which ends at the first NUL: "AB", NUL, "C" would
        // be stored as "AB". It is therefore refused here instead of being cut short.
        if (text.size() > static_cast<std::size_t>(quendarix::DiskNameSize) ||
            text.find('\0') != std::string::npos) {
            throw py::value_error("a disk name is at most 16 bytes, without NUL");
        }
        // This points into text, which must stay alive and unchanged until AppendNewDisk has
        // returned.
        options.name = text.c_str();
        options.cylinders = cylinders;
        options.fill = static_cast<std::uint8_t>(fill);
        auto made = std::unique_ptr<EditImage>(new EditImage());
        const w::Status status = w::AppendNewDisk(made->image_, options);
        if (status != w::Status::Ok) {
            RaiseStatus(status);
        }
        // Comes after the disk is appended, so that the expectations include it; taken earlier
        // they would cover no disks, and the count test in Checked would fail.
        made->Baseline();
        // A new image comes from no file: the guard holds an empty image,
        // which no output is taken for.
        if (!made->source_->OpenMemory(nullptr, 0)) {
            throw std::bad_alloc();
        }
        made->identity_ = quendarix::IdentifyImage(nullptr, *made->source_);
        return made;
    }

    int DiskCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(image_.disks.size());
    }

    // Returns a copy made under the lock. The list is filled while loading and stays empty for an
    // image made by New.
    std::vector<std::string> Findings() {
        std::lock_guard<std::mutex> lock(mutex_);
        return findings_;
    }

    void SetName(int disk, const py::bytes& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string text = name;
        // Called only for its range check: it throws IndexError before the index is used on the
        // image or on expected_.
        Disk(disk);
        if (text.find('\0') != std::string::npos) {
            throw py::value_error("a disk name holds no NUL");
        }
        const w::Status status = w::SetDiskName(image_, disk, text.data(), text.size());
        if (status != w::Status::Ok) {
            throw py::value_error("a disk name is at most 16 bytes");
        }
        // Reached only when the image took the name, so a refused name leaves the expectation as
        // it was.
        expected_[static_cast<std::size_t>(disk)].name = text;
    }

    void SetWriteProtect(int disk, bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Disk throws on a bad index, so the unchecked indexing of expected_ on the next line is
        // reached only with a valid one.
        Disk(disk).writeProtect = on ? quendarix::WriteProtected : 0;
        expected_[static_cast<std::size_t>(disk)].writeProtect = on ? quendarix::WriteProtected : 0;
    }

    void SetMedia(int disk, int media) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked as an int, before the cast to a byte: 256 would otherwise be stored as 0 in the
        // image while the expectation kept 256.
        if (media < 0 || media > 0xFF) {
            throw py::value_error("a media byte is 0 to 255");
        }
        Disk(disk).media = static_cast<std::uint8_t>(media);
        expected_[static_cast<std::size_t>(disk)].media = media;
    }

    // Returns the record's index in its track.
    int WriteSector(int disk, int track, std::tuple<int, int, int, int> id, const py::bytes& data,
                    bool resize, std::optional<int> status, std::optional<bool> deleted) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (track < 0 || track >= quendarix::MaxTracks) {
            throw py::value_error("a track is 0 to 163");
        }
        w::Track& held = Disk(disk).tracks[static_cast<std::size_t>(track)];
        const auto [c, h, r, n] = id;
        int index = -1;
        // Stops at the first record whose four ID values all match. When a track holds the same ID
        // twice, the later record cannot be reached through this call.
        for (std::size_t i = 0; i < held.records.size() && index < 0; ++i) {
            const w::Record& record = held.records[i];
            if (record.c == c && record.h == h && record.r == r && record.n == n) {
                index = static_cast<int>(i);
            }
        }
        if (index < 0) {
            throw py::key_error(
                "track " + std::to_string(track) + " holds no record C=" + std::to_string(c) +
                " H=" + std::to_string(h) + " R=" + std::to_string(r) + " N=" + std::to_string(n));
        }
        // Tested before the data are written, so that a bad status leaves the record and its
        // expectation untouched.
        if (status && (*status < 0 || *status > 0xFF)) {
            throw py::value_error("a status is a byte, 0 to 255");
        }
        const std::string bytes = data;
        const w::Status written = w::SetRecordData(
            image_, disk, track, index, reinterpret_cast<const std::uint8_t*>(bytes.data()),
            bytes.size(), resize);
        // Given its own message, since the caller can cure it with resize=True; the other failures
        // go through the general mapping.
        if (written == w::Status::SizeMismatch) {
            throw py::value_error("the data are " + std::to_string(bytes.size()) +
                                  " bytes, the record holds " +
                                  std::to_string(held.records[index].data.size) +
                                  "; resize=True writes them at their own size");
        }
        if (written != w::Status::Ok) {
            RaiseStatus(written);
        }
        // The status and the mark are set after the data. An argument left out changes nothing
        // here, so the record keeps the value it has after the data write.
        w::Record& record = held.records[static_cast<std::size_t>(index)];
        if (status) {
            record.status = static_cast<std::uint8_t>(*status);
        }
        if (deleted) {
            record.deletedMark = *deleted ? quendarix::DeletedDataMark : 0;
        }
        // Each record has at most one entry, found by track and index. Writing record 3 of track 5
        // twice leaves a single entry with the second data; two entries would demand both contents
        // of the same record.
        auto& touched = expected_[static_cast<std::size_t>(disk)].touched;
        w::TouchedRecord* entry = nullptr;
        for (w::TouchedRecord& each : touched) {
            if (each.track == track && each.record == index) {
                entry = &each;
            }
        }
        if (entry == nullptr) {
            touched.emplace_back();
            entry = &touched.back();
        }
        entry->track = track;
        entry->record = index;
        entry->data.assign(bytes.begin(), bytes.end());
        // Read back from the record and not from the arguments, so that a status or mark the
        // caller left out is expected as it stands in the image.
        entry->status = record.status;
        entry->deletedMark = record.deletedMark;
        return index;
    }

    py::bytes ToBytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Throws when the result does not match the expectations, so Python never receives bytes
        // that failed the check.
        const Bytes bytes = Checked();
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    void Save(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked before any file is touched: when it throws, whatever lies at path stays as it
        // was.
        const Bytes bytes = Checked();
        int error = 0;
        quendarix::OutputOutcome outcome{};
        {
            py::gil_scoped_release release;
            outcome = ReplaceInFolder(path, bytes, identity_, &error);
        }
        // Looked at before the outcome, which may still be the initial Failed with no replace
        // having run.
        if (error != 0) {
            RaiseOsError(error, path);
        }
        // Both Replaced kinds count as success. The expectations are not renewed afterwards, and
        // identity_ still guards the image first loaded, so the object can be edited further and
        // saved again.
        switch (outcome.kind) {
            case quendarix::OutputOutcome::Replaced:
            case quendarix::OutputOutcome::ReplacedEarlierKept:
                return;
            case quendarix::OutputOutcome::IsImage:
            case quendarix::OutputOutcome::HoldsImageBytes:
                throw py::value_error(path +
                                      " is the image this was loaded from, or holds its "
                                      "bytes: it is never overwritten");
            case quendarix::OutputOutcome::ImageResized:
                // Python turns EAGAIN into BlockingIOError, which lets a caller tell this case
                // from a plain failure.
                RaiseOsError(EAGAIN, path);
            default:
                // An outcome that carries no errno value is raised as EIO by RaiseOsError.
                RaiseOsError(outcome.error, path);
        }
    }

private:
    EditImage() = default;

    // The range check for every disk number from Python. A negative one raises IndexError instead
    // of counting from the end as a Python list would. The setters call it before they index
    // expected_, which has the same length and order as the disks.
    w::Disk& Disk(int disk) {
        if (disk < 0 || static_cast<std::size_t>(disk) >= image_.disks.size()) {
            throw py::index_error("the image holds no disk " + std::to_string(disk));
        }
        return image_.disks[static_cast<std::size_t>(disk)];
    }

    // Parses the opened source into image_, keeps the findings as text and sets the baseline. The
    // argument what is used only in error messages: the path, or "bytes" for an image from memory.
    void LoadSource(bool force, const std::string& what) {
        w::LoadOptions options;
        options.force = force;
        w::LoadReport report;
        w::Status status;
        {
            py::gil_scoped_release release;
            status = w::Load(*source_, options, image_, report);
        }
        char text[256];
        if (status == w::Status::NotPlausible) {
            Raise(notPlausible,
                  what + ": " + w::DescribeFinding(report.refusal, text, sizeof text));
        }
        if (status == w::Status::ReadFailed) {
            RaiseOsError(report.readError, what);
        }
        if (status != w::Status::Ok) {
            RaiseStatus(status);
        }
        for (const w::LoadFinding& finding : report.findings) {
            // The buffer text is reused for each finding, so the words have to be copied into a
            // string before the next round; push_back does that here.
            findings_.push_back(w::DescribeFinding(finding, text, sizeof text));
        }
        const std::size_t fileSize = image_.store.size();
        // Also done under force, since the later edits and Checked need the expectations even when
        // the comparison below is skipped.
        Baseline();
        // The sizes are compared first, so that memcmp never runs past the end of before_: with
        // 100 bytes saved and 101 in the store, the image is refused without comparing a byte.
        // With force the difference is accepted.
        if (!force && (before_.size() != fileSize ||
                       std::memcmp(before_.data(), image_.store.data(), fileSize) != 0)) {
            Raise(checkFailed, what + ": the image does not save as it was read");
        }
    }

    // The image as it is now is what later edits are held against.
    void Baseline() {
        // The steps depend on each other: image_ is saved to before_, the reader is opened over
        // those bytes, and the expectations are taken from that reader. They thus describe the
        // image as it is written out.
        const w::Status status = w::Save(image_, before_);
        if (status != w::Status::Ok) {
            RaiseStatus(status);
        }
        beforeReader_ = MemoryReader(before_);
        expected_.clear();
        // One entry is added per disk in order, so expected_[i] belongs to image_.disks[i]. The
        // setters and Checked index by this, so code that adds or removes a disk must keep the two
        // in step.
        for (std::size_t disk = 0; disk < image_.disks.size(); ++disk) {
            expected_.emplace_back();
            if (!w::ExpectUnchanged(*beforeReader_, static_cast<int>(disk), &expected_.back())) {
                throw std::bad_alloc();
            }
        }
    }

    // The saved image, read back and held against the expectations.
    Bytes Checked() {
        // Works on a fresh buffer with its own reader, so a failed check changes neither image_
        // nor the baseline, and the call can be repeated.
        Bytes bytes;
        const w::Status status = w::Save(image_, bytes);
        if (status != w::Status::Ok) {
            RaiseStatus(status);
        }
        std::unique_ptr<D88Reader> after = MemoryReader(bytes);
        // Comes before the loop, which looks up each expected disk by number in the saved image.
        // It also catches a surplus disk, which the loop would never visit.
        if (after->GetDiskCount() != static_cast<int>(expected_.size())) {
            Raise(checkFailed, "the saved image does not hold its disks");
        }
        for (std::size_t disk = 0; disk < expected_.size(); ++disk) {
            char why[w::MaxCheckWords];
            if (!w::CheckSavedDisk(expected_[disk], *after, static_cast<int>(disk), why)) {
                Raise(checkFailed,
                      std::string("the saved image does not hold what was asked: ") + why);
            }
        }
        return bytes;
    }

    // Taken by each method called on a finished image; Disk and Checked expect their caller to
    // hold it and must not lock it again, as it is not recursive.
    std::mutex mutex_;
    std::unique_ptr<D88Reader> source_ = std::make_unique<D88Reader>();
    Bytes sourceBytes_;
    // Set once when the image is made and handed to each replace, which uses it to refuse an
    // output that is the input.
    quendarix::ImageIdentity identity_{};
    w::Image image_;
    Bytes before_;
    std::unique_ptr<D88Reader> beforeReader_;
    // What each disk should hold when saved: the baseline with the edits since then applied.
    std::vector<w::DiskExpectation> expected_;
    std::vector<std::string> findings_;
};

}  // namespace

PYBIND11_MODULE(_edit, module) {
    module.doc() = "The writer's library of quendarix, for quendarix.edit.";
    // The subclassing lets callers catch these as plain ValueError and RuntimeError too. The two
    // globals keep their own reference for the life of the process, while reinterpret_borrow takes
    // another one for the module.
    notPlausible = PyErr_NewException("quendarix._edit.NotPlausible", PyExc_ValueError, nullptr);
    checkFailed = PyErr_NewException("quendarix._edit.CheckFailed", PyExc_RuntimeError, nullptr);
    module.add_object("NotPlausible", py::reinterpret_borrow<py::object>(notPlausible));
    module.add_object("CheckFailed", py::reinterpret_borrow<py::object>(checkFailed));
    // No constructor is bound, so Python can make an image only through load, from_bytes or new,
    // each of which returns one with its baseline set.
    py::class_<EditImage>(module, "EditImage")
        .def_static("load", &EditImage::Load, py::arg("path"), py::arg("force"))
        .def_static("from_bytes", &EditImage::FromBytes, py::arg("data"), py::arg("force"))
        .def_static("new", &EditImage::New, py::arg("media"), py::arg("format"), py::arg("name"),
                    py::arg("cylinders"), py::arg("fill"))
        .def_property_readonly("disk_count", &EditImage::DiskCount)
        .def_property_readonly("findings", &EditImage::Findings)
        .def("set_name", &EditImage::SetName)
        .def("set_write_protect", &EditImage::SetWriteProtect)
        .def("set_media", &EditImage::SetMedia)
        .def("write_sector", &EditImage::WriteSector)
        .def("to_bytes", &EditImage::ToBytes)
        .def("save", &EditImage::Save);
}
