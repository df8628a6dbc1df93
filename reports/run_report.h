// What a program of quendarix says about a run of sectors it read (a
// stretch of the tool, a cut of the inspector): the first sector that was
// not read in full and why, and the sectors whose headers record a flawed
// read.
#ifndef QUENDARIX_REPORTS_RUN_REPORT_H
#define QUENDARIX_REPORTS_RUN_REPORT_H

#include <quendarix/d88_reader.h>

namespace quendarix {

// How a run of the reader ended, taken right after it.
struct RunEnd {
    int got;
    ReadStop stop;
    int storedSize;
    int readError;
    SectorPosition missing;
    int flagged;
    FlaggedSector firstFlagged;
};

// The end of the run that just returned `got` bytes.
RunEnd TakeRunEnd(const D88Reader& reader, int got) noexcept;

// "NAME: read GOT of LENGTH bytes; WHY; WHAT FOLLOWS": the first sector of
// the run that was not read in full, why, and what the output holds after
// the bytes that were read.
void ReportShortRun(const char* name, int length, const RunEnd& end) noexcept;

// The sectors of the run whose headers record that the drive did not read
// them cleanly when the disk was dumped: their bytes may be wrong. Nothing
// when there are none.
void ReportFlaggedSectors(const char* name, const RunEnd& end) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_REPORTS_RUN_REPORT_H
