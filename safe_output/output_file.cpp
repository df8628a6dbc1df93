#include "safe_output/output_file.h"

#include <cerrno>
#include <cstring>

#include "safe_output/temporary_file.h"

#ifdef _WIN32
#include "platform/windows/utf8_name.h"
#endif

namespace quendarix {

int OutputIsImage(const char* name, const ImageIdentity& image, int* error) noexcept {
    FileIdentity identity;
#ifdef _WIN32
    // The library's narrow paths are ANSI; an output name is UTF-8.
    wchar_t wide[MaxWideName];
    WidenName(name, wide, MaxWideName);
    int failure = IdentifyPath(wide, &identity);
#else
    int failure = IdentifyPath(name, &identity);
#endif
    if (failure == ENOENT) {
        return 0;
    }
    if (failure == 0 && image.Is(identity)) {
        return 1;
    }
    bool same = false;
    if (failure == 0) {
        failure = image.HeldAt(name, &same);
    }
    if (failure != 0) {
        *error = failure;
        return -1;
    }
    return same ? 2 : 0;
}

OutputOutcome CheckImageSize(const ImageIdentity& image) noexcept {
    bool resized = false;
    if (const int unknown = image.CheckSize(&resized)) {
        return {OutputOutcome::IdentityUnknown, unknown, {}};
    }
    return {resized ? OutputOutcome::ImageResized : OutputOutcome::Replaced, 0, {}};
}

namespace {

bool FolderRefusesNewFiles(int error) {
    return error == EACCES || error == EPERM;
}

// What stays of an output that was not put in place: its temporary file, if
// it could not be removed, is named in the outcome.
OutputOutcome Discarded(TemporaryFile& temporary, OutputOutcome outcome) {
    outcome.leftoverError = temporary.Discard(outcome.leftover);
    return outcome;
}

}  // namespace

OutputOutcome ReplaceOutput(const char* name, const std::uint8_t* data, std::size_t size,
                            const ImageIdentity& image) noexcept {
    if (const OutputOutcome sized = CheckImageSize(image); sized.kind != OutputOutcome::Replaced) {
        return sized;
    }
    ExistingOutput existing;
    int error = CheckReplaceable(name, &existing);
    if (error != 0) {
        return {OutputOutcome::Failed, error, {}};
    }
    if (existing.device) {
        return {OutputOutcome::DeviceNode, 0, {}};
    }
    // A folder that lets no name be renamed or removed: an existing file is
    // written in place, as the folder allows, and nothing is left behind.
    if (existing.exists && FolderIsAppendOnly()) {
        return existing.regularFile ? WriteInPlace(name, data, size, image, EPERM)
                                    : OutputOutcome{OutputOutcome::Failed, EPERM, {}};
    }
    TemporaryFile temporary;
    error = temporary.Create(name, existing);
    if (FolderRefusesNewFiles(error)) {
        return WriteInPlace(name, data, size, image, error);
    }
    if (error != 0) {
        return Discarded(temporary, {OutputOutcome::NoTemporary, error, {}});
    }
    error = temporary.TakeAttributes(existing);
    if (error != 0) {
        return Discarded(temporary, {OutputOutcome::AttributesNotCarried, error, {}});
    }
    error = temporary.Write(data, size);
    if (error == 0) {
        error = temporary.Finish();
    }
    if (error != 0) {
        return Discarded(temporary, {OutputOutcome::Failed, error, {}});
    }
    const OutputOutcome outcome = temporary.PutInPlace(name, image);
    if (outcome.kind == OutputOutcome::Replaced ||
        outcome.kind == OutputOutcome::ReplacedEarlierKept) {
        return outcome;
    }
#ifndef _WIN32
    // A sticky folder lets no one but a file's owner rename over it: a file
    // the user may write is written in place there, as opening it would be.
    if (outcome.kind == OutputOutcome::Failed && outcome.error == EPERM && existing.regularFile) {
        const OutputOutcome discarded = Discarded(temporary, outcome);
        OutputOutcome inPlace = WriteInPlace(name, data, size, image, EPERM);
        inPlace.leftoverError = discarded.leftoverError;
        std::memcpy(inPlace.leftover, discarded.leftover, sizeof inPlace.leftover);
        return inPlace;
    }
#endif
    return Discarded(temporary, outcome);
}

}  // namespace quendarix
