/*
 * Carries out the subcommands: a Run function opens the image, does its work on the session's
 * reader and returns the exit status. The helper steps return GoOn or an exit status, which the
 * Run function hands straight back. The disk in hand is state of the reader, so a disk has to be
 * selected before tracks, records or disk offsets are asked for. Results gather in the session's
 * text buffer or go through an output place that is prepared first and filled later, with the
 * image's identity passed along both times; messages go to standard error. Session::Finish comes
 * last, as it flushes the buffer and can turn a failed write into the exit status.
 */
#include "commands.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "cli/native_path.h"
#include "cli/output_place.h"
#include "comparison.h"
#include "disk_map.h"
#include "file_listing.h"
#include "findings.h"
#include "flat_image.h"
#include "hex_dump.h"
#include "host_names.h"
#include "image_guard/image_identity.h"
#include "json_listing.h"
#include "platform/error_text.h"
#include "platform/write_all.h"
#include "reports/console.h"
#include "reports/outcome_report.h"
#include "reports/run_report.h"
#include "safe_output/output_file.h"
#include "safe_output/stream_output.h"
#include "standard_input.h"
#ifdef QUENDARIX_INSPECT_HASH
#include "digests.h"
#include "hash_lists.h"
#endif
#include "survey.h"
#include "text_format.h"
#include "text_listing.h"

