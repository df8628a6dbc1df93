/*
 * Decides where output bytes go, makes that place ready and later writes to it. PrepareOutput
 * sorts the name into standard output, a stream or a file, and for a file changes the current
 * folder and refuses the image itself. PutOutput then works from the OutputPlace that
 * PrepareOutput filled, so the two must run in that order with no folder change between them.
 * Trouble is printed where it is found, and callers just pass the status on.
 */
#include "cli/output_place.h"

#include "cli/native_path.h"
#include "platform/error_text.h"
#include "reports/console.h"
#include "reports/outcome_report.h"
#include "safe_output/interrupts.h"
#include "safe_output/output_file.h"

namespace quendarix {
namespace cli {
namespace {

// Splits an output path into its folder and its file name. Returns false
// (reported) for a name that no file can take here.
bool SplitOutput(const char* program, const std::string& path, std::string* folder,
                 std::string* name) {
#ifdef _WIN32
    // Either slash parts folders here, and the last one stays with the folder: "a\b.d88" gives
    // "a\" and "b.d88".
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..") {
        UsageError(program, path + ": an output must name a file");
        return false;
    }
    if (name->size() > static_cast<std::size_t>(MaxOutputName)) {
        UsageError(program, path + ": the file name is longer than " +
                                std::to_string(MaxOutputName) + " bytes");
        return false;
    }
    return true;
}

}  // namespace

int UsageError(const char* program, const std::string& words) {
    PrintLine(Console::Error, "%s: %s", program, words.c_str());
    PrintLine(Console::Error, "Run '%s --help' for usage.", program);
    return ExitFailed;
}

int PrepareOutput(const char* program, const std::string& output, const ImageIdentity& image,
                  OutputPlace* place) {
    if (output == "-") {
        // Standard output was judged with the image's open.
        place->name = "standard output";
        place->standardOutput = true;
        return GoOn;
    }
    // Streams are tried with the full path, before the folder changes, since the name would lead
    // elsewhere afterwards.
    place->stream = OpenStreamOutput(output.c_str(), image);
    if (place->stream.kind != StreamOutput::NotAStream) {
        place->name = output;
        return ReportStreamOutput(output.c_str(), place->stream) ? GoOn : ExitFellShort;
    }
    std::string* name = &place->name;
    std::string folder;
    if (!SplitOutput(program, output, &folder, name)) {
        return ExitFailed;
    }
    // From here on the bare file name is enough, and other relative paths no longer mean what they
    // did. A name without a folder part stays in the current one.
    if (!folder.empty()) {
        if (const int error = EnterFolder(folder)) {
            PrintLine(Console::Error, "%s: cannot go to the folder %s: %s", program, folder.c_str(),
                      ErrorText(error));
            return ExitFellShort;
        }
    }
    const OutputOutcome sized = CheckImageSize(image);
    if (sized.kind == OutputOutcome::ImageResized) {
        ReportImageResized(program, nullptr);
        return ExitFellShort;
    }
    if (sized.kind == OutputOutcome::IdentityUnknown) {
        ReportIdentityUnknown(name->c_str(), sized.error);
        return ExitFellShort;
    }
    // Runs after the folder change because the name is looked up relative to the current folder.
    if (RefuseOutputThatIsTheImage(name->c_str(), image)) {
        return ExitFellShort;
    }
    return GoOn;
}

bool PutOutput(const char* program, OutputPlace& place, const std::uint8_t* data, std::size_t size,
               const ImageIdentity& image) {
    const std::string& name = place.name;
    // An opened stream takes the bytes directly; a file goes through ReplaceOutput under its bare
    // name, in the folder PrepareOutput entered.
    if (place.stream.kind == StreamOutput::Opened) {
        const int error = WriteStreamOutput(place.stream, data, size);
        if (error != 0) {
            PrintLine(Console::Error, "%s: %s", name.c_str(), ErrorText(error));
        }
        return error == 0;
    }
    ReportEarlierOutputs(program, name.c_str());
    const OutputOutcome outcome = ReplaceOutput(name.c_str(), data, size, image);
    if (outcome.kind == OutputOutcome::ImageResized) {
        ReportImageResized(program, nullptr);
    }
    return ReportOutcome(name.c_str(), outcome);
}

}  // namespace cli
}  // namespace quendarix
