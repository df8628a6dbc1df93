// libFuzzer target for the inspector's listings: any bytes, read as an image
// from memory, go through every listing in text and JSON, the check, a dump
// of each track's first record, the files listing and, where it is small,
// the flat image. No
// input may crash, hang, leak or read out of bounds, and every JSON document
// must parse back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "file_listing.h"
#include "findings.h"
#include "flat_image.h"
#include "hex_dump.h"
#include "json_listing.h"
#include "survey.h"
#include "text_listing.h"

namespace {

using namespace quendarix::inspect;

// Flat images beyond this are planned but not made: the fuzzer's memory is
// bounded.
constexpr std::int64_t MaxFuzzedFlatImage = 4 * 1024 * 1024;

// The document the writer makes, piece by piece.
std::string document;

void Collect(const std::string& text) {
    document += text;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void ListTracks(quendarix::D88Reader& reader, std::string* text, Json* tracks) {
    TrackSurvey track;
    for (int index = 0; index < quendarix::MaxTracks; ++index) {
        if (!SurveyTrack(reader, index, &track)) {
            continue;
        }
        *text += TrackLine(track) + RecordTable(track);
        tracks->push_back(TrackJson(track, true));
        if (!track.records.empty()) {
            const RecordSummary& first = track.records.front();
            std::vector<std::uint8_t> data(static_cast<std::size_t>(first.record.dataSize) + 1);
            const int got = reader.ReadRecord(index, 0, data.data(), static_cast<int>(data.size()));
            Require(got >= 0 && got <= first.record.dataSize);
            *text += HexDump(data.data(), static_cast<std::size_t>(got));
        }
    }
}

void Flatten(quendarix::D88Reader& reader) {
    FlatGeometry geometry;
    std::string refusal;
    if (!PlanFlatImage(reader, FlatRequest{}, &geometry, &refusal)) {
        Require(!refusal.empty());
        return;
    }
    const std::int64_t size = geometry.Size();
    Require(size > 0 && size <= MaxFlatImageSize);
    if (size <= MaxFuzzedFlatImage) {
        FlatImage image;
        ReadFlatImage(reader, geometry, &image);
        Require(static_cast<std::int64_t>(image.bytes.size()) == size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static quendarix::D88Reader reader;
    if (!reader.OpenMemory(data, size)) {
        return 0;
    }
    std::string text;
    Json disks = Json::array();
    Json tracks = Json::array();
    for (int index = 0; index < reader.GetDiskCount(); ++index) {
        DiskSummary disk;
        if (!SurveyDisk(reader, index, &disk)) {
            continue;
        }
        text += DiskLine(disk);
        disks.push_back(DiskJson(disk));
        ListTracks(reader, &text, &tracks);
        Flatten(reader);
        FilesView files;
        ViewFiles(reader, quendarix::d88files::Options{}, &files);
        text += FilesText(files, index);
        Require(
            !Json::parse(SingleDocument("files", "fuzz", FilesJson(files, index)), nullptr, false)
                 .is_discarded());
    }
    Json findings = Json::array();
    for (const Finding& finding : CheckImage(reader)) {
        text += FindingLine(finding);
        findings.push_back(FindingJson(finding));
    }
    document.clear();
    DocumentWriter writer(Collect, "check", "fuzz", Json{{"disks", disks}}, "tracks");
    for (const Json& track : tracks) {
        writer.Add(track);
    }
    writer.Finish(Json{{"findings", findings}});
    Require(!Json::parse(document, nullptr, false).is_discarded());
    Require(!text.empty() || reader.GetDiskCount() == 0);
    reader.Close();
    return 0;
}
