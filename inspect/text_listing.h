// The listings and the check as text for a person: one line per disk,
// track or finding, and a table of records per track. Lines end in "\n".
#ifndef QUENDARIX_INSPECT_TEXT_LISTING_H
#define QUENDARIX_INSPECT_TEXT_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

#include "findings.h"
#include "survey.h"

namespace quendarix {
namespace inspect {

std::string DiskLine(const DiskSummary& disk);
std::string TrackLine(const TrackSurvey& track);
// The track's line of records and its table.
std::string RecordTable(const TrackSurvey& track);
// A track whose table entry an earlier track has: listed once, there.
std::string SharedTrackLine(int track, std::int32_t offset, int sameAs);
std::string FindingLine(const Finding& finding);

// A disk's verdict: "plausible", or "does not look like a D88 disk: ...".
std::string Plausibility(const DiskCheck& check);

// A disk's name with every byte that is not printable ASCII as \xNN.
std::string PrintableName(const char* name);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_TEXT_LISTING_H
