/*
 * Walks the disks of an open D88 image and hands what it notices to a sink, one Finding at a time.
 * CheckImage loops over the disks; CheckDisk surveys one, then looks at its track table and its
 * tracks. The checks on a surveyed track keep no state between tracks, and what they need to know
 * of other tracks comes from a Table read once per disk. The reader's selected disk is shared
 * state: SurveyDisk must run before the table and track checks, which name no disk to the reader,
 * and CheckDiskLimit moves the selection.
 */
#include "findings.h"

namespace quendarix {
namespace inspect {

namespace {

// A table of 160 entries ends here: its first track starts where the 161st
// entry would be.
constexpr int ShortTableEnd = TrackTableOffset + 160 * TrackEntrySize;

// The disk's track table: the entries of its present tracks, as offsets in
// the file (-1 for an absent track), and the earlier track of the same
// entry (-1 for the first of its entry).
struct Table {
    std::int64_t start[MaxTracks];
    int sharedWith[MaxTracks];
};

Table ReadTable(const D88Reader& reader) {
    Table table;
    const std::int64_t disk = reader.GetDiskOffset();
    for (int index = 0; index < MaxTracks; ++index) {
        // Track offsets count from the disk's header, so the disk's own offset is added.
        // CheckOverlaps can then compare these starts with the records' headerOffset, which counts
        // from the start of the file.
        table.start[index] =
            reader.IsTrackPresent(index) ? disk + reader.GetTrackOffset(index) : -1;
        table.sharedWith[index] = TrackSharedWith(reader, index);
    }
    return table;
}

// Fields not set here keep their defaults, which mean "does not apply": hasRecord false, other and
// offset -1, missing empty. Callers fill in what their kind uses before they pass the finding on.
Finding TrackFinding(Finding::Kind kind, int disk, int track) {
    Finding finding;
    finding.kind = kind;
    finding.disk = disk;
    finding.track = track;
    return finding;
}

Finding RecordFinding(Finding::Kind kind, int disk, int track, const RecordSummary& record) {
    Finding finding = TrackFinding(kind, disk, track);
    finding.record = record;
    finding.hasRecord = true;
    return finding;
}

// Flag, size and repeated ID are tested independently, so one record can give up to three
// findings, in that order.
void CheckRecords(const TrackSurvey& track, int disk, const FindingSink& sink) {
    for (const RecordSummary& record : track.records) {
        if (record.Flagged()) {
            sink(RecordFinding(Finding::Kind::Flagged, disk, track.index, record));
        }
        // Cut is tested first, so a record that the end of the file shortens is not reported as
        // short as well. The last branch needs a nominalSize of 0 or more, as a negative one gives
        // no length to compare with. With a nominal 256 bytes, a data size of 512 is long.
        if (record.Cut()) {
            sink(RecordFinding(Finding::Kind::Cut, disk, track.index, record));
        } else if (record.Short()) {
            sink(RecordFinding(Finding::Kind::Short, disk, track.index, record));
        } else if (record.nominalSize >= 0 && record.record.dataSize > record.nominalSize) {
            sink(RecordFinding(Finding::Kind::Long, disk, track.index, record));
        }
        if (record.duplicateOf >= 0) {
            Finding finding = RecordFinding(Finding::Kind::DuplicateId, disk, track.index, record);
            finding.other = record.duplicateOf;
            sink(finding);
        }
    }
}

// The Rs of 1 to the track's highest R that none of its records has.
void CheckMissingSectors(const TrackSurvey& track, int disk, const FindingSink& sink) {
    // R is one byte, so 256 slots cover every value. Only R counts here: a record with an unusual
    // size code still fills its slot.
    bool held[256] = {};
    int last = 0;
    for (const RecordSummary& record : track.records) {
        held[record.record.r] = true;
        last = record.record.r > last ? record.record.r : last;
    }
    Finding finding = TrackFinding(Finding::Kind::MissingSectors, disk, track.index);
    finding.last = last;
    // The highest R is itself held, so the loop stops before it. Rs 1, 2 and 5 give missing 3 and
    // 4 with last 5. A track without records, or with R=0 alone, leaves last at 0 and gives
    // nothing. A sector lost at the top does not show: Rs 1 to 15 look whole even if there was a
    // 16th.
    for (int r = 1; r < last; ++r) {
        if (!held[r]) {
            finding.missing.push_back(r);
        }
    }
    if (!finding.missing.empty()) {
        sink(finding);
    }
}

// Another track whose start lies inside this track's records: each such
// start once, with the record the walk reads there when it is one.
void CheckOverlaps(const TrackSurvey& track, const Table& table, int disk,
                   const FindingSink& sink) {
    if (track.records.empty()) {
        return;
    }
    const std::int64_t start = table.start[track.index];
    const RecordSummary& lastRecord = track.records.back();
    // The first byte after the last record's stored data. With 16-byte headers, a track at 688
    // with 16 records of 256 bytes ends at 688 + 16 * 272 = 5040. Another track at 5040 merely
    // follows it, while one at 4768 starts on its 16th record.
    const std::int64_t end =
        lastRecord.record.headerOffset + SectorHeaderSize + lastRecord.storedSize;
    for (int other = 0; other < MaxTracks; ++other) {
        // An absent track's -1 needs no test of its own: it is below any present track's start and
        // drops out with the tracks that start earlier.
        const std::int64_t at = table.start[other];
        // A later track of the same start is reported as sharing it.
        if (other == track.index || at <= start || at >= end || table.sharedWith[other] >= 0) {
            continue;
        }
        Finding finding = TrackFinding(Finding::Kind::Overlap, disk, track.index);
        finding.other = other;
        finding.offset = at;
        // If no header lies exactly at that offset, the other track starts inside a header or a
        // record's data, and hasRecord stays false.
        for (const RecordSummary& record : track.records) {
            if (record.record.headerOffset == at) {
                finding.record = record;
                finding.hasRecord = true;
                break;
            }
        }
        sink(finding);
    }
}

void CheckTracks(D88Reader& reader, int disk, const FindingSink& sink) {
    const Table table = ReadTable(reader);
    TrackSurvey track;
    for (int index = 0; index < MaxTracks; ++index) {
        if (table.start[index] < 0) {
            continue;
        }
        // A track that shares its entry holds the same records: they were
        // reported with the first track of that entry.
        if (const int shared = table.sharedWith[index]; shared >= 0) {
            Finding finding = TrackFinding(Finding::Kind::SharedTrack, disk, index);
            finding.other = shared;
            finding.offset = table.start[index];
            sink(finding);
            continue;
        }
        if (!SurveyTrack(reader, index, &track)) {
            continue;
        }
        CheckRecords(track, disk, sink);
        CheckMissingSectors(track, disk, sink);
        CheckOverlaps(track, table, disk, sink);
        // A cut last record ends the walk too: it is reported as the record.
        const bool lastCut = !track.records.empty() && track.records.back().Cut();
        // The exception for a cut last record covers the end of the file only; a read error is
        // reported whatever the last record looks like.
        if (track.walk == ReadStop::ReadError || (track.walk == ReadStop::EndOfFile && !lastCut)) {
            Finding finding =
                TrackFinding(track.walk == ReadStop::ReadError ? Finding::Kind::WalkFailed
                                                               : Finding::Kind::WalkCut,
                             disk, index);
            finding.stop = track.walk;
            finding.readError = track.readError;
            sink(finding);
        }
    }
}

// A table of 160 entries: the first track starts at 0x2A0.
void CheckTableSize(const D88Reader& reader, int disk, const FindingSink& sink) {
    std::int32_t first = 0;
    for (int index = 0; index < MaxTracks; ++index) {
        // The lowest offset is sought over the whole table, not taken from track 0, since tracks
        // may be absent or stored out of order. Absent ones count as 0 and are passed over.
        const std::int32_t entry = reader.IsTrackPresent(index) ? reader.GetTrackOffset(index) : 0;
        if (entry > 0 && (first == 0 || entry < first)) {
            first = entry;
        }
    }
    if (first == ShortTableEnd) {
        Finding finding;
        finding.kind = Finding::Kind::ShortTable;
        finding.disk = disk;
        sink(finding);
    }
}

}  // namespace

void CheckDisk(D88Reader& reader, int disk, const FindingSink& sink) {
    DiskSummary summary;
    if (!SurveyDisk(reader, disk, &summary)) {
        Finding finding;
        finding.kind = Finding::Kind::DiskUnreadable;
        finding.disk = disk;
        finding.stop = reader.GetReadStop();
        finding.readError = reader.GetReadError();
        sink(finding);
        // Without a selected disk there is no table or track to look at, so this is the disk's
        // only finding.
        return;
    }
    // An implausible header does not end the checks: the table and the tracks are still examined,
    // and their findings follow this one.
    if (summary.check.problem != DiskProblem::Plausible) {
        Finding finding;
        finding.kind = Finding::Kind::Implausible;
        finding.disk = disk;
        finding.check = summary.check;
        finding.track = summary.check.track;
        sink(finding);
    }
    CheckTableSize(reader, disk, sink);
    CheckTracks(reader, disk, sink);
}

void CheckDiskLimit(D88Reader& reader, const FindingSink& sink) {
    // With fewer than MaxDisks disks the test stops at the count, and the reader's selection stays
    // as it was.
    if (reader.GetDiskCount() < MaxDisks || !reader.SelectDisk(MaxDisks - 1)) {
        return;
    }
    // The size field as stored, unsigned: the next disk would start there.
    const std::int64_t next = reader.GetDiskOffset() + std::int64_t{reader.GetDiskSizeField()};
    const std::int64_t size = reader.GetCurrentImageSize();
    // A negative size cannot be compared and gives no finding. Otherwise a whole disk header must
    // fit after the last disk, so a few stray bytes at the end of the file are not reported.
    if (size >= 0 && next + ImageHeaderSize <= size) {
        Finding finding;
        finding.kind = Finding::Kind::DisksDropped;
        finding.offset = next;
        sink(finding);
    }
}

std::vector<Finding> CheckImage(D88Reader& reader) {
    std::vector<Finding> findings;
    if (reader.GetDiskCount() == 0) {
        // A default Finding is already a NoDisk one, with disk and track at -1.
        findings.emplace_back();
        return findings;
    }
    for (int disk = 0; disk < reader.GetDiskCount(); ++disk) {
        CheckDisk(reader, disk,
                  [&findings](const Finding& finding) { findings.push_back(finding); });
    }
    // This comes after the loop because it selects the last disk, and so that its finding ends the
    // list.
    CheckDiskLimit(reader, [&findings](const Finding& finding) { findings.push_back(finding); });
    return findings;
}

const char* FindingKindName(Finding::Kind kind) noexcept {
    switch (kind) {
        case Finding::Kind::NoDisk:
            return "no disk";
        case Finding::Kind::DiskUnreadable:
            return "disk unreadable";
        case Finding::Kind::Implausible:
            return "implausible disk";
        case Finding::Kind::WalkCut:
            return "track walk cut";
        case Finding::Kind::WalkFailed:
            return "track walk failed";
        case Finding::Kind::Flagged:
            return "flagged record";
        case Finding::Kind::Short:
            return "short record";
        case Finding::Kind::Cut:
            return "cut record";
        case Finding::Kind::Long:
            return "long record";
        case Finding::Kind::DuplicateId:
            return "duplicate id";
        case Finding::Kind::MissingSectors:
            return "missing sectors";
        case Finding::Kind::SharedTrack:
            return "shared track";
        case Finding::Kind::Overlap:
            return "overlapping tracks";
        case Finding::Kind::ShortTable:
            return "short table";
        case Finding::Kind::DisksDropped:
            return "disks dropped";
    }
    // Reached only by a value that is no enumerator. A new Kind needs its own case above, or it is
    // shown as "unknown".
    return "unknown";
}

}  // namespace inspect
}  // namespace quendarix
