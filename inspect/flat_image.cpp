#include "flat_image.h"

#include "platform/error_text.h"
#include "survey.h"
#include "text_format.h"

namespace quendarix {
namespace inspect {

namespace {

// R is one byte: a flat track holds at most this many sectors.
constexpr int MaxFlatSectors = 255;

// The first record of the track with each R and the plan's size code; -1
// where there is none.
void IndexSectors(const TrackSurvey& track, int n, int (&firstOfR)[MaxFlatSectors + 1]) {
    for (int& index : firstOfR) {
        index = -1;
    }
    for (const RecordSummary& record : track.records) {
        int& first = firstOfR[record.record.r];
        if (record.record.n == n && first < 0) {
            first = record.index;
        }
    }
}

// Whether every present track holds `sectors` records of size code n.
bool TracksAgree(D88Reader& reader, const TrackSurvey& first, std::string* refusal) {
    const int sectors = static_cast<int>(first.records.size());
    const int n = first.records.front().record.n;
    TrackSurvey track;
    for (int index = first.index + 1; index < MaxTracks; ++index) {
        if (!SurveyTrack(reader, index, &track)) {
            continue;
        }
        // Fewer records are sectors missing, which are named; more would
        // not fit a track of the flat image.
        const int count = static_cast<int>(track.records.size());
        if (count > sectors) {
            *refusal = Format("track %d holds %d records, track %d holds %d", index, count,
                              first.index, sectors);
            return false;
        }
        for (const RecordSummary& record : track.records) {
            if (record.record.n != n) {
                *refusal = Format(
                    "track %d holds a record of size code %d, track %d holds size "
                    "code %d",
                    index, record.record.n, first.index, n);
                return false;
            }
        }
    }
    return true;
}

void ReadTrack(D88Reader& reader, int index, const FlatGeometry& geometry, FlatImage* image) {
    const std::size_t trackSize =
        static_cast<std::size_t>(geometry.sectors) * static_cast<std::size_t>(geometry.sectorSize);
    std::uint8_t* const start = image->bytes.data() + static_cast<std::size_t>(index) * trackSize;
    TrackSurvey track;
    if (!SurveyTrack(reader, index, &track)) {
        return;
    }
    // Records a read error hid are not missing: the image could not be read.
    if (track.walk == ReadStop::ReadError) {
        image->readError = track.readError;
        return;
    }
    int firstOfR[MaxFlatSectors + 1];
    IndexSectors(track, geometry.n, firstOfR);
    for (const RecordSummary& record : track.records) {
        const int r = record.record.r;
        if (r < 1 || r > geometry.sectors) {
            image->missing.push_back(
                Format("track %d: record %d (R=%d) lies outside R = 1 to %d "
                       "and is left out",
                       index, record.index, r, geometry.sectors));
        } else if (firstOfR[r] != record.index) {
            image->missing.push_back(
                Format("track %d: record %d repeats R=%d and is left out", index, record.index, r));
        }
    }
    for (int r = 1; r <= geometry.sectors; ++r) {
        std::uint8_t* const sector =
            start + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(geometry.sectorSize);
        const int found = firstOfR[r];
        if (found < 0) {
            image->missing.push_back(
                Format("track %d: sector R=%d N=%d is missing; it is zeros", index, r, geometry.n));
            continue;
        }
        const int got = reader.ReadRecord(index, found, sector, geometry.sectorSize);
        if (reader.GetReadStop() == ReadStop::ReadError) {
            image->readError = reader.GetReadError();
            return;
        }
        if (got < geometry.sectorSize) {
            image->missing.push_back(
                Format("track %d: sector R=%d N=%d holds only %d bytes; the "
                       "rest is zeros",
                       index, r, geometry.n, got));
        }
        const RecordSummary& record = track.records[static_cast<std::size_t>(found)];
        if (record.Flagged()) {
            image->flagged.push_back(
                Format("track %d: sector R=%d N=%d is recorded with %s; its bytes may be wrong",
                       index, r, geometry.n, StatusName(record.record.status)));
        }
    }
}

}  // namespace

bool PlanFlatImage(D88Reader& reader, FlatGeometry* geometry, std::string* refusal) {
    TrackSurvey first;
    int lastPresent = -1;
    bool found = false;
    for (int index = 0; index < MaxTracks; ++index) {
        if (!reader.IsTrackPresent(index)) {
            continue;
        }
        lastPresent = index;
        if (!found && SurveyTrack(reader, index, &first) && !first.records.empty()) {
            found = true;
        }
    }
    if (!found) {
        *refusal = "no present track holds a record";
        return false;
    }
    if (!TracksAgree(reader, first, refusal)) {
        return false;
    }
    const int n = first.records.front().record.n;
    if (!IsSizeCode(n)) {
        *refusal = Format("its records' size code %d is beyond 23", n);
        return false;
    }
    if (first.records.size() > static_cast<std::size_t>(MaxFlatSectors)) {
        *refusal = Format("track %d holds %d records; R = 1 to S numbers at most 255", first.index,
                          static_cast<int>(first.records.size()));
        return false;
    }
    const int mediaTracks = FlatTrackCount(reader.GetMediaType());
    geometry->tracks = lastPresent + 1 > mediaTracks ? lastPresent + 1 : mediaTracks;
    geometry->sectors = static_cast<int>(first.records.size());
    geometry->n = n;
    geometry->sectorSize = NominalSectorLength(n);
    const std::int64_t size =
        std::int64_t{geometry->tracks} * geometry->sectors * geometry->sectorSize;
    if (size > MaxFlatImageSize) {
        *refusal = "the flat image would be larger than 1 GiB";
        return false;
    }
    return true;
}

void ReadFlatImage(D88Reader& reader, const FlatGeometry& geometry, FlatImage* image) {
    image->bytes.assign(static_cast<std::size_t>(geometry.tracks) *
                            static_cast<std::size_t>(geometry.sectors) *
                            static_cast<std::size_t>(geometry.sectorSize),
                        0);
    for (int index = 0; index < geometry.tracks && image->readError == 0; ++index) {
        if (reader.IsTrackPresent(index)) {
            ReadTrack(reader, index, geometry, image);
            continue;
        }
        // A stretch of absent tracks is named once.
        int last = index;
        while (last + 1 < geometry.tracks && !reader.IsTrackPresent(last + 1)) {
            ++last;
        }
        image->missing.push_back(
            last == index
                ? Format("track %d is absent: its %d sectors are zeros", index, geometry.sectors)
                : Format("tracks %d to %d are absent: their %d sectors each are zeros", index, last,
                         geometry.sectors));
        index = last;
    }
}

}  // namespace inspect
}  // namespace quendarix
