/*
 * Checks disks and hands what it finds to a sink, one finding at a time: first the disk itself,
 * then its tracks by index, with a track's records before the end of its walk. SurveyDisk has to
 * succeed before the tracks are surveyed, because they are read through the same reader; a disk
 * that fails it yields a single finding. CheckImage runs this over the whole image and collects
 * the findings in a vector.
 */
#include "findings.h"

namespace quendarix {
namespace inspect {

namespace {

// A record can yield two findings, Flagged and then Cut or Short. One Finding serves both and its
// kind is changed after the first call, so a sink must copy what it wants to keep.
void CheckRecords(const TrackSurvey& track, int disk, const FindingSink& sink) {
    for (const RecordSummary& record : track.records) {
        Finding finding;
        finding.kind = Finding::Kind::Flagged;
        finding.disk = disk;
        finding.track = track.index;
        finding.record = record;
        if (record.Flagged()) {
            sink(finding);
        }
        // Asked before Short, so a record that is both is reported once, as Cut.
        if (record.Cut()) {
            finding.kind = Finding::Kind::Cut;
            sink(finding);
        } else if (record.Short()) {
            finding.kind = Finding::Kind::Short;
            sink(finding);
        }
    }
}

void CheckTracks(D88Reader& reader, int disk, const FindingSink& sink) {
    TrackSurvey track;
    for (int index = 0; index < MaxTracks; ++index) {
        if (!SurveyTrack(reader, index, &track)) {
            continue;
        }
        CheckRecords(track, disk, sink);
        // A cut last record ends the walk too: it is reported as the record.
        const bool lastCut = !track.records.empty() && track.records.back().Cut();
        // If the file ends inside the last record, Cut is the one report; if it ends after a whole
        // record, or before any, the track gets WalkCut. A read error is reported even when the
        // last record is cut.
        if (track.walk == ReadStop::ReadError || (track.walk == ReadStop::EndOfFile && !lastCut)) {
            Finding finding;
            finding.kind = track.walk == ReadStop::ReadError ? Finding::Kind::WalkFailed
                                                             : Finding::Kind::WalkCut;
            finding.disk = disk;
            finding.track = index;
            finding.stop = track.walk;
            finding.readError = track.readError;
            sink(finding);
        }
    }
}

}  // namespace

void CheckDisk(D88Reader& reader, int disk, const FindingSink& sink) {
    DiskSummary summary;
    if (!SurveyDisk(reader, disk, &summary)) {
        Finding finding;
        finding.kind = Finding::Kind::DiskUnreadable;
        finding.disk = disk;
        // The reason and the error are taken from the reader before it is used again.
        finding.stop = reader.GetReadStop();
        finding.readError = reader.GetReadError();
        sink(finding);
        return;
    }
    // An implausible disk is still walked: its track findings follow this one.
    if (summary.check.problem != DiskProblem::Plausible) {
        Finding finding;
        finding.kind = Finding::Kind::Implausible;
        finding.disk = disk;
        finding.check = summary.check;
        finding.track = summary.check.track;
        sink(finding);
    }
    CheckTracks(reader, disk, sink);
}

std::vector<Finding> CheckImage(D88Reader& reader) {
    std::vector<Finding> findings;
    if (reader.GetDiskCount() == 0) {
        // The default Finding stands for an image without disks, so its kind must be NoDisk.
        findings.emplace_back();
        return findings;
    }
    for (int disk = 0; disk < reader.GetDiskCount(); ++disk) {
        // An unreadable disk adds its finding and the loop goes on to the next.
        CheckDisk(reader, disk,
                  [&findings](const Finding& finding) { findings.push_back(finding); });
    }
    return findings;
}

const char* FindingKindName(Finding::Kind kind) noexcept {
    // Without a default case a compiler can warn when a new kind is not named here; the return
    // after the switch serves values outside the enumeration.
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
    }
    return "unknown";
}

}  // namespace inspect
}  // namespace quendarix
