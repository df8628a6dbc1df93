/*
 * Builds an output in a temporary file and renames it over the final name only once its bytes are
 * written and closed. ReplaceOutput first asks whether the name may be replaced, then creates the
 * temporary file and passes it on to be written, closed, checked against the image and renamed, in
 * that order. An outcome other than Replaced removes the temporary file.
 */
#include "output_file.h"

#include <cerrno>

#include "temporary_file.h"
#include "write_all.h"

namespace quendarix {

int OutputIsImage(const char* name, const FileIdentity& image, int* error) noexcept {
    FileIdentity identity;
    const int failure = IdentifyPath(name, &identity);
    if (failure == ENOENT) {
        return 0;
    }
    if (failure != 0) {
        *error = failure;
        return -1;
    }
    return identity == image ? 1 : 0;
}

namespace {

// Writes and closes the temporary file, then puts it in place. The name is
// looked at once more just before the rename: a match there leaves the image
// alone.
OutputOutcome WriteAndPutInPlace(TemporaryFile* temporary, const char* name,
                                 const std::uint8_t* data, std::size_t size,
                                 const FileIdentity& image) {
    int error = WriteAll(temporary->file, data, size);
    // Closed even after a failed write, because RemoveTemporary needs a closed file; the write's
    // error wins over the close's.
    const int closed = CloseTemporary(temporary);
    if (error == 0) {
        error = closed;
    }
    if (error != 0) {
        return {OutputOutcome::Failed, error};
    }
    const int isImage = OutputIsImage(name, image, &error);
    if (isImage > 0) {
        return {OutputOutcome::IsImage, 0};
    }
    if (isImage < 0) {
        return {OutputOutcome::IdentityUnknown, error};
    }
    error = PutInPlace(temporary, name);
    return {error == 0 ? OutputOutcome::Replaced : OutputOutcome::Failed, error};
}

}  // namespace

OutputOutcome ReplaceOutput(const char* name, const std::uint8_t* data, std::size_t size,
                            const FileIdentity& image) noexcept {
    // Comes first because on POSIX a rename needs write permission on the folder, not on the file
    // it replaces.
    int error = CheckReplaceable(name);
    if (error != 0) {
        return {OutputOutcome::Failed, error};
    }
    TemporaryFile temporary;
    error = CreateTemporary(name, &temporary);
    if (error != 0) {
        return {OutputOutcome::Failed, error};
    }
    const OutputOutcome outcome = WriteAndPutInPlace(&temporary, name, data, size, image);
    if (outcome.kind != OutputOutcome::Replaced) {
        RemoveTemporary(&temporary);
    }
    return outcome;
}

}  // namespace quendarix
