#include "reports/run_report.h"

#include <cstdio>

#include "platform/error_text.h"
#include "reports/console.h"

namespace quendarix {

namespace {

// What a flagged status says, as the tail of "is recorded with ...".
const char* StatusDescription(SectorStatus status) {
    switch (status) {
        case SectorStatus::IdCrcError:
            return "an ID CRC error";
        case SectorStatus::DataCrcError:
            return "a data CRC error";
        case SectorStatus::NoAddressMark:
            return "no address mark";
        case SectorStatus::NoDataMark:
            return "no data mark";
        default:
            return "an unknown status";
    }
}

}  // namespace

RunEnd TakeRunEnd(const D88Reader& reader, int got) noexcept {
    const ReadResult result = reader.GetReadResult();
    return RunEnd{got,
                  result.stop,
                  result.storedSize,
                  result.readError,
                  result.position,
                  result.flaggedCount,
                  result.firstFlagged};
}

// Names the first sector of the stretch that was not read in full, why, and
// what the output holds after the bytes that were read.
void ReportShortRun(const char* name, int length, const RunEnd& end) noexcept {
    const SectorPosition& missing = end.missing;
    char sector[96];
    std::snprintf(sector, sizeof sector, "sector C=%d H=%d R=%d N=%d of track %d", missing.c,
                  missing.h, missing.r, missing.n, missing.track);
    char why[160];
    const char* rest = "the rest is zeros";
    if (end.readError != 0) {
        std::snprintf(why, sizeof why, "reading %s failed: %s", sector, ErrorText(end.readError));
        rest = "what could be read of it follows, then zeros";
    } else if (end.stop == ReadStop::StoredShort && end.storedSize > 0) {
        std::snprintf(why, sizeof why, "%s holds only %d bytes", sector, end.storedSize);
        rest = "they follow, then zeros";
    } else if (end.stop == ReadStop::StoredShort) {
        std::snprintf(why, sizeof why, "%s holds no data", sector);
    } else if (end.stop == ReadStop::EndOfFile && end.storedSize >= 0) {
        std::snprintf(why, sizeof why, "%s is cut short by the end of the disk or the file",
                      sector);
        rest = "what it holds follows, then zeros";
    } else if (end.stop == ReadStop::EndOfFile) {
        std::snprintf(why, sizeof why, "%s lies beyond the end of the disk or the file", sector);
    } else if (end.stop == ReadStop::TrackAbsent) {
        std::snprintf(why, sizeof why, "%s is missing: %s", sector, DescribeReadStop(end.stop));
    } else if (end.stop == ReadStop::NoDisk) {
        std::snprintf(why, sizeof why, "%s is missing: the image holds no disk 0", sector);
    } else {
        std::snprintf(why, sizeof why, "%s is missing", sector);
    }
    PrintLine(Console::Error, "%s: read %d of %d bytes; %s; %s", name, end.got, length, why, rest);
}

// The sectors of a stretch whose headers record that the drive did not read
// them cleanly when the disk was dumped: their bytes may be wrong.
void ReportFlaggedSectors(const char* name, const RunEnd& end) noexcept {
    const int count = end.flagged;
    const FlaggedSector& first = end.firstFlagged;
    if (count == 0) {
        return;
    }
    char more[32] = "";
    if (count > 1) {
        std::snprintf(more, sizeof more, " (and %d more)", count - 1);
    }
    PrintLine(Console::Error,
              "%s: sector C=%d H=%d R=%d N=%d of track %d is recorded with %s (status 0x%02X); "
              "its bytes may be wrong%s",
              name, first.c, first.h, first.r, first.n, first.track,
              StatusDescription(first.status), static_cast<unsigned>(first.status), more);
}

}  // namespace quendarix
