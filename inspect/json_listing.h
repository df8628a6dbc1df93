// The listings and the check as JSON for scripts, as doc/inspect-json.md
// describes them; the schema is doc/quendarix-inspect.schema.json.
#ifndef QUENDARIX_INSPECT_JSON_LISTING_H
#define QUENDARIX_INSPECT_JSON_LISTING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "findings.h"
#include "survey.h"

namespace quendarix {
namespace inspect {

using Json = nlohmann::ordered_json;

Json DiskJson(const DiskSummary& disk);
// The track's summary; with its records when `records` is true.
Json TrackJson(const TrackSurvey& track, bool records);
// A track whose table entry an earlier track has: {index, offset, same_as}.
Json SharedTrackJson(int track, std::int32_t offset, int sameAs);
Json FindingJson(const Finding& finding);
Json RecordJson(const RecordSummary& record);
// How a read ended, in a word of the JSON's: "complete", "no disk", "bad
// argument", "track absent", "not found", "stored short", "end of file",
// "read error", "no such disk".
const char* StopWord(ReadStop stop) noexcept;

// A record's stored bytes: "data_hex" (two lower-case digits a byte) and
// "data_base64" (RFC 4648, padded).
Json RecordDataJson(const std::uint8_t* data, std::size_t size);

// A document of one piece: {"command": ..., "image": ..., then `members`},
// laid out as DocumentWriter lays its documents out.
std::string SingleDocument(const char* command, const std::string& image, const Json& members);

// A document written piece by piece, so that a listing of any length needs
// the memory of one item at a time: {"command": ..., "image": ..., then
// `members` in order, an array under `arrayKey` whose items come one by
// one, then the `tail` members}, indented by two spaces as nlohmann/json
// indents (bytes that are not UTF-8 in a name shown as U+FFFD; the name's
// bytes are given in hex too). The text goes to `sink` as it is made.
class DocumentWriter {
public:
    using Sink = std::function<void(const std::string& text)>;
    DocumentWriter(Sink sink, const char* command, const std::string& image, const Json& members,
                   const char* arrayKey);
    void Add(const Json& item);
    void Finish(const Json& tail);

private:
    Sink sink;
    bool empty = true;
};

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_JSON_LISTING_H
