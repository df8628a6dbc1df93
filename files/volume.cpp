// A volume: the file system detected, its tables read once, and files read
// through the chains those tables give.
#include <algorithm>

#include "names.h"
#include "volume_parts.h"

namespace quendarix {
namespace d88files {
namespace {

// Opens a volume by detecting its file system and having OpenN88 or OpenFat12 fill the entries,
// findings and FAT table, then gathers files from those tables. Open has to return Ok before Read
// or Check can work, since disk stays -1 until its last step and SameDisk compares each later
// reader with it. Read and Check both run Gather, which turns an entry's chain into sector IDs and
// goes through them, with or without their data. Running out of memory becomes a status, or -1
// from Find.
bool SameDisk(D88Reader& reader, int disk) {
    return reader.IsOpen() && reader.GetDiskIndex() == disk && disk >= 0;
}

// How many sectors of the chain's cluster at `place` belong to the file.
int SectorsOfCluster(const FileSystem& fs, const std::vector<int>& table, const Entry& entry,
                     std::size_t place) {
    // Just the last cluster of an N88-BASIC chain can be partly used; a FAT12 file is cut by its
    // byte size in Gather instead.
    if (fs.kind != Kind::N88Basic || place + 1 < entry.chain.size()) {
        return fs.clusterSectors;
    }
    const int value = table[static_cast<std::size_t>(entry.chain[place])];
    // With 8 sectors a cluster, a last value of 0xC3 gives 3. A chain that stopped on a value of
    // another sort gives 0, and its last cluster is then taken whole.
    const int used = N88LastClusterSectors(value, fs.clusterSectors);
    return used > 0 ? used : fs.clusterSectors;
}

}  // namespace

Volume::Volume() noexcept = default;
Volume::~Volume() = default;
Volume::Volume(Volume&& other) noexcept = default;
Volume& Volume::operator=(Volume&& other) noexcept = default;

Status Volume::Open(D88Reader& reader, const Options& options) noexcept {
    try {
        // Cleared first and set last, so that after a failed Open the volume matches no reader.
        disk = -1;
        walks.reset();
        list.clear();
        found.clear();
        table.clear();
        if (!reader.IsOpen() || reader.GetDiskIndex() < 0) {
            fs = FileSystem{};
            return Status::NoDisk;
        }
        Walks detection;
        const Status detected = DetectWith(reader, options, &fs, detection);
        if (detected != Status::Ok || fs.kind == Kind::None) {
            return detected;
        }
        // Keeps the tracks detection walked, so their headers are not read again for the tables.
        walks = detection.Take(reader, fs.sizeCode);
        // A disk cut by the end of the file still spans its size field: what
        // lies past the end is missing, its bytes zeros.
        VolumeParts parts{fs, list, found, table, std::int64_t{reader.GetDiskSizeField()}};
        if (fs.kind == Kind::N88Basic) {
            OpenN88(*walks, options, parts);
        } else {
            OpenFat12(*walks, options, parts);
        }
        // The source remembers a failure across reads, so one check here covers all the tables.
        if (walks->readFailed()) {
            return Status::ReadFailed;
        }
        disk = reader.GetDiskIndex();
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        walks.reset();
        list.clear();
        found.clear();
        table.clear();
        return Status::OutOfMemory;
    }
}

bool Volume::complete() const noexcept {
    return std::none_of(found.begin(), found.end(),
                        [](const Finding& finding) { return finding.damaging; });
}

int Volume::Find(const std::string& name) const noexcept {
    try {
        // Both names go through MatchingForm before they are compared. The first match in list
        // order wins, and erased entries are passed over.
        const std::string wanted = MatchingForm(name);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Entry& entry = list[i];
            if (!entry.erased && MatchingForm(entry.path) == wanted) {
                return static_cast<int>(i);
            }
        }
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

Status Volume::Read(D88Reader& reader, int index, FileData* data) const noexcept {
    try {
        return Gather(reader, index, true, data);
    } catch (const std::bad_alloc&) {
        *data = FileData{};
        return Status::OutOfMemory;
    }
}

Status Volume::Check(D88Reader& reader, int index, FileData* data) const noexcept {
    try {
        return Gather(reader, index, false, data);
    } catch (const std::bad_alloc&) {
        *data = FileData{};
        return Status::OutOfMemory;
    }
}

Status Volume::Gather(D88Reader& reader, int index, bool withData, FileData* data) const {
    *data = FileData{};
    if (!SameDisk(reader, disk)) {
        // Tells a reader on another disk, or a volume that never opened, from a reader with no
        // disk at all.
        return reader.IsOpen() && reader.GetDiskIndex() >= 0 ? Status::BadArgument : Status::NoDisk;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        return Status::BadArgument;
    }
    const Entry& entry = list[static_cast<std::size_t>(index)];
    if (entry.erased) {
        // Whether an erased entry's clusters still hold it is not known.
        return Status::NotSupported;
    }
    // What Open found wrong with this entry, such as a broken chain, also counts against the
    // file's completeness.
    for (const Finding& finding : found) {
        if (finding.entry == index) {
            data->findings.push_back(finding);
            data->complete = data->complete && !finding.damaging;
        }
    }
    // A source of its own leaves the const volume untouched and makes readFailed speak for this
    // call alone.
    SectorSource source(reader, fs.sizeCode);
    std::vector<SectorAt> sectors;
    for (std::size_t place = 0; place < entry.chain.size(); ++place) {
        ClusterSectors(fs, entry.chain[place], SectorsOfCluster(fs, table, entry, place), &sectors);
    }
    const auto sectorSize = static_cast<std::size_t>(fs.sectorSize);
    std::size_t length = sectors.size() * sectorSize;
    if (fs.kind == Kind::Fat12 && !entry.directory) {
        length = std::min(length, static_cast<std::size_t>(entry.size));
    }
    if (withData) {
        // Whole sectors are allotted because Read fills a whole one each time; the tail past
        // length is trimmed after the loop.
        data->bytes.assign(sectors.size() * sectorSize, 0);
    }
    // Sectors wholly past length are not looked at, so their faults don't count: with 512-byte
    // sectors and a size of 1100, sectors 0 to 2 are read and sector 3 (from byte 1536) is not. A
    // bad sector doesn't end the loop; its zeros keep later bytes at their offsets.
    for (std::size_t i = 0; i < sectors.size() && i * sectorSize < length; ++i) {
        std::vector<Finding> noted;
        SectorRead read;
        if (withData) {
            read = source.Read(sectors[i], data->bytes.data() + i * sectorSize);
        } else {
            read = source.Examine(sectors[i]);
        }
        NoteRead(read, sectors[i], Area::FileData, index, &noted);
        data->complete = data->complete && Usable(read);
        data->findings.insert(data->findings.end(), noted.begin(), noted.end());
    }
    if (withData) {
        data->bytes.resize(length);
    }
    return source.readFailed() ? Status::ReadFailed : Status::Ok;
}

}  // namespace d88files
}  // namespace quendarix