namespace quendarix {
namespace inspect {

namespace {

// What a step of a subcommand returns when the run goes on; any other value
// is the exit status the run ends with.
constexpr int GoOn = -1;

// Opens the image and makes sure that neither standard stream writes to it.
// Returns GoOn when the run may go on, or the exit status.
// The image "-": standard input, opened as its own file where it reads by
// position, else read whole and opened from memory.
int OpenStandardInput(Session& session, ImageIdentity* image) {
    D88Reader& reader = session.Reader();
    // This has to come before any read: on a terminal the read below would sit waiting for someone
    // to type a disk image.
    if (StandardInputIsTerminal()) {
        PrintLine(Console::Error,
                  "%s: standard input is a terminal; give the image as a file or through a pipe",
                  ProgramName);
        return ExitFailed;
    }
#ifndef _WIN32
    // A path that cannot be opened is not an error here: the condition fails and control falls
    // through to reading the stream whole.
    if (const char* path = StandardInputFilePath(); path != nullptr && reader.Open(path)) {
        *image = IdentifyImage(path, reader);
        // The open file may also be where standard output or standard error leads, so a positive
        // answer ends the run before anything of the listing is written.
        return RefuseStreamsThatAreTheImage(ProgramName, *image) ? ExitFailed : GoOn;
    }
#endif
    // This is a reference to the session's own vector, not a local one: the storage the reader is
    // given below is still there after this function returns.
    std::vector<std::uint8_t>& bytes = session.StandardInputBytes();
    if (const int error = ReadStandardInput(&bytes, MaxStandardInputImage); error != 0) {
        // EFBIG stands for input past the limit and gets its own advice, since a system error text
        // would not tell the user that a file of the same size can be opened.
        if (error == EFBIG) {
            PrintLine(Console::Error,
                      "%s: standard input holds more than %d MiB; give so large an image as a "
                      "file",
                      ProgramName, static_cast<int>(MaxStandardInputImage / (1024 * 1024)));
        } else {
            PrintLine(Console::Error, "%s: cannot read standard input: %s", ProgramName,
                      ErrorText(error));
        }
        return ExitFailed;
    }
    // OpenMemory leaves no errno value to report, so the message uses EINVAL.
    if (!reader.OpenMemory(bytes.data(), bytes.size())) {
        PrintLine(Console::Error, "%s: cannot open standard input: %s", ProgramName,
                  ErrorText(EINVAL));
        return ExitFailed;
    }
    *image = IdentifyImage(nullptr, reader);
    return GoOn;
}

// Opens the image the options name into the session's reader and fills in its identity, which
// later steps need to keep output away from the input. The size-field option is set ahead of both
// ways of opening, so it holds for standard input as well as for a named file.
int OpenImage(Session& session, const Options& options, ImageIdentity* image) {
    D88Reader& reader = session.Reader();
    reader.SetIgnoreSizeField(options.ignoreSizeField);
    if (options.image == "-") {
        return OpenStandardInput(session, image);
    }
    const cli::NativePath path = cli::ToNativePath(options.image);
    // An empty native path means that the name could not be converted. The reader is then never
    // called, so its read error would say nothing about this name, and EINVAL takes its place.
    if (path.empty() || !reader.Open(path.c_str())) {
        const int error = path.empty() ? EINVAL : reader.GetReadError();
        PrintLine(Console::Error, "%s: cannot open %s: %s", ProgramName, options.image.c_str(),
                  ErrorText(error));
        return ExitFailed;
    }
    *image = IdentifyImage(path.c_str(), reader);
    // This needs the identity from the step above, and it must run before the first line of
    // output: a shell redirection may have pointed a stream at the image itself.
    if (RefuseStreamsThatAreTheImage(ProgramName, *image)) {
        return ExitFailed;
    }
    return GoOn;
}

// Selects disk `index`. Returns GoOn when it is selected, or the exit status.
int SelectDisk(Session& session, int index, DiskSummary* disk) {
    D88Reader& reader = session.Reader();
    // A successful survey also leaves the reader on this disk. Calls such as ReadRecord,
    // GetTrackOffset and GetDiskOffset take no disk number and work on that selection.
    if (SurveyDisk(reader, index, disk)) {
        return GoOn;
    }
    // A disk number past the end is an answer about the image and falls short; every other reason
    // is a failure. With two disks in the image, index 2 ends here, as the indexes start at 0.
    if (reader.GetReadStop() == ReadStop::NoSuchDisk) {
        PrintLine(Console::Error, "%s: the image holds no disk %d (it holds %d)", ProgramName,
                  index, reader.GetDiskCount());
        return ExitFellShort;
    }
    // An errno value says more than the reason the reader stopped, so it is preferred; zero means
    // that the system reported nothing, and the stop is described instead.
    PrintLine(Console::Error, "%s: reading disk %d failed: %s", ProgramName, index,
              reader.GetReadError() != 0 ? ErrorText(reader.GetReadError())
                                         : DescribeReadStop(reader.GetReadStop()));
    return ExitFailed;
}

// The usual start of a subcommand that works on one disk. On GoOn the image is open, its identity
// is known and the reader stands on options.disk; otherwise the message has been printed and the
// caller only returns the value.
int OpenDisk(Session& session, const Options& options, ImageIdentity* image, DiskSummary* disk) {
    const int opened = OpenImage(session, options, image);
    return opened != GoOn ? opened : SelectDisk(session, options.disk, disk);
}

// A track walk that a read error ended is reported; the listing goes on.
bool ReportWalkFailure(const TrackSurvey& track) {
    // Only a read error counts as a failure here. A walk that ended for another reason is left to
    // the listing to show and does not touch the exit status.
    if (track.walk != ReadStop::ReadError) {
        return false;
    }
    PrintLine(Console::Error, "%s: reading track %d failed: %s", ProgramName, track.index,
              ErrorText(track.readError));
    return true;
}

// The present track the options name. Returns GoOn when it is there, or the
// exit status.
int SurveyChosenTrack(Session& session, const Options& options, TrackSurvey* track) {
    // The survey being false means that the track is absent, which falls short. A track that is
    // present but whose walk hit a read error fails instead, so a caller that gets GoOn has a
    // record list no read error cut off.
    if (!SurveyTrack(session.Reader(), options.track, track)) {
        PrintLine(Console::Error, "%s: disk %d has no track %d", ProgramName, options.disk,
                  options.track);
        return ExitFellShort;
    }
    return ReportWalkFailure(*track) ? ExitFailed : GoOn;
}

// The record of the track the options name, by index or by ID; -1 when there
// is none (reported).
int ChooseRecord(const Options& options, const TrackSurvey& track) {
    // Valid indexes run from 0 to count - 1: with 9 records, index 8 is returned and index 9 is
    // refused. The check covers a track without records too, where every index is refused.
    const int count = static_cast<int>(track.records.size());
    if (!options.idGiven) {
        if (options.record < count) {
            return options.record;
        }
        PrintLine(Console::Error, "%s: track %d holds %d records; there is no record %d",
                  ProgramName, track.index, count, options.record);
        return -1;
    }
    const SectorId& id = options.id;
    // All four ID fields must agree. Where a track repeats an ID, the first such record in track
    // order is taken; the later ones can be reached by index only.
    for (const RecordSummary& record : track.records) {
        if (record.record.c == id.c && record.record.h == id.h && record.record.r == id.r &&
            record.record.n == id.n) {
            return record.index;
        }
    }
    PrintLine(Console::Error, "%s: track %d holds no record C=%d H=%d R=%d N=%d", ProgramName,
              track.index, id.c, id.h, id.r, id.n);
    return -1;
}

using cli::OutputPlace;

// Binds the program name and the output option to the shared helper. Its result is passed on
// unchanged and compared with GoOn by the callers, so the helper's value for going on has to stay
// equal to GoOn.
int PrepareOutput(const Options& options, const ImageIdentity& image, OutputPlace* place) {
    return cli::PrepareOutput(ProgramName, options.output, image, place);
}

// Puts the bytes in place, writes them into the stream, or to standard
// output. Returns true when they all went out.
bool WriteOutput(Session& session, OutputPlace& place, const std::vector<std::uint8_t>& bytes,
                 const ImageIdentity& image) {
    // Standard output goes through the session, so that the bytes keep their place after pending
    // text and a write error is remembered for Finish. An error from an earlier write makes this
    // false too, even if these bytes were never tried.
    if (place.standardOutput) {
        session.EmitBytes(bytes.data(), bytes.size());
        return session.OutputError() == 0;
    }
    return cli::PutOutput(ProgramName, place, bytes.data(), bytes.size(), image);
}

// A cut's or a flatten's JSON report: on standard output, or on standard
// error where the data went to standard output.
void EmitReport(Session& session, const OutputPlace& place, const std::string& document) {
    // The output's bytes already fill standard output, and a report mixed into them would spoil
    // the file at the other end of the pipe. The flush sends pending text on its way before the
    // report is written to the other stream.
    if (place.standardOutput) {
        session.Flush();
        WriteText(Console::Error, document.data(), document.size());
    } else {
        session.Emit(document);
    }
}

Json PositionJson(const SectorPosition& at) {
    return Json{{"track", at.track}, {"c", at.c}, {"h", at.h}, {"r", at.r}, {"n", at.n}};
}

// The status is given twice, as a word for people and as a number for programs, so a status can be
// told apart even where its word is not known to the reader of the report.
Json FlaggedJson(const FlaggedSector& sector) {
    return Json{{"track", sector.track},
                {"c", sector.c},
                {"h", sector.h},
                {"r", sector.r},
                {"n", sector.n},
                {"status", StatusName(sector.status)},
                {"status_value", static_cast<int>(sector.status)}};
}

}  // namespace

// Writes raw bytes past the text buffer. Pending text is flushed first, or it would come out after
// bytes that were emitted later. If that flush fails, the bytes are not tried, and the first error
// is the one that is kept.
void Session::EmitBytes(const void* data, std::size_t size) noexcept {
    Flush();
    if (outputError == 0) {
        outputError = WriteAll(StreamFile(Console::Output), data, size);
    }
}

// Adds text to the buffer and writes it out when enough has gathered, or at once on a terminal.
// After a failed write the text is dropped, so a long listing neither grows in memory nor repeats
// the failure; callers need not check, as Finish reports it.
void Session::Emit(const std::string& text) {
    if (outputError != 0) {
        return;
    }
    // A negative value means that the stream has not been asked yet. The answer is kept as 0 or 1,
    // so the question is put to the system once in a session and not for every line.
    if (interactive < 0) {
        interactive = IsInteractive(Console::Output) ? 1 : 0;
    }
    pending += text;
    if (interactive == 1 || pending.size() >= FlushSize) {
        Flush();
    }
}

// Writes what has gathered, unless an earlier write failed. outputError takes the result of the
// write, so 0 keeps the session going and anything else stops all later output.
void Session::Flush() noexcept {
    if (outputError == 0 && !pending.empty()) {
        outputError = WriteText(Console::Output, pending.data(), pending.size());
    }
    // The buffer is emptied after a failure as well: how much of it went out is not known, and a
    // second try could write the same text twice.
    pending.clear();
}

// Lets a DocumentWriter send its pieces through the session's buffer. The function holds a bare
// pointer to the session, so the session must outlive the writer; the Run functions keep the
// writer as a local and get the session from their caller.
DocumentWriter::Sink Session::Sink() {
    return [this](const std::string& text) { Emit(text); };
}

// Must be the last step of a run that printed through the session, since text below the flush size
// is still in the buffer. It returns the caller's status unless standard output failed, which
// overrides even a good result.
int Session::Finish(int status) {
    Flush();
    // EPIPE means that the reader of the pipe has gone, as when a pager is closed early. That is
    // no fault of the run, so the status stands and nothing is printed.
    if (outputError != 0 && outputError != EPIPE) {
        // A second call prints no second message but still returns ExitFailed.
        if (!reported) {
            PrintLine(Console::Error, "%s: standard output: %s", ProgramName,
                      ErrorText(outputError));
            reported = true;
        }
        return ExitFailed;
    }
    return status;
}

int UsageError(const std::string& words) {
    return cli::UsageError(ProgramName, words);
}

// Lists one disk or all of them. Text lines and JSON elements are emitted as each disk is
// surveyed, so an image that fails at its third disk still shows the first two.
int RunDisks(Session& session, const Options& options) {
    ImageIdentity image;
    if (const int status = OpenImage(session, options, &image); status != GoOn) {
        return status;
    }
    D88Reader& reader = session.Reader();
    std::optional<DocumentWriter> json;
    // An image without disks needs words only in text form; in JSON the disk_count of 0 and the
    // empty list already say it.
    if (options.json) {
        json.emplace(session.Sink(), "disks", options.image,
                     Json{{"disk_count", reader.GetDiskCount()}}, "disks");
    } else if (reader.GetDiskCount() == 0) {
        session.Emit("no disk: the file is too short for a disk header\n");
    }
    int status = ExitDone;
    // SelectDisk is called here for its message and exit status. The loop below then has nothing
    // to do: with --disk 5 and two disks it would run from 5 to 2. The JSON document is still
    // opened and closed around an empty list.
    if (options.diskGiven && options.disk >= reader.GetDiskCount()) {
        DiskSummary disk;
        status = SelectDisk(session, options.disk, &disk);
    }
    const int first = options.diskGiven ? options.disk : 0;
    const int end = options.diskGiven && options.disk < reader.GetDiskCount()
                        ? options.disk + 1
                        : reader.GetDiskCount();
    // The status is part of the condition, so the first disk that cannot be selected ends the
    // listing.
    for (int index = first; index < end && status == ExitDone; ++index) {
        DiskSummary disk;
        if (const int selected = SelectDisk(session, index, &disk); selected != GoOn) {
            status = selected;
        } else if (json) {
            json->Add(DiskJson(disk));
        } else {
            session.Emit(DiskLine(disk));
        }
    }
    if (json) {
        // The document is closed on failure too; without this the JSON would break off inside its
        // list. The empty object adds no members after the list.
        json->Finish(Json::object());
    }
    return session.Finish(status);
}

// A track whose table entry an earlier track has holds that track's chain
// of records: it is named with a reference, without walking the chain
// again, so that a listing grows with the file, not with the tracks that
// share one chain. True when the track was one.
bool EmitSharedTrack(Session& session, int index, std::optional<DocumentWriter>& json) {
    // A negative answer means that there is no earlier track to refer to, and the caller surveys
    // the track itself. Callers have to ask this before SurveyTrack, or the shared chain would be
    // walked after all.
    const int sameAs = TrackSharedWith(session.Reader(), index);
    if (sameAs < 0) {
        return false;
    }
    const std::int32_t offset = session.Reader().GetTrackOffset(index);
    if (json) {
        json->Add(SharedTrackJson(index, offset, sameAs));
    } else {
        session.Emit(SharedTrackLine(index, offset, sameAs));
    }
    return true;
}

// Prints one line or JSON element for each track that is present. A read error in one track is
// reported and makes the run fail, but the tracks after it are still listed.
int RunTracks(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    int status = ExitDone;
    std::optional<DocumentWriter> json;
    if (options.json) {
        json.emplace(session.Sink(), "tracks", options.image, Json{{"disk", disk.index}}, "tracks");
    } else {
        session.Emit(Format("disk %d: %d tracks present\n", disk.index, disk.presentTracks));
    }
    TrackSurvey track;
    // The loop covers every slot of the track table and not just the first presentTracks ones,
    // because present tracks may have absent ones between them.
    for (int index = 0; index < MaxTracks; ++index) {
        if (EmitSharedTrack(session, index, json)) {
            continue;
        }
        // An absent track is passed over without a word and leaves the status alone.
        if (!SurveyTrack(session.Reader(), index, &track)) {
            continue;
        }
        // The status can only get worse here: once a track has failed, a later good track does not
        // set it back to ExitDone.
        status = ReportWalkFailure(track) ? ExitFailed : status;
        if (json) {
            json->Add(TrackJson(track, false));
        } else {
            session.Emit(TrackLine(track));
        }
    }
    if (json) {
        json->Finish(Json::object());
    }
    return session.Finish(status);
}

// Lists the records of one track, in text or into the document; true when
// reading it failed.
bool ListRecords(Session& session, const TrackSurvey& track, std::optional<DocumentWriter>& json) {
    // The records come out whether or not the walk ended in a read error, so those found before
    // the error are not lost. The failure is reported afterwards and handed back for the exit
    // status.
    if (json) {
        json->Add(TrackJson(track, true));
    } else {
        session.Emit(RecordTable(track));
    }
    return ReportWalkFailure(track);
}

// Lists the records of one track or of all tracks. A negative options.track means that none was
// named.
int RunRecords(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    TrackSurvey track;
    // A missing track must be found before the JSON writer is made, so that this return does not
    // leave a document begun and never closed.
    if (options.track >= 0 && !SurveyTrack(session.Reader(), options.track, &track)) {
        PrintLine(Console::Error, "%s: disk %d has no track %d", ProgramName, options.disk,
                  options.track);
        return ExitFellShort;
    }
    std::optional<DocumentWriter> json;
    if (options.json) {
        json.emplace(session.Sink(), "records", options.image, Json{{"disk", disk.index}},
                     "tracks");
    }
    int status = ExitDone;
    // A track named by the user is listed in full even where it shares its chain with an earlier
    // track; references are used only when the whole disk is listed.
    if (options.track >= 0) {
        status = ListRecords(session, track, json) ? ExitFailed : status;
    } else if (disk.presentTracks == 0 && !json) {
        session.Emit(Format("disk %d has no present track\n", disk.index));
    } else {
        // In JSON a disk without present tracks comes here too, and the loop then leaves the list
        // empty.
        for (int index = 0; index < MaxTracks; ++index) {
            if (!EmitSharedTrack(session, index, json) &&
                SurveyTrack(session.Reader(), index, &track)) {
                status = ListRecords(session, track, json) ? ExitFailed : status;
            }
        }
    }
    if (json) {
        json->Finish(Json::object());
    }
    return session.Finish(status);
}

// Prints the bytes of one record as JSON, raw bytes or a hex dump; JSON wins when both JSON and
// raw output are asked for. The bytes are read before anything is emitted, so a read error leaves
// standard output empty.
int RunDump(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    TrackSurvey track;
    if (const int chosen = SurveyChosenTrack(session, options, &track); chosen != GoOn) {
        return chosen;
    }
    const int index = ChooseRecord(options, track);
    if (index < 0) {
        return ExitFellShort;
    }
    const RecordSummary& record = track.records[static_cast<std::size_t>(index)];
    std::vector<std::uint8_t> data(static_cast<std::size_t>(record.record.dataSize));
    int got = 0;
    // A record may declare a size of zero. Nothing is read for it, got stays 0, and the size check
    // further down sees 0 of 0 and finds nothing cut.
    if (!data.empty()) {
        got = session.Reader().ReadRecord(track.index, index, data.data(), record.record.dataSize);
    }
    if (session.Reader().GetReadStop() == ReadStop::ReadError) {
        PrintLine(Console::Error, "%s: reading record %d of track %d failed: %s", ProgramName,
                  index, track.index, ErrorText(session.Reader().GetReadError()));
        return ExitFailed;
    }
    // The buffer was made for the declared size. It is cut to what was read, or the dump would
    // show the filler zeros as if the disk held them.
    data.resize(static_cast<std::size_t>(got));
    if (options.json) {
        Json members = Json::object();
        members["disk"] = disk.index;
        members["track"] = track.index;
        members["record"] = RecordJson(record);
        members["stored_size"] = got;
        members.update(RecordDataJson(data.data(), data.size()));
        session.Emit(SingleDocument("dump", options.image, members));
    } else if (options.raw) {
        session.EmitBytes(data.data(), data.size());
    } else {
        session.Emit(HexDump(data.data(), data.size()));
    }
    int status = ExitDone;
    // The bytes that exist have been emitted by now, and the exit status tells that some are
    // missing. A record of 1024 bytes with 300 in the file prints 300 bytes and falls short.
    if (got < record.record.dataSize) {
        PrintLine(Console::Error,
                  "%s: record %d of track %d is cut by the end of the disk or the file: %d of %d "
                  "bytes",
                  ProgramName, index, track.index, got, record.record.dataSize);
        status = ExitFellShort;
    }
    // The warning does not change the exit status: the bytes are all there as the image stores
    // them, and only the recorded status casts doubt on them.
    if (record.Flagged()) {
        PrintLine(Console::Error,
                  "%s: record %d of track %d is recorded with %s; its bytes may be "
                  "wrong",
                  ProgramName, index, track.index, StatusName(record.record.status));
    }
    return session.Finish(status);
}

// Reads a run of sectors and writes it out as one piece of fixed length. A short run is still
// written and is told apart by messages, or by the JSON report, and by the exit status.
int RunCut(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    OutputPlace place;
    // The place is prepared before the sectors are read, so an output that is refused ends the run
    // without reading the run of sectors.
    if (const int status = PrepareOutput(options, image, &place); status != GoOn) {
        return status;
    }
    const std::string& name = place.name;
    D88Reader& reader = session.Reader();
    // The range is a setting of the reader and has to be in place before ReadSectors, which is
    // given no range of its own.
    reader.SetSectorRange(options.firstSector, options.lastSector);
    // The buffer starts as zeros and goes out at its full length however little was read: with
    // 4096 bytes asked for and 3072 read, the output is still 4096 bytes long, so offsets in it
    // keep their meaning.
    std::vector<std::uint8_t> run(static_cast<std::size_t>(options.length), 0);
    const SectorId& id = options.id;
    const int got =
        reader.ReadSectors(options.track, id.c, id.h, id.r, id.n, run.data(), options.length);
    // The reader holds how its last run ended, so this is taken straight after ReadSectors, before
    // another call on the reader can replace it.
    const RunEnd end = TakeRunEnd(reader, got);
    const bool complete = got == options.length;
    // With --json the report holds what the lines would say.
    if (!complete && !options.json) {
        ReportShortRun(name.c_str(), options.length, end);
    }
    const bool placed = WriteOutput(session, place, run, image);
    // Flagged sectors concern the bytes that were written, so nothing is said of them when the
    // output could not be put in place.
    if (placed && !options.json) {
        ReportFlaggedSectors(name.c_str(), end);
    }
    if (options.json) {
        Json members = Json::object();
        members["disk"] = disk.index;
        members["output"] = name;
        members["written"] = placed;
        members["length"] = options.length;
        members["read"] = got;
        members["stop"] = StopWord(end.stop);
        members["position"] = PositionJson(end.missing);
        // A negative stored size means that there is none to tell. It becomes null, so that a
        // program cannot take it for a length.
        members["stored_size"] = end.storedSize >= 0 ? Json(end.storedSize) : Json(nullptr);
        members["flagged"] = end.flagged;
        members["first_flagged"] = end.flagged > 0 ? FlaggedJson(end.firstFlagged) : Json(nullptr);
        EmitReport(session, place, SingleDocument("cut", options.image, members));
    }
    if (end.readError != 0) {
        return ExitFailed;
    }
    // Success needs both halves: the output in place and every byte of the run read.
    return session.Finish(placed && complete ? ExitDone : ExitFellShort);
}

// Turns a disk into a flat image in three steps: plan the geometry, read everything into memory,
// then write. A read error stops it before the write, unlike RunCut, which writes what it has.
int RunFlatten(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    FlatGeometry geometry;
    std::string refusal;
    // Planning comes before the output is prepared, so a disk that does not fit a flat layout is
    // refused without touching the output's place.
    if (!PlanFlatImage(session.Reader(), options.flat, &geometry, &refusal)) {
        PrintLine(Console::Error, "%s: disk %d cannot be flattened: %s", ProgramName, disk.index,
                  refusal.c_str());
        return ExitFellShort;
    }
    OutputPlace place;
    if (const int status = PrepareOutput(options, image, &place); status != GoOn) {
        return status;
    }
    const std::string& name = place.name;
    FlatImage flat;
    ReadFlatImage(session.Reader(), geometry, &flat);
    if (flat.readError != 0) {
        PrintLine(Console::Error, "%s: reading disk %d failed: %s; nothing written", ProgramName,
                  disk.index, ErrorText(flat.readError));
        return ExitFailed;
    }
    for (const FlatImage::Line& line : flat.lines) {
        // With JSON these lines go into the report below and are not printed a second time.
        if (!options.json) {
            PrintLine(Console::Error, "%s: %s", name.c_str(), line.text.c_str());
        }
    }
    // Damage does not hold the write back. The image goes out with its damaged parts, and the
    // return at the end makes the run fall short.
    const bool placed = WriteOutput(session, place, flat.bytes, image);
    if (placed && !options.json) {
        for (const std::string& line : flat.flagged) {
            PrintLine(Console::Error, "%s: %s", name.c_str(), line.c_str());
        }
    }
    if (options.json) {
        Json layouts = Json::array();
        for (int track = 0; track < geometry.tracks; ++track) {
            const TrackLayout& laid = geometry.layout[track];
            // Only tracks that depart from the disk's main geometry are listed. If the disk is
            // planned as 8 sectors of size code 3, a track of 8 sectors with code 2 appears and a
            // track of 8 with code 3 does not.
            if (laid.sectors != geometry.sectors || laid.n != geometry.n) {
                layouts.push_back(
                    Json{{"track", track}, {"sectors", laid.sectors}, {"size_code", laid.n}});
            }
        }
        Json lines = Json::array();
        for (const FlatImage::Line& line : flat.lines) {
            lines.push_back(Json{{"kind", line.damage ? "damage" : "note"}, {"text", line.text}});
        }
        Json members = Json::object();
        members["disk"] = disk.index;
        members["output"] = name;
        members["written"] = placed;
        members["size"] = flat.bytes.size();
        members["tracks"] = geometry.tracks;
        members["sectors"] = geometry.sectors;
        members["size_code"] = geometry.n;
        members["other_layouts"] = layouts;
        members["damaged"] = flat.damaged;
        members["lines"] = lines;
        // These are listed for the report alone: flagged sectors do not count as damage and leave
        // the exit status as it is.
        members["flagged"] = flat.flagged;
        EmitReport(session, place, SingleDocument("flatten", options.image, members));
    }
    // Padding (absent tracks) and a repeated R resolved as the reader does
    // lose nothing the disk holds: only damage makes the image fall short.
    return session.Finish(placed && flat.damaged == 0 ? ExitDone : ExitFellShort);
}

// Checks one disk or the whole file and emits each finding as it is made. CheckDisk and
// CheckDiskLimit do the looking; the report function below counts what they find and gives it its
// form.
int RunCheck(Session& session, const Options& options) {
    ImageIdentity image;
    if (const int status = OpenImage(session, options, &image); status != GoOn) {
        return status;
    }
    D88Reader& reader = session.Reader();
    // A disk that cannot be selected ends the run here, before any document is begun, and the
    // loops below can rely on options.disk being in range.
    if (options.diskGiven) {
        DiskSummary disk;
        if (const int selected = SelectDisk(session, options.disk, &disk); selected != GoOn) {
            return selected;
        }
    }
    // --disk narrows the check to one disk; without it every disk, and the
    // file past its 64th.
    const int first = options.diskGiven ? options.disk : 0;
    const int end = options.diskGiven ? options.disk + 1 : reader.GetDiskCount();
    std::size_t findings = 0;
    bool failed = false;
    std::optional<DocumentWriter> json;
    if (options.json) {
        // The disks are members that come before the streamed list of findings, so they have to be
        // gathered up front. A disk that cannot be surveyed is left out of this list but is still
        // passed to CheckDisk below.
        Json disks = Json::array();
        for (int index = first; index < end; ++index) {
            DiskSummary disk;
            if (SurveyDisk(reader, index, &disk)) {
                disks.push_back(DiskJson(disk));
            }
        }
        json.emplace(session.Sink(), "check", options.image,
                     Json{{"disk_count", reader.GetDiskCount()}, {"disks", disks}}, "findings");
    }
    // Called once for each finding, by the checks and directly. It captures the counters and the
    // writer by reference, so findings and failed hold the totals only after the last check has
    // returned.
    const auto report = [&](const Finding& finding) {
        ++findings;
        // A finding caused by a read error is remembered apart from the count: it means that the
        // check itself was not complete, which weighs more than what it found.
        failed = failed || finding.readError != 0;
        if (json) {
            json->Add(FindingJson(finding));
        } else {
            // Findings about the file as a whole stand at the margin; those about a disk are
            // indented under that disk's line.
            const bool ofTheFile = finding.kind == Finding::Kind::NoDisk ||
                                   finding.kind == Finding::Kind::DisksDropped;
            session.Emit((ofTheFile ? "" : "  ") + FindingLine(finding));
        }
    };
    if (reader.GetDiskCount() == 0) {
        // A default Finding is reported for an image without disks, so the defaults of that type
        // have to go on describing this case.
        report(Finding{});
    }
    for (int index = first; index < end; ++index) {
        DiskSummary disk;
        // The disk's line goes out first, so that its findings follow below it. In JSON the disks
        // were written at the start, and the survey is not repeated.
        if (!json && SurveyDisk(reader, index, &disk)) {
            session.Emit(DiskLine(disk));
        }
        CheckDisk(reader, index, report);
    }
    if (!options.diskGiven) {
        CheckDiskLimit(reader, report);
    }
    if (json) {
        // The count is known only now, which is why it is a closing member after the list and not
        // one of those at the start.
        json->Finish(Json{{"finding_count", findings}});
    } else {
        session.Emit(findings == 0 ? std::string("nothing to report\n")
                                   : Format("%lld finding%s\n", static_cast<long long>(findings),
                                            findings == 1 ? "" : "s"));
    }
    // A read error outranks findings, and findings outrank success. A run with three findings, one
    // of them a read error, returns ExitFailed.
    return session.Finish(failed ? ExitFailed : findings == 0 ? ExitDone : ExitFellShort);
}

namespace {

// A file system that cannot be read as asked ends the run; kind None and
// NotSupported are answers and go on. Returns GoOn or the exit status.
int ReportFilesStatus(const Session& session, const FilesView& view, int disk) {
    switch (view.status) {
        case d88files::Status::Ok:
        case d88files::Status::NotSupported:
            // NotSupported passes as well, so a caller that needs a readable file system has to
            // test for it; OpenFilesToExtract does so.
            return GoOn;
        case d88files::Status::ReadFailed: {
            // Reader() is not a const member, and the session arrives here as const. The cast only
            // serves to ask for the last read error.
            const int error = const_cast<Session&>(session).Reader().GetReadError();
            PrintLine(Console::Error, "%s: reading disk %d failed: %s", ProgramName, disk,
                      error != 0 ? ErrorText(error) : "the image could not be read");
            return ExitFailed;
        }
        case d88files::Status::BadArgument:
            PrintLine(Console::Error, "%s: disk %d: the file system options do not fit it",
                      ProgramName, disk);
            return ExitFailed;
        case d88files::Status::NoDisk:
        case d88files::Status::OutOfMemory:
            // These two have no text of their own and share the library's description after the
            // switch.
            break;
    }
    PrintLine(Console::Error, "%s: disk %d: %s", ProgramName, disk,
              d88files::DescribeStatus(view.status));
    return ExitFailed;
}

// The first live entry of that name as `files` shows it (or as the
// library's single-byte text gives it): ASCII letters without case.
int FindEntry(const FilesView& view, const std::string& name) {
    // The library's own lookup goes first; the names as shown are compared only when it finds
    // nothing.
    const int found = view.volume.Find(name);
    if (found >= 0) {
        return found;
    }
    // Only the letters a to z are changed. The bytes of a UTF-8 character outside ASCII are all
    // above 0x7F, so names decoded from Japanese text pass through unharmed. With this, readme.txt
    // finds README.TXT.
    const auto folded = [](std::string text) {
        for (char& each : text) {
            if (each >= 'a' && each <= 'z') {
                each = static_cast<char>(each - 'a' + 'A');
            }
        }
        return text;
    };
    const std::string wanted = folded(name);
    for (std::size_t i = 0; i < view.shown.size(); ++i) {
        // The names shown and the volume's entries run side by side, with index i meaning the same
        // file in both. Erased entries are passed over, so a deleted file cannot hide a live one
        // of the same name further on.
        if (!view.volume.entries()[i].erased && folded(view.shown[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The last part of a shown path.
std::string Leaf(const std::string& path) {
    // DATA/A.TXT gives A.TXT, and a name without a slash comes back whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name an entry's file takes on the host: its long name where it has
// one a file name can hold, else the name `files` shows.
std::string HostLeaf(const FilesView& view, std::size_t index) {
    const d88files::Entry& entry = view.volume.entries()[index];
    // A long name over the limit is not shortened; the shown name is used in its stead. Both go
    // through HostFileName, since either may hold characters that the host does not take.
    if (!entry.longName.empty() && entry.longName.size() <= static_cast<std::size_t>(MaxHostLeaf)) {
        return HostFileName(entry.longName);
    }
    return HostFileName(Leaf(view.shown[index]));
}

// Tells what was found wrong while a file was read. The messages start with the name the file
// takes on the host and go to standard error, since the file's bytes may be going to standard
// output.
void ReportFileFindings(const FilesView& view, const std::string& name,
                        const d88files::FileData& data) {
    for (const d88files::Finding& finding : data.findings) {
        PrintLine(Console::Error, "%s: %s", name.c_str(),
                  FindingLine(view, finding, false).c_str());
    }
}

// Opens the disk's file system for extract. Returns GoOn when there are
// files to take, or the exit status (said).
int OpenFilesToExtract(Session& session, const Options& options, FilesView* view,
                       ImageIdentity* image, DiskSummary* disk) {
    if (const int status = OpenDisk(session, options, image, disk); status != GoOn) {
        return status;
    }
    ViewFiles(session.Reader(), options.files, view, false);
    if (const int status = ReportFilesStatus(session, *view, disk->index); status != GoOn) {
        return status;
    }
    // ReportFilesStatus lets both cases through as valid answers for a listing, but there is
    // nothing to extract from them, so the run falls short here.
    if (view->status == d88files::Status::NotSupported ||
        view->volume.fileSystem().kind == d88files::Kind::None) {
        // The description goes to standard error: a user who sent the extracted file to standard
        // output must not find this text in it.
        const std::string text = FileSystemText(*view, disk->index);
        WriteText(Console::Error, text.data(), text.size());
        PrintLine(Console::Error, "%s: disk %d: no files can be read from it", ProgramName,
                  disk->index);
        return ExitFellShort;
    }
    return GoOn;
}

// Takes one file by name. The data is read whole before the output is prepared, so a read that
// fails leaves no output behind; a file that is incomplete is still written, and the exit status
// says so.
int ExtractOne(Session& session, const Options& options, const FilesView& view,
               const ImageIdentity& image, int disk) {
    const int index = FindEntry(view, options.fileName);
    if (index < 0) {
        PrintLine(Console::Error, "%s: disk %d holds no file %s", ProgramName, disk,
                  options.fileName.c_str());
        return ExitFellShort;
    }
    const std::size_t at = static_cast<std::size_t>(index);
    if (view.volume.entries()[at].directory) {
        PrintLine(Console::Error, "%s: %s is a directory", ProgramName, view.shown[at].c_str());
        return ExitFellShort;
    }
    d88files::FileData data;
    if (view.volume.Read(session.Reader(), index, &data) != d88files::Status::Ok) {
        PrintLine(Console::Error, "%s: reading %s failed: %s", ProgramName, view.shown[at].c_str(),
                  ErrorText(session.Reader().GetReadError()));
        return ExitFailed;
    }
    Options one = options;
    // Without an output name the file gets its own name, made fit for the host. The change is made
    // in a copy because the options are shared and const.
    if (one.output.empty()) {
        one.output = HostLeaf(view, at);
    }
    OutputPlace place;
    if (const int status = PrepareOutput(one, image, &place); status != GoOn) {
        return status;
    }
    ReportFileFindings(view, place.name, data);
    const bool placed = WriteOutput(session, place, data.bytes, image);
    return session.Finish(placed && data.complete ? ExitDone : ExitFellShort);
}

// Takes every live file into a folder, keeping the disk's directories. A file or folder that
// cannot be made costs only itself or what lies below it, and the run falls short; a failed read,
// or a lost way back to the top folder, ends the run.
int ExtractAll(Session& session, const Options& options, const FilesView& view,
               const ImageIdentity& image) {
    if (const int error = cli::MakeFolder(options.output)) {
        PrintLine(Console::Error, "%s: cannot make the folder %s: %s", ProgramName,
                  options.output.c_str(), ErrorText(error));
        return ExitFellShort;
    }
    cli::FolderMark top;
    // From here on the working folder is the output folder, and the paths built below are relative
    // to it. The mark remembers the place so that Return can come back to it.
    int entered = cli::EnterFolder(options.output);
    // The mark is taken only if the folder was entered, and the first error of the two is the one
    // that is kept.
    entered = entered != 0 ? entered : top.Mark();
    if (const int error = entered) {
        PrintLine(Console::Error, "%s: cannot go to the folder %s: %s", ProgramName,
                  options.output.c_str(), ErrorText(error));
        return ExitFellShort;
    }
    const auto& entries = view.volume.entries();
    // Host paths taken so far, as a case-blind system compares them, and
    // each directory's folder.
    std::set<std::string> taken;
    // Has one slot for each entry, by index. A slot holds the directory's host path with a slash
    // at its end, and stays empty for files and for directories that could not be made.
    std::vector<std::string> folders(entries.size());
    int result = ExitDone;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const d88files::Entry& entry = entries[i];
        if (entry.erased) {
            continue;
        }
        // An entry without a parent lies at the top. The parent's slot must be filled by now, so
        // this relies on a directory coming before its contents in the entries: were it later, its
        // slot would still be empty and the entry would be skipped.
        const std::string parent =
            entry.parent >= 0 ? folders[static_cast<std::size_t>(entry.parent)] : std::string();
        if (entry.parent >= 0 && parent.empty()) {
            continue;  // its directory could not be made
        }
        const std::string leaf = HostLeaf(view, i);
        std::string path = parent + leaf;
        // Numbers start at 2 and are put on the original leaf each time, so they do not pile up.
        // If two names already fold to the same path, the first has the plain name and the second
        // has number 2, so a third tries 2 and settles on 3.
        for (int number = 2; taken.count(FoldedName(path)) != 0; ++number) {
            path = parent + NumberedName(leaf, number);
        }
        if (path != parent + leaf) {
            PrintLine(Console::Error, "%s: %s: %s is taken by another file; written as %s",
                      ProgramName, view.shown[i].c_str(), (parent + leaf).c_str(), path.c_str());
        }
        // The name is claimed before anything is made, so it stays taken even if this entry fails,
        // and the names of later entries do not depend on whether it did.
        taken.insert(FoldedName(path));
        if (entry.directory) {
            if (const int error = cli::MakeFolder(path)) {
                PrintLine(Console::Error, "%s: cannot make the folder %s: %s", ProgramName,
                          path.c_str(), ErrorText(error));
                result = ExitFellShort;
                // The slot in folders stays empty, which is how everything below this directory
                // comes to be skipped.
                continue;
            }
            folders[i] = path + "/";
            continue;
        }
        d88files::FileData data;
        if (view.volume.Read(session.Reader(), static_cast<int>(i), &data) !=
            d88files::Status::Ok) {
            PrintLine(Console::Error, "%s: reading %s failed: %s", ProgramName,
                      view.shown[i].c_str(), ErrorText(session.Reader().GetReadError()));
            return ExitFailed;
        }
        Options one = options;
        one.output = path;
        // Stays false when the place cannot be prepared. This file then counts as missing, and the
        // loop goes on to the next.
        bool placed = false;
        {
            // The inner block ends the life of the place before Return is called, so whatever it
            // holds for this file is let go first.
            OutputPlace place;
            if (PrepareOutput(one, image, &place) == GoOn) {
                ReportFileFindings(view, path, data);
                placed = WriteOutput(session, place, data.bytes, image);
            }
        }
        // The next path is relative to the output folder, so the working folder must be that one
        // again. If it cannot be reached, later files would land somewhere else, and the run has
        // to stop.
        if (const int error = top.Return()) {
            PrintLine(Console::Error, "%s: cannot go back to the folder %s: %s", ProgramName,
                      options.output.c_str(), ErrorText(error));
            return ExitFailed;
        }
        if (placed) {
            std::string line = path + ": " + std::to_string(data.bytes.size()) + " bytes";
            // The name on the disk is added only where the host name differs, through a number, a
            // long name or a replaced character. Only the last parts are compared, so a renamed
            // parent folder does not mark every file in it.
            if (Leaf(path) != Leaf(view.shown[i])) {
                line += " (from " + view.shown[i] + ")";
            }
            session.Emit(line + (data.complete ? "\n" : ", incomplete\n"));
        }
        if (!placed || !data.complete) {
            result = ExitFellShort;
        }
    }
    return session.Finish(result);
}

}  // namespace

// Lists the files of a disk. A file system that is recognised as unsupported is still described,
// but it falls short like a view that is not complete.
int RunFiles(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    FilesView view;
    ViewFiles(session.Reader(), options.files, &view);
    if (const int status = ReportFilesStatus(session, view, disk.index); status != GoOn) {
        return status;
    }
    if (options.json) {
        session.Emit(SingleDocument("files", options.image, FilesJson(view, disk.index)));
    } else {
        session.Emit(FilesText(view, disk.index));
    }
    const bool answered = view.status == d88files::Status::Ok;
    return session.Finish(answered && view.complete ? ExitDone : ExitFellShort);
}

// Opens the file system once and hands the same view to either way of extracting. Both call
// Session::Finish on their normal way out, so it is not called here.
int RunExtract(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    FilesView view;
    if (const int status = OpenFilesToExtract(session, options, &view, &image, &disk);
        status != GoOn) {
        return status;
    }
    return options.all ? ExtractAll(session, options, view, image)
                       : ExtractOne(session, options, view, image, disk.index);
}

#ifdef QUENDARIX_INSPECT_HASH

namespace {

// It is an int because ReadImageBytes takes its length as one.
constexpr int HashBlock = 64 * 1024;

// Digests the bytes of the image from offset to end. Returns 0, or the
// errno value of the read that failed.
int DigestImageBytes(D88Reader& reader, std::int64_t offset, std::int64_t end, Digests* digests) {
    std::vector<std::uint8_t> block(HashBlock);
    while (offset < end) {
        // The remainder is compared as a 64-bit number and narrowed only when it is below the
        // block size, so a large file cannot overflow the int. A range of 150000 bytes is read as
        // 65536, 65536 and 18928.
        const int want = end - offset < HashBlock ? static_cast<int>(end - offset) : HashBlock;
        const int got = reader.ReadImageBytes(offset, block.data(), want);
        // A short read is fine, as the offset moves by what came. Zero bytes before the end is
        // not: the file no longer holds what its size promised, and without an error the loop
        // would never finish. With no errno value to show, EIO stands in.
        if (got <= 0) {
            return got < 0 && reader.GetReadError() != 0 ? reader.GetReadError() : EIO;
        }
        digests->Update(block.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    return 0;
}

Json DigestJson(const DigestWords& words) {
    return Json{
        {"crc32", words.crc32}, {"md5", words.md5}, {"sha1", words.sha1}, {"sha256", words.sha256}};
}

std::string DigestText(const DigestWords& words) {
    return "crc32 " + words.crc32 + ", md5 " + words.md5 + ", sha1 " + words.sha1 + ", sha256 " +
           words.sha256;
}

// Feeds what VisitContent passes on into a digest. The context is an untyped pointer, so the
// caller has to hand over a Digests object, and it must live until the visit is over.
bool HashContent(void* context, const std::uint8_t* bytes, std::size_t size) {
    static_cast<Digests*>(context)->Update(bytes, size);
    return true;
}

// What is known of one disk: size is the number of bytes that were digested, which is less than
// the header says when the file ends early. The content digest is kept apart from those of the
// stored bytes.
struct DiskDigests {
    int index = 0;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    DigestWords bytes;
    std::string contentSha1;
};

struct ImageDigests {
    std::int64_t size = 0;
    DigestWords file;
    std::vector<DiskDigests> disks;
};

}  // namespace

// The digests of the image and of each disk (the one --disk names, or
// every disk). Returns GoOn, or the exit status.
int DigestImage(Session& session, const Options& options, ImageDigests* digests) {
    ImageIdentity image;
    if (const int status = OpenImage(session, options, &image); status != GoOn) {
        return status;
    }
    D88Reader& reader = session.Reader();
    // The size is taken once and bounds the file and each disk alike, so that all digests speak of
    // the same extent.
    digests->size = reader.GetImageSize();
    Digests file;
    if (const int error = DigestImageBytes(reader, 0, digests->size, &file); error != 0) {
        PrintLine(Console::Error, "%s: reading %s failed: %s", ProgramName, options.image.c_str(),
                  ErrorText(error));
        return ExitFailed;
    }
    digests->file = file.Finish();
    const int first = options.diskGiven ? options.disk : 0;
    const int end = options.diskGiven ? options.disk + 1 : reader.GetDiskCount();
    for (int index = first; index < end; ++index) {
        DiskSummary disk;
        // Besides checking the index, this puts the reader on the disk, which the offset, the size
        // field and VisitContent below all depend on.
        if (const int selected = SelectDisk(session, index, &disk); selected != GoOn) {
            return selected;
        }
        // The disk's bytes as its header bounds them, as far as the file
        // holds them.
        DiskDigests entry;
        entry.index = index;
        entry.offset = reader.GetDiskOffset();
        // The sum is made in 64 bits, since an offset and a size that each fit in 32 bits can pass
        // that range together.
        const std::int64_t wanted = entry.offset + std::int64_t{reader.GetDiskSizeField()};
        // The end of the file wins over the header. With an offset of 1000, a size field of 5000
        // and a file of 4000 bytes, the digest stops at 4000 and the disk's size is given as 3000.
        const std::int64_t stop = wanted < digests->size ? wanted : digests->size;
        entry.size = stop - entry.offset;
        Digests bytes;
        Digests content(true);
        // A disk that is the whole file has the file's digests: one set.
        const bool wholeFile = entry.offset == 0 && stop == digests->size;
        // When the disk is the whole file the second read is spared and bytes stays unused; the
        // file's digests are copied in further down. The content is always visited, since its
        // digest is not that of the raw bytes.
        int error = wholeFile ? 0 : DigestImageBytes(reader, entry.offset, stop, &bytes);
        if (error == 0 && !reader.VisitContent(HashContent, &content)) {
            error = reader.GetReadError() != 0 ? reader.GetReadError() : EIO;
        }
        if (error != 0) {
            PrintLine(Console::Error, "%s: reading disk %d failed: %s", ProgramName, index,
                      ErrorText(error));
            return ExitFailed;
        }
        entry.bytes = wholeFile ? digests->file : bytes.Finish();
        entry.contentSha1 = content.Finish().sha1;
        digests->disks.push_back(entry);
    }
    return GoOn;
}

// Prints the digests only after all of them are made, so a read error in the last disk leaves no
// partial result on standard output.
int RunHash(Session& session, const Options& options) {
    ImageDigests digests;
    if (const int status = DigestImage(session, options, &digests); status != GoOn) {
        return status;
    }
    if (options.json) {
        Json disks = Json::array();
        for (const DiskDigests& disk : digests.disks) {
            Json entry{{"index", disk.index}, {"offset", disk.offset}, {"size", disk.size}};
            entry.update(DigestJson(disk.bytes));
            entry["content_sha1"] = disk.contentSha1;
            disks.push_back(entry);
        }
        Json members = Json::object();
        Json whole{{"size", digests.size}};
        whole.update(DigestJson(digests.file));
        members["file"] = whole;
        members["disks"] = disks;
        session.Emit(SingleDocument("hash", options.image, members));
    } else {
        std::string text = Format("file: %lld bytes, ", static_cast<long long>(digests.size)) +
                           DigestText(digests.file) + "\n";
        for (const DiskDigests& disk : digests.disks) {
            text += Format("disk %d: %lld bytes at offset %lld, ", disk.index,
                           static_cast<long long>(disk.size), static_cast<long long>(disk.offset)) +
                    DigestText(disk.bytes) + "; content sha1 " + disk.contentSha1 + "\n";
        }
        session.Emit(text);
    }
    return session.Finish(ExitDone);
}

namespace {

// "NAME", or "NAME", "OTHER": what a lookup found; "unknown" for nothing.
std::string Found(const std::vector<std::string>& names) {
    // Two names A and B come out as "A", "B" with their quotes, while the word for nothing has
    // none, so a list entry that is itself called unknown can be told apart.
    if (names.empty()) {
        return "unknown";
    }
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    }
    return text;
}

}  // namespace

int RunVerify(Session& session, const Options& options) {
    HashLists lists;
    // The lists are read before the image is opened, so a list that cannot be read is reported
    // without first digesting a large file.
    for (const std::string& list : options.hashLists) {
        std::string error;
        if (!lists.Read(list, &error)) {
            PrintLine(Console::Error, "%s: %s", ProgramName, error.c_str());
            return ExitFailed;
        }
    }
    ImageDigests digests;
    if (const int status = DigestImage(session, options, &digests); status != GoOn) {
        return status;
    }
    bool matched = false;
    const std::vector<std::string> file = lists.Find(digests.file);
    matched = matched || !file.empty();
    Json disks = Json::array();
    std::string text = "file: " + Found(file) + "\n";
    for (const DiskDigests& disk : digests.disks) {
        const std::vector<std::string> bytes = lists.Find(disk.bytes);
        // Only the SHA-1 of a disk's content is kept by DigestImage, so the other words stay at
        // their defaults in this lookup.
        DigestWords content;
        content.sha1 = disk.contentSha1;
        const std::vector<std::string> same = lists.Find(content);
        // One match anywhere is enough: the file, the bytes of a disk or its content. An image
        // with four disks of which one is known ends with ExitDone, and the text shows which one
        // it was.
        matched = matched || !bytes.empty() || !same.empty();
        text += Format("disk %d: ", disk.index) + Found(bytes) + "; content: " + Found(same) + "\n";
        disks.push_back(Json{{"index", disk.index}, {"bytes", bytes}, {"content", same}});
    }
    if (options.json) {
        Json members = Json::object();
        members["entries"] = lists.Count();
        members["file"] = file;
        members["disks"] = disks;
        members["matched"] = matched;
        session.Emit(SingleDocument("verify", options.image, members));
    } else {
        session.Emit(text);
    }
    return session.Finish(matched ? ExitDone : ExitFellShort);
}

#endif

namespace {

// Indexed by a difference's side, where 0 is the first image and 1 the second; the order has to
// agree with the test in DifferenceJson.
const char* const Sides[] = {"the first", "the second"};

// These words are the kind values in the JSON document, so programs that read it depend on them.
// The return after the switch serves a value outside the enumeration.
const char* KindWord(Difference::Kind kind) {
    switch (kind) {
        case Difference::Kind::Header:
            return "header";
        case Difference::Kind::Media:
            return "media";
        case Difference::Kind::TrackOnlyIn:
            return "track only in one";
        case Difference::Kind::RecordOnlyIn:
            return "record only in one";
        case Difference::Kind::RecordDiffers:
            return "record differs";
    }
    return "unknown";
}

// Gives one indented line for a difference, with the first image's value before the second's. For
// a record that only one side has, first holds the description of that record and not a value to
// compare.
std::string DifferenceLine(const Difference& difference) {
    switch (difference.kind) {
        case Difference::Kind::Header:
        case Difference::Kind::Media:
            return "  " + difference.field + ": " + difference.first + " / " + difference.second +
                   "\n";
        case Difference::Kind::TrackOnlyIn:
            return Format("  track %d: only in %s\n", difference.track, Sides[difference.side]);
        case Difference::Kind::RecordOnlyIn:
            return Format("  track %d record %d: only in %s (%s)\n", difference.track,
                          difference.record, Sides[difference.side], difference.first.c_str());
        case Difference::Kind::RecordDiffers:
            // Data gets its own form: the position and number of the differing bytes say more than
            // the two values alone. Other fields, such as a size or a status, are short enough to
            // show side by side.
            if (difference.field == "data") {
                return Format(
                    "  track %d record %d: data differ from byte %d on, %d bytes (%s / "
                    "%s)\n",
                    difference.track, difference.record, difference.firstDiffering,
                    difference.differingBytes, difference.first.c_str(), difference.second.c_str());
            }
            return Format("  track %d record %d: %s %s / %s\n", difference.track, difference.record,
                          difference.field.c_str(), difference.first.c_str(),
                          difference.second.c_str());
    }
    return "";
}

// Writes only the members that apply. A negative track, record or first differing byte means that
// the difference has none, so for instance a header difference carries no track number.
Json DifferenceJson(const Difference& difference) {
    Json json{{"kind", KindWord(difference.kind)}};
    if (!difference.field.empty()) {
        json["field"] = difference.field;
    }
    if (difference.kind == Difference::Kind::TrackOnlyIn ||
        difference.kind == Difference::Kind::RecordOnlyIn) {
        json["in"] = difference.side == 0 ? "first" : "second";
    } else {
        json["first"] = difference.first;
        json["second"] = difference.second;
    }
    if (difference.track >= 0) {
        json["track"] = difference.track;
    }
    if (difference.record >= 0) {
        json["record"] = difference.record;
    }
    if (difference.kind == Difference::Kind::RecordOnlyIn) {
        json["id"] = difference.first;
    }
    if (difference.firstDiffering >= 0) {
        json["first_differing"] = difference.firstDiffering;
        json["differing_bytes"] = difference.differingBytes;
    }
    return json;
}

// Opens the second image of a comparison into `reader`. Returns GoOn, or
// the exit status.
int OpenOther(D88Reader& reader, const std::string& name) {
    const cli::NativePath path = cli::ToNativePath(name);
    if (path.empty() || !reader.Open(path.c_str())) {
        PrintLine(Console::Error, "%s: cannot open %s: %s", ProgramName, name.c_str(),
                  ErrorText(path.empty() ? EINVAL : reader.GetReadError()));
        return ExitFailed;
    }
    return GoOn;
}

}  // namespace

// Compares the disks of two images pair by pair. Differences in content decide the exit status;
// headers that differ are shown but count as the same content. All text and JSON is gathered first
// and emitted once at the end.
int RunCompare(Session& session, const Options& options) {
    ImageIdentity image;
    if (const int status = OpenImage(session, options, &image); status != GoOn) {
        return status;
    }
    // The second reader holds its window too: in static storage it costs
    // the stack nothing.
    static D88Reader other;
    // The second reader gets the same setting before it opens, or the two images would be read by
    // different rules and could differ for that reason alone.
    other.SetIgnoreSizeField(options.ignoreSizeField);
    if (const int status = OpenOther(other, options.other); status != GoOn) {
        return status;
    }
    D88Reader& reader = session.Reader();
    std::vector<std::pair<int, int>> pairs;
    // A first entry of zero or more means that the user named one disk for each side, and the two
    // may differ in number. Otherwise disks of equal index are paired, as far as both images go.
    if (options.comparedDisks[0] >= 0) {
        pairs.emplace_back(options.comparedDisks[0], options.comparedDisks[1]);
    } else {
        const int both = reader.GetDiskCount() < other.GetDiskCount() ? reader.GetDiskCount()
                                                                      : other.GetDiskCount();
        for (int index = 0; index < both; ++index) {
            pairs.emplace_back(index, index);
        }
    }
    bool differ = false;
    Json documents = Json::array();
    std::string text;
    for (const auto& [a, b] : pairs) {
        // Only named disks can get here, since the pairs made above stay below both counts. If
        // both numbers are out of range, the message speaks of the first image.
        if (a >= reader.GetDiskCount() || b >= other.GetDiskCount()) {
            PrintLine(Console::Error, "%s: %s holds no disk %d (it holds %d)", ProgramName,
                      (a >= reader.GetDiskCount() ? options.image : options.other).c_str(),
                      a >= reader.GetDiskCount() ? a : b,
                      a >= reader.GetDiskCount() ? reader.GetDiskCount() : other.GetDiskCount());
            return ExitFailed;
        }
        std::vector<Difference> found;
        // A positive result is an errno value; a negative one means that a disk could not be
        // selected, for which there is no system text.
        if (const int error = CompareDisks(reader, a, other, b, &found); error != 0) {
            PrintLine(Console::Error, "%s: reading disk %d or %d failed: %s", ProgramName, a, b,
                      error > 0 ? ErrorText(error) : "it cannot be selected");
            return ExitFailed;
        }
        bool content = false;
        for (const Difference& difference : found) {
            // A single difference of content is enough to make the pair differ, however many
            // header fields stand beside it.
            content = content || difference.OfContent();
        }
        differ = differ || content;
        Json list = Json::array();
        for (const Difference& difference : found) {
            list.push_back(DifferenceJson(difference));
        }
        documents.push_back(Json{{"first_disk", a},
                                 {"second_disk", b},
                                 {"same_content", !content},
                                 {"differences", list}});
        const std::string title = Format("disk %d and disk %d", a, b);
        if (!content && found.empty()) {
            text += title + ": the same content and headers\n";
        } else if (!content) {
            std::string fields;
            for (const Difference& difference : found) {
                // Without a difference of content, what is left lies in the headers, so the names
                // of the fields are enough and the values are left to the JSON.
                fields += (fields.empty() ? "" : ", ") + difference.field;
            }
            text += title + ": the same content; their headers differ (" + fields + ")\n";
        } else {
            text += title + " differ:\n";
            for (const Difference& difference : found) {
                text += DifferenceLine(difference);
            }
        }
    }
    // Disks that only one image holds, when every disk is compared.
    Json onlyIn = Json::array();
    // With 2 disks in the first image and 4 in the second, from is 2 and to is 4, and disks 2 and
    // 3 are listed as only in the second. Named disks skip this, as the user asked about nothing
    // else.
    if (options.comparedDisks[0] < 0 && reader.GetDiskCount() != other.GetDiskCount()) {
        const bool firstHasMore = reader.GetDiskCount() > other.GetDiskCount();
        const int from = firstHasMore ? other.GetDiskCount() : reader.GetDiskCount();
        const int to = firstHasMore ? reader.GetDiskCount() : other.GetDiskCount();
        for (int index = from; index < to; ++index) {
            onlyIn.push_back(Json{{"disk", index}, {"in", firstHasMore ? "first" : "second"}});
            text += Format("disk %d: only in %s\n", index, Sides[firstHasMore ? 0 : 1]);
        }
        differ = true;
    }
    if (options.json) {
        Json members = Json::object();
        members["other"] = options.other;
        members["same_content"] = !differ;
        members["pairs"] = documents;
        members["disks_only_in_one"] = onlyIn;
        session.Emit(SingleDocument("compare", options.image, members));
    } else {
        session.Emit(text);
    }
    return session.Finish(differ ? ExitFellShort : ExitDone);
}

// Draws a disk as an SVG map, with the differences from the same disk of another image if one is
// given. The second image is opened and compared before the output is prepared, so a failure there
// leaves the output's place alone.
int RunMap(Session& session, const Options& options) {
    ImageIdentity image;
    DiskSummary disk;
    if (const int status = OpenDisk(session, options, &image, &disk); status != GoOn) {
        return status;
    }
    D88Reader& reader = session.Reader();
    std::vector<Difference> differences;
    const bool compared = !options.other.empty();
    if (compared) {
        // Made only when a comparison is asked for, and kept in static storage for the sake of the
        // stack, as in RunCompare.
        static D88Reader other;
        if (const int status = OpenOther(other, options.other); status != GoOn) {
            return status;
        }
        // The same index is used on both sides, so the second image must hold that disk too; the
        // first image's disk was selected by OpenDisk.
        if (options.disk >= other.GetDiskCount()) {
            PrintLine(Console::Error, "%s: %s holds no disk %d (it holds %d)", ProgramName,
                      options.other.c_str(), options.disk, other.GetDiskCount());
            return ExitFellShort;
        }
        if (const int error = CompareDisks(reader, options.disk, other, options.disk, &differences);
            error != 0) {
            PrintLine(Console::Error, "%s: reading disk %d failed: %s", ProgramName, options.disk,
                      error > 0 ? ErrorText(error) : "it cannot be selected");
            return ExitFailed;
        }
    }
    OutputPlace place;
    if (const int status = PrepareOutput(options, image, &place); status != GoOn) {
        return status;
    }
    // The map is drawn of the disk the reader stands on. A null pointer says that nothing was
    // compared, which is not the same as an empty list, where two disks were compared and found
    // equal.
    const std::string svg = DiskMapSvg(reader, compared ? &differences : nullptr);
    const std::vector<std::uint8_t> bytes(svg.begin(), svg.end());
    const bool placed = WriteOutput(session, place, bytes, image);
    return session.Finish(placed ? ExitDone : ExitFellShort);
}

}  // namespace inspect
}  // namespace quendarix
