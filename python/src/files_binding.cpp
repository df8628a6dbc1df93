/*
 * Turns an opened disk file system into plain Python tuples, dicts and bytes. BindFiles registers
 * FileVolume and gives the reader's class an open_files method that builds one. Constructing it
 * parses the disk's tables through Reader::OnDisk; info and entries then answer from that stored
 * result, while read goes back to the disk. Work on the disk runs without the GIL and under the
 * reader's lock, so Python objects are built only before or after it. Failures come back as status
 * numbers next to the results.
 */
#include "files_binding.h"

#include <pybind11/stl.h>

#include <quendarix/d88_files.h>

namespace quendarix_python {
namespace {

namespace f = quendarix::d88files;

// A negative track means that no sector applies and becomes None. Track 0 is a real place and
// still gives a tuple.
py::object SectorOf(const f::SectorAt& at) {
    if (at.track < 0) {
        return py::none();
    }
    return py::make_tuple(at.track, at.c, at.h, at.r, at.n);
}

// kind, area, text, damaging, entry, sector, cluster, value, other.
py::tuple FindingOf(const f::Finding& finding) {
    char words[f::MaxFormattedText];
    // The text is copied into a std::string at once, so the tuple doesn't depend on the stack
    // buffer. Entry and cluster become None when negative, while value and other pass as they are,
    // negative or not.
    return py::make_tuple(f::FindingName(finding.kind), f::AreaName(finding.area),
                          std::string(f::FormatFinding(finding, words, sizeof words)),
                          finding.damaging,
                          finding.entry >= 0 ? py::object(py::int_(finding.entry)) : py::none(),
                          SectorOf(finding.sector),
                          finding.cluster >= 0 ? py::object(py::int_(finding.cluster)) : py::none(),
                          finding.value, finding.other);
}

// With tablesOnly set, a finding tied to an entry (entry 0 or higher) is left out, and those with
// a negative entry stay.
py::list FindingsOf(const std::vector<f::Finding>& findings, bool tablesOnly) {
    py::list list;
    for (const f::Finding& finding : findings) {
        if (!tablesOnly || finding.entry < 0) {
            list.append(FindingOf(finding));
        }
    }
    return list;
}

// The keys depend on the kind: only cluster_sectors and clusters are common to both branches, and
// any other kind gives an empty dict.
py::dict LayoutOf(const f::FileSystem& fs) {
    py::dict layout;
    if (fs.kind == f::Kind::N88Basic) {
        layout["system_track"] = py::make_tuple(fs.systemTrack, fs.systemCylinder, fs.systemHead);
        layout["cluster_sectors"] = fs.clusterSectors;
        layout["clusters"] = fs.clusterCount;
        layout["cluster_order"] = f::ClusterOrderName(fs.order);
        layout["order_basis"] = f::OrderBasisName(fs.orderBasis);
        layout["id_attribute"] = fs.idAttribute;
        // Handed over as bytes with an explicit size, so nothing is decoded and zero bytes are
        // kept.
        layout["id_text"] =
            py::bytes(reinterpret_cast<const char*>(fs.idText.data()), fs.idText.size());
    } else if (fs.kind == f::Kind::Fat12) {
        layout["source"] =
            fs.source == f::Fat12Source::ParameterBlock ? "parameter-block" : "geometry";
        layout["sector_size"] = fs.sectorSize;
        layout["sectors_per_track"] = fs.sectorsPerTrack;
        layout["heads"] = fs.heads;
        layout["cluster_sectors"] = fs.clusterSectors;
        layout["clusters"] = fs.clusterCount;
        layout["reserved_sectors"] = fs.reservedSectors;
        layout["fats"] = fs.fatCount;
        layout["sectors_per_fat"] = fs.sectorsPerFat;
        layout["root_entries"] = fs.rootEntries;
        layout["total_sectors"] = fs.totalSectors;
        layout["media_byte"] = fs.mediaByte;
        layout["oem"] = fs.oemName;
        layout["volume_label"] = fs.volumeLabel;
    }
    return layout;
}

// Without this, pybind11's STL conversion would turn the vector into a list of ints.
py::bytes BytesOf(const std::vector<std::uint8_t>& bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class FileVolume {
public:
    FileVolume(Reader& owner, int disk, const f::Options& options) : reader(owner), index(disk) {
        // The lambda runs with the GIL released, so it must not touch Python objects. A failed
        // open doesn't throw here: the object still exists and its status tells what happened.
        status = reader.OnDisk(
            index, [&](quendarix::D88Reader& each) { return volume.Open(each, options); });
    }

    // status, its words, kind, supported, evidence, layout, the tables'
    // findings, whether the tables are whole.
    py::tuple Info() const {
        const f::FileSystem& fs = volume.fileSystem();
        py::list evidence;
        // One buffer serves all probes, since each text is copied out before the next one
        // overwrites it.
        char words[f::MaxFormattedText];
        for (const f::Probe& probe : fs.evidence) {
            evidence.append(py::make_tuple(
                f::ProbeName(probe.kind), std::string(f::FormatProbe(probe, words, sizeof words)),
                SectorOf(probe.sector), probe.field, probe.value, probe.other));
        }
        bool tables = true;
        for (const f::Finding& finding : volume.findings()) {
            // One damaging finding without an entry makes this false for good. A damaging finding
            // on entry 3 leaves it true, as it harms that file and not the tables.
            tables = tables && !(finding.damaging && finding.entry < 0);
        }
        // The supported flag is false for NotSupported alone, so a status such as NoDisk still
        // gives true; the status itself tells whether opening worked.
        return py::make_tuple(static_cast<int>(status), f::DescribeStatus(status),
                              f::DescribeKind(fs.kind), status != f::Status::NotSupported, evidence,
                              LayoutOf(fs), FindingsOf(volume.findings(), true), tables);
    }

    // Each entry as a dict of its fields.
    py::list Entries() const {
        py::list entries;
        for (const f::Entry& entry : volume.entries()) {
            // A new dict for each entry; one shared dict would leave the list holding the last
            // entry many times.
            py::dict each;
            each["library_name"] = entry.name;
            each["library_path"] = entry.path;
            each["raw_name"] = BytesOf(entry.rawName);
            each["raw_extension"] = BytesOf(entry.rawExtension);
            each["double_byte"] = entry.doubleByte;
            each["long_name"] = entry.longName.empty() ? py::object(py::none())
                                                       : py::object(py::str(entry.longName));
            each["attribute"] = entry.attribute;
            char words[f::MaxFormattedText];
            each["attribute_words"] = std::string(f::FormatAttributes(
                volume.fileSystem().kind, entry.attribute, words, sizeof words));
            each["directory"] = entry.directory;
            each["erased"] = entry.erased;
            // None rather than a negative number, which Python would accept as an index from the
            // end of the list.
            each["parent"] =
                entry.parent >= 0 ? py::object(py::int_(entry.parent)) : py::object(py::none());
            each["first_cluster"] = entry.firstCluster;
            each["chain"] = entry.chain;
            each["size"] = entry.size;
            each["size_rounded"] = entry.sizeRounded;
            each["length_unsure"] = entry.lengthUnsure;
            each["fat_date"] = entry.fatDate;
            each["fat_time"] = entry.fatTime;
            each["sector"] = SectorOf(entry.at);
            each["offset"] = entry.offset;
            entries.append(each);
        }
        return entries;
    }

    // status, data (None when only checked), complete, findings, read error.
    py::tuple Read(int entry, bool withData) const {
        f::FileData data;
        int error = 0;
        // Both branches fill the same FileData, so a check also yields completeness and findings;
        // only the bytes are withheld.
        const f::Status read = reader.OnDisk(index, [&](quendarix::D88Reader& each) {
            const f::Status got =
                withData ? volume.Read(each, entry, &data) : volume.Check(each, entry, &data);
            // Fetched inside the lock, because another thread's call on the same reader could
            // replace the error once the lock is gone.
            error = each.GetReadError();
            return got;
        });
        return py::make_tuple(static_cast<int>(read),
                              withData ? py::object(BytesOf(data.bytes)) : py::object(py::none()),
                              data.complete, FindingsOf(data.findings, false), error);
    }

private:
    // Not owned: the reader must outlive this object, which the keep_alive on open_files ensures.
    Reader& reader;
    // Passed to OnDisk on each call, since other calls may have selected another disk of the same
    // reader.
    int index;
    // Changed only while constructing, so Info and Entries read it without the reader's lock.
    f::Volume volume;
    f::Status status = f::Status::NoDisk;
};

}  // namespace

void BindFiles(py::module_& module, py::class_<Reader>& reader) {
    // No constructor is bound, so Python gets a FileVolume only from open_files.
    py::class_<FileVolume>(module, "FileVolume",
                           "A disk's file system, its tables read once; keeps its reader.")
        .def("info", &FileVolume::Info, "The file system, its evidence and its layout.")
        .def("entries", &FileVolume::Entries, "Every entry of its directories.")
        .def("read", &FileVolume::Read, "A file's bytes (or its check) and its findings.");
    // keep_alive<0, 1> ties the returned volume (0) to the reader (1); without it Python could
    // free the reader while the volume still refers to it.
    reader.def(
        "open_files",
        [](Reader& self, int disk, int kind, int cylinder, int head, int clusterSectors, int order,
           bool erased) {
            f::Options options;
            // Kind and order cross from Python as the enums' numeric values, so renumbering either
            // enum changes what callers ask for.
            options.kind = static_cast<f::Options::Force>(kind);
            options.systemCylinder = cylinder;
            options.systemHead = head;
            options.clusterSectors = clusterSectors;
            options.order = static_cast<f::Options::Order>(order);
            options.erased = erased;
            return std::make_unique<FileVolume>(self, disk, options);
        },
        py::keep_alive<0, 1>(), "Opens a disk's file system.");
}

}  // namespace quendarix_python
