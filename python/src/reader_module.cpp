// quendarix._reader: the D88 reader's calls with Python's types, for the
// package's Python half (quendarix/__init__.py), which shapes them into
// images, disks, tracks and records. Every read runs with the GIL released,
// under the reader's own lock, so that two images read in two threads at
// once; a reader is one D88Reader, never shared between images.
#include "files_binding.h"
#include "reader_object.h"

namespace py = pybind11;
using quendarix::ReadStop;
using quendarix_python::Reader;

// The name here must match the extension's file name, as Python looks for the init function
// PyInit__reader when importing it.
PYBIND11_MODULE(_reader, module) {
    module.doc() = "The quendarix D88 reader's calls; use the quendarix package.";
    // Kept in a variable because BindFiles adds a further method to the same class below.
    py::class_<Reader> reader(module, "Reader",
                              "One D88Reader: an open image and its selected disk.");
    // A new reader has no image; open_path or open_buffer gives it one.
    reader.def(py::init<>())
        .def("open_path", &Reader::OpenPath, "Opens an image file.")
        .def("open_buffer", &Reader::OpenBuffer, "Reads a bytes-like object in place.")
        .def("close", &Reader::Close, "Closes the image.")
        .def("is_open", &Reader::IsOpen, "Whether an image is open.")
        .def("disk_count", &Reader::DiskCount, "The disks the image holds.")
        .def("disks_dropped", &Reader::DisksDropped, "Whether more follows the 64th disk.")
        .def("disk_info", &Reader::DiskInfo, "A disk's header fields and plausibility.")
        .def("records", &Reader::Records, "A track's records in stored order.")
        .def("read_sector", &Reader::ReadSector, "A sector's stored data by its ID.")
        .def("content", &Reader::Content, "A disk's canonical content.")
        .def("read_whole_sector", &Reader::ReadWholeSector,
             "A sector's data when it reads whole, else None.")
        .def("read_record", &Reader::ReadRecord, "A record's stored data by its place.")
        .def("read_run", &Reader::ReadRun, "A run of sectors across tracks.");
    quendarix_python::BindFiles(module, reader);
    // The locks stay held after this returns, until unlock_all. In between, the same thread must
    // not call a reading method, which would wait for a lock it already holds, nor make a reader,
    // which unlock_all would then unlock without its having been locked.
    module.def("lock_all", &Reader::LockAll, "Takes every reader's lock (before a fork).");
    // Needed in the parent and in the child alike, as each has its own copy of the held locks
    // after the fork.
    module.def("unlock_all", &Reader::UnlockAll, "Lets go of every reader's lock (after a fork).");
    module.def(
        "describe_stop",
        [](int stop) {
            // Python may pass any int, so the range is checked before the cast. NoSuchDisk serves
            // as the highest stop: a value added after it reads as "unknown stop" until this bound
            // moves.
            return stop >= 0 && stop <= static_cast<int>(ReadStop::NoSuchDisk)
                       ? quendarix::DescribeReadStop(static_cast<ReadStop>(stop))
                       : "unknown stop";
        },
        "Words for a stop.");
    module.def(
        "describe_sector_status",
        [](int status) {
            // Only 0 to 255 is cast; -1 or 256 gives "unknown".
            return std::string(
                status >= 0 && status <= 0xFF
                    ? quendarix::DescribeSectorStatus(static_cast<quendarix::SectorStatus>(status))
                    : "unknown");
        },
        "Words for a sector status byte.");
    // Unlike its neighbours, this passes the int on unchecked, so the library chooses the words
    // for every value.
    module.def(
        "describe_media_type",
        [](int mediaType) { return std::string(quendarix::DescribeMediaType(mediaType)); },
        "Words for a media type byte.");
    module.def(
        "describe_density",
        [](int density) {
            // The check must come before the cast to a byte, which would turn 256 into 0 and
            // describe the wrong density.
            return std::string(density >= 0 && density <= 0xFF
                                   ? quendarix::DescribeDensity(static_cast<std::uint8_t>(density))
                                   : "unknown");
        },
        "Words for a density byte.");
    module.def(
        "version", [] { return std::string(quendarix::LibraryVersion()); },
        "The reader library's version.");
}
