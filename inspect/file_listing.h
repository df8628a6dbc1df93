// The files of a disk's file system, as `files` lists them in text and
// JSON: what was detected and on what evidence, every entry, and every
// damage the tables, the chains and the files' sectors show.
#ifndef QUENDARIX_INSPECT_FILE_LISTING_H
#define QUENDARIX_INSPECT_FILE_LISTING_H

#include <string>
#include <vector>

#include <quendarix/d88_files.h>
#include <quendarix/d88_reader.h>

#include "json_listing.h"

namespace quendarix {
namespace inspect {

struct FilesView {
    d88files::Status status = d88files::Status::Ok;
    d88files::Volume volume;
    // Each entry's name as shown (FAT12: its path), a code page 932 name
    // decoded.
    std::vector<std::string> shown;
    // What each entry's sectors show (without their data); an erased
    // entry's is empty.
    std::vector<d88files::FileData> checks;
    // No table, chain or file sector fell short.
    bool complete = true;
};

// Opens the selected disk's file system and, with `check`, checks every
// entry's sectors from their records' headers (extract, which reads them,
// learns the same on the way).
void ViewFiles(D88Reader& reader, const d88files::Options& options, FilesView* view,
               bool check = true);

// The listing as text lines, each ending in "\n".
std::string FilesText(const FilesView& view, int disk);
// The members of `files --json` after "command" and "image".
Json FilesJson(const FilesView& view, int disk);

// A finding's line: "damage: NAME: words" or "note: NAME: words" (no name
// for the tables', nor where `named` is false).
std::string FindingLine(const FilesView& view, const d88files::Finding& finding, bool named = true);
Json FileFindingJson(const FilesView& view, const d88files::Finding& finding);

// The file system's header line and its evidence, as `files` begins.
std::string FileSystemText(const FilesView& view, int disk);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_FILE_LISTING_H
