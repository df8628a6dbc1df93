#include "flat_image.h"

#include <utility>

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

// The shape a track's records give it: the size code most of them have
// (the lowest of a tie) and the highest R in 1 to 255 among those, so that
// a missing sector or an extra copy of one (copy protection) leaves it.
struct TrackShape {
    int index = 0;
    int sectors = 0;
    int n = 0;
};

bool ShapeOf(const TrackSurvey& track, TrackShape* shape) {
    int counts[MaxFlatSectors + 1] = {};
    for (const RecordSummary& record : track.records) {
        ++counts[record.record.n];
    }
    int n = 0;
    for (int code = 1; code <= MaxFlatSectors; ++code) {
        if (counts[code] > counts[n]) {
            n = code;
        }
    }
    int sectors = 0;
    for (const RecordSummary& record : track.records) {
        if (record.record.n == n && record.record.r > sectors) {
            sectors = record.record.r;
        }
    }
    *shape = TrackShape{track.index, sectors, n};
    return sectors > 0;
}

// The shape most tracks have (of a tie, the one met first), out of count.
TrackShape MajorityShape(const TrackShape* shapes, int count, int* followers) {
    int best = 0;
    *followers = 0;
    for (int i = 0; i < count; ++i) {
        int same = 0;
        for (int j = 0; j < count; ++j) {
            same += shapes[j].sectors == shapes[i].sectors && shapes[j].n == shapes[i].n;
        }
        if (same > *followers) {
            *followers = same;
            best = i;
        }
    }
    return shapes[best];
}

void Damage(FlatImage* image, std::string line) {
    image->lines.push_back(std::move(line));
    ++image->damaged;
}

void Note(FlatImage* image, std::string line) {
    image->lines.push_back(std::move(line));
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
            Damage(image, Format("track %d: record %d (R=%d) lies outside R = 1 to %d "
                                 "and is left out",
                                 index, record.index, r, geometry.sectors));
        } else if (record.record.n != geometry.n) {
            Damage(image, Format("track %d: record %d (R=%d) has size code %d, not %d, and is "
                                 "left out",
                                 index, record.index, r, record.record.n, geometry.n));
        } else if (firstOfR[r] != record.index) {
            Note(image, Format("track %d: record %d repeats R=%d; record %d, the first in stored "
                               "order, is taken",
                               index, record.index, r, firstOfR[r]));
        }
    }
    for (int r = 1; r <= geometry.sectors; ++r) {
        std::uint8_t* const sector =
            start + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(geometry.sectorSize);
        const int found = firstOfR[r];
        if (found < 0) {
            Damage(image, Format("track %d: sector R=%d N=%d is missing; it is zeros", index, r,
                                 geometry.n));
            continue;
        }
        const int got = reader.ReadRecord(index, found, sector, geometry.sectorSize);
        if (reader.GetReadStop() == ReadStop::ReadError) {
            image->readError = reader.GetReadError();
            return;
        }
        if (got < geometry.sectorSize) {
            Damage(image, Format("track %d: sector R=%d N=%d holds only %d bytes; the "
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
    TrackShape shapes[MaxTracks];
    int shaped = 0;
    int lastPresent = -1;
    TrackSurvey track;
    for (int index = 0; index < MaxTracks; ++index) {
        if (!reader.IsTrackPresent(index)) {
            continue;
        }
        lastPresent = index;
        if (SurveyTrack(reader, index, &track) && ShapeOf(track, &shapes[shaped])) {
            ++shaped;
        }
    }
    if (shaped == 0) {
        *refusal = "no present track holds a record";
        return false;
    }
    int followers = 0;
    const TrackShape shape = MajorityShape(shapes, shaped, &followers);
    if (!IsSizeCode(shape.n)) {
        *refusal = Format("its records' size code %d is beyond 23", shape.n);
        return false;
    }
    const int mediaTracks = FlatTrackCount(reader.GetMediaType());
    geometry->tracks = lastPresent + 1 > mediaTracks ? lastPresent + 1 : mediaTracks;
    geometry->sectors = shape.sectors;
    geometry->n = shape.n;
    geometry->sectorSize = NominalSectorLength(shape.n);
    geometry->differing.clear();
    for (int i = 0; i < shaped; ++i) {
        if (shapes[i].sectors != shape.sectors || shapes[i].n != shape.n) {
            geometry->differing.push_back(
                Format("track %d holds %d sectors of size code %d; the flat image takes %d of "
                       "size code %d, as %d of the %d tracks with records hold",
                       shapes[i].index, shapes[i].sectors, shapes[i].n, shape.sectors, shape.n,
                       followers, shaped));
        }
    }
    const std::int64_t size =
        std::int64_t{geometry->tracks} * geometry->sectors * geometry->sectorSize;
    if (size > MaxFlatImageSize) {
        *refusal = "the flat image would be larger than 1 GiB";
        return false;
    }
    return true;
}

void ReadFlatImage(D88Reader& reader, const FlatGeometry& geometry, FlatImage* image) {
    for (const std::string& line : geometry.differing) {
        Note(image, line);
    }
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
        Note(image,
             last == index
                 ? Format("track %d is absent: its %d sectors are zeros", index, geometry.sectors)
                 : Format("tracks %d to %d are absent: their %d sectors each are zeros", index,
                          last, geometry.sectors));
        index = last;
    }
}

}  // namespace inspect
}  // namespace quendarix
