// Which file system a disk holds, decided by evidence: FAT12 first (a
// parameter block names it; without one, a known geometry whose FAT starts
// with its media byte), then N88-BASIC's system track and FAT; a PC-9801
// 2HD Disk BASIC track 0 is recognised but not read (its layout is not
// known); otherwise none.
#include "volume_parts.h"

namespace quendarix {
namespace d88files {
namespace {

constexpr int TwoHdBasicSectors = 26;

// Carries the wanted track and R into SizeCodeOf's visitor and the answer back out; n stays -1
// when no record matches.
struct FirstRecord {
    int track;
    int r;
    int n;
};

void AddProbe(FileSystem* fs, ProbeKind kind, int value, int other) {
    Probe probe;
    probe.kind = kind;
    probe.value = value;
    probe.other = other;
    fs->evidence.push_back(probe);
}

// Track 0 as PC-9801 2HD Disk BASIC lays it out: 26 sectors of 128 bytes
// in FM.
bool TwoHdBasicTrackZero(D88Reader& reader) {
    SectorRecord record{};
    if (reader.ReadSectorRecords(0, &record, 1) != 1) {
        return false;
    }
    // The count of the whole track comes last, so it is skipped unless the first record already
    // has the right size code and density.
    return record.n == 0 && record.density == SingleDensity &&
           reader.CountSectorRecords(0) == TwoHdBasicSectors;
}

// Tries the N88-BASIC layout: true when the disk shows it (or it is forced
// and the options fit), with fs set.
bool TryN88(D88Reader& reader, Walks& walks, N88Layout layout, const Options& options, bool forced,
            FileSystem* fs, bool* fits, bool* failed) {
    // The layout is tried on a fresh candidate that inherits just the evidence so far, so a layout
    // that is turned down leaves no half-set values in fs.
    FileSystem candidate;
    candidate.evidence = fs->evidence;
    *fits = ConfigureN88(layout, options, &candidate);
    if (!*fits) {
        return false;
    }
    SectorSource& source = walks.For(reader, candidate.sizeCode);
    const bool shown = ProbeN88(source, options, &candidate);
    *failed = *failed || source.readFailed();
    if (shown || forced) {
        *fs = candidate;
        return true;
    }
    // The probes of the failed try are kept, so the evidence still tells what was looked for.
    fs->evidence = candidate.evidence;
    return false;
}

// Tries the layout the media byte suggests, then the other one. With forced set the second is
// skipped, and the first is taken even when the disk does not show it. Status Ok with found false
// means that the disk shows neither layout.
Status DetectN88(D88Reader& reader, Walks& walks, const Options& options, bool forced,
                 FileSystem* fs, bool* found) {
    const int media = reader.GetMediaType();
    const N88Layout first = media == MediaType2DD ? N88Layout::TwoDD : N88Layout::TwoD;
    const N88Layout second = first == N88Layout::TwoD ? N88Layout::TwoDD : N88Layout::TwoD;
    bool fits = false;
    bool failed = false;
    *found = false;
    if (media != MediaType2HD) {
        if (TryN88(reader, walks, first, options, false, fs, &fits, &failed)) {
            *found = true;
            return Status::Ok;
        }
        // fits still holds the first layout's answer here: when the options did not fit that
        // layout, the second is not tried.
        if (fits && !forced && TryN88(reader, walks, second, options, false, fs, &fits, &failed)) {
            *found = true;
            return Status::Ok;
        }
    }
    // A failed read is reported ahead of "not found", because the evidence may have been in the
    // sectors that could not be read.
    if (failed) {
        return Status::ReadFailed;
    }
    if (!forced) {
        return Status::Ok;
    }
    if (media == MediaType2HD && (options.systemCylinder < 0 || options.clusterSectors <= 0)) {
        // Where 2HD Disk BASIC keeps its system track is not known.
        fs->kind = Kind::N88Basic;
        return Status::NotSupported;
    }
    // With forced set, TryN88 returns false only when the options do not fit the layout, hence
    // BadArgument.
    if (!TryN88(reader, walks, first, options, true, fs, &fits, &failed)) {
        return Status::BadArgument;
    }
    *found = true;
    return Status::Ok;
}

}  // namespace

void Note(std::vector<Finding>* findings, FindingKind kind, Area area, int entry, int cluster,
          int value, int other, bool damaging) {
    Finding finding;
    finding.kind = kind;
    finding.area = area;
    finding.entry = entry;
    finding.cluster = cluster;
    finding.value = value;
    finding.other = other;
    finding.damaging = damaging;
    findings->push_back(finding);
}

// The size code of the record with this R whose C and H agree with the track's place, or -1. On
// track 5 the record must say C=2 (5 / 2) and H=1 (5 % 2). The visitor returns false at the first
// match to end the walk.
int SizeCodeOf(D88Reader& reader, int track, int r) {
    FirstRecord wanted{track, r, -1};
    const RecordVisitor visit = [](void* raw, const SectorRecord& record) {
        auto& each = *static_cast<FirstRecord*>(raw);
        if (record.c == each.track / 2 && record.h == each.track % 2 && record.r == each.r) {
            each.n = record.n;
            return false;
        }
        return true;
    };
    static_cast<void>(reader.VisitSectorRecords(track, 0, visit, &wanted));
    return wanted.n;
}

void ClusterSectors(const FileSystem& fs, int cluster, int count, std::vector<SectorAt>* sectors) {
    if (fs.kind == Kind::N88Basic) {
        N88ClusterSectors(fs, cluster, count, sectors);
    } else if (fs.kind == Kind::Fat12) {
        Fat12ClusterSectors(fs, cluster, sectors);
    }
}

// The walks made here last for this one call; DetectWith takes the caller's own, so they can be
// used again afterwards.
Status Detect(D88Reader& reader, const Options& options, FileSystem* fs) noexcept {
    try {
        Walks walks;
        return DetectWith(reader, options, fs, walks);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status DetectWith(D88Reader& reader, const Options& options, FileSystem* fs, Walks& walks) {
    *fs = FileSystem{};
    if (!reader.IsOpen() || reader.GetDiskIndex() < 0) {
        return Status::NoDisk;
    }
    AddProbe(fs, ProbeKind::MediaByte, reader.GetMediaType(), 0);
    Status status = Status::Ok;
    bool found = false;
    switch (options.kind) {
        case Options::Force::Fat12:
            AddProbe(fs, ProbeKind::Forced, static_cast<int>(Kind::Fat12), 0);
            if (!ProbeFat12(reader, walks, true, fs, &status)) {
                // fs names FAT12 even on failure, so the result still tells which file system was
                // asked for.
                fs->kind = Kind::Fat12;
                return status == Status::Ok ? Status::NotSupported : status;
            }
            return Status::Ok;
        case Options::Force::N88Basic:
            AddProbe(fs, ProbeKind::Forced, static_cast<int>(Kind::N88Basic), 0);
            return DetectN88(reader, walks, options, true, fs, &found);
        case Options::Force::Detect:
            break;
    }
    const bool fat12 = ProbeFat12(reader, walks, false, fs, &status);
    // Any status but Ok ends the search, so a failed read of the boot sector is not followed by a
    // guess at another file system.
    if (status != Status::Ok || fat12) {
        return status;
    }
    status = DetectN88(reader, walks, options, false, fs, &found);
    if (status != Status::Ok || found) {
        return status;
    }
    if (TwoHdBasicTrackZero(reader)) {
        AddProbe(fs, ProbeKind::N88TwoHdTrackZero, TwoHdBasicSectors, 0);
        fs->kind = Kind::N88Basic;
        return Status::NotSupported;
    }
    fs->kind = Kind::None;
    return Status::Ok;
}

}  // namespace d88files
}  // namespace quendarix
