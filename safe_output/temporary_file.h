// The temporary file an output is written to before it takes the output's
// name, and what the platform does to put it there. A TemporaryFile that was
// not put in place removes itself; while it has a name, the interrupt
// handler removes it too.
#ifndef QUENDARIX_SAFE_OUTPUT_TEMPORARY_FILE_H
#define QUENDARIX_SAFE_OUTPUT_TEMPORARY_FILE_H

#include <cstddef>
#include <cstdint>

#include "image_guard/image_identity.h"
#include "platform/write_all.h"
#include "safe_output/interrupts.h"
#include "safe_output/output_file.h"

namespace quendarix {

// What the output's name holds before it is replaced, as far as the new file
// takes after it: whether anything is there, whether it is a regular file
// (or a device node, which is never replaced), its permission bits, owner
// and group.
struct ExistingOutput {
    bool exists = false;
    bool regularFile = false;
    // POSIX: a character or block device node.
    bool device = false;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

class TemporaryFile {
public:
    TemporaryFile() noexcept = default;
    // Closes and removes a file that was not put in place.
    ~TemporaryFile() noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file for the output `output` in the current directory,
    // never through a link and never as an existing file. Linux makes it
    // unnamed, so that nothing is left if the process dies and no one can
    // open it before TakeAttributes gives it the replaced file's mode;
    // elsewhere its name has an unpredictable part, so that no other file
    // can block it, and it is open to its owner alone until then where it
    // replaces a regular file (the default mode otherwise). Returns 0, or
    // the errno value.
    int Create(const char* output, const ExistingOutput& existing) noexcept;

    // Gives the file what the regular file it replaces has: POSIX its owner
    // and group (where allowed), access list, mode and user.* extended
    // attributes; Windows its security (the DACL;
    // not under wine, where that would widen it) and its hidden, system and
    // archive attributes. Returns 0, or the errno value when an access list,
    // a DACL or an attribute cannot be carried over.
    int TakeAttributes(const ExistingOutput& existing) noexcept;

    // Writes the data. Returns 0, or the errno value.
    int Write(const std::uint8_t* data, std::size_t size) noexcept;

    // Gives an unnamed file its name and closes the file; a full disk or an
    // I/O error may show only here. Where the output did not exist, Linux
    // links the file straight to the output's name (a link never replaces),
    // so that no temporary name ever exists; elsewhere, or where the name
    // appeared meanwhile, it gets a temporary name. Returns 0, or the errno
    // value.
    int Finish() noexcept;

    // Removes the file's temporary name, when it has one, for an output that
    // was not put in place. Returns 0, or the errno value when the name
    // stays; *leftover then holds it.
    int Discard(PathChar* leftover) noexcept;

    // Puts the finished file in the place of `output` in one step. Where the
    // system allows, the names are exchanged and what was displaced is
    // looked at: if it is the image, the exchange is undone. Elsewhere the
    // name is looked at just before the rename.
    OutputOutcome PutInPlace(const char* output, const ImageIdentity& image) noexcept;

private:
    NativeFile file = NoNativeFile();
    // The output this file is for, and whether something had its name.
    const char* output = nullptr;
    bool outputExisted = true;
    bool open = false;
    // The file took the output's name in Finish.
    bool placed = false;
    // The file has a name in the folder (the one below), which the
    // destructor and the interrupt handler remove.
    bool named = false;
    PathChar name[MaxTemporaryName] = {};
#ifdef _WIN32
    // The hidden, system and archive attributes the replaced file had,
    // given to this one when it is finished.
    unsigned keptAttributes = 0;
#endif
};

// 0 when the file of that name, if any, may be replaced: an existing file
// the user may not write is not, as opening it for writing would fail, nor
// is a folder. Otherwise the errno value that such an open would give. Fills
// *existing with what the name holds.
int CheckReplaceable(const char* name, ExistingOutput* existing) noexcept;

// Writes the output in place, as opening it for writing would, when no
// temporary file could be made (createError, EACCES or EPERM: the folder
// refuses new files): only a writable regular file with no other name that
// is not the image, never through a link. Otherwise it reports createError.
OutputOutcome WriteInPlace(const char* name, const std::uint8_t* data, std::size_t size,
                           const ImageIdentity& image, int createError) noexcept;

// Whether the current folder takes new names but lets none be renamed or
// removed (Linux's chattr +a): an existing output there cannot be replaced,
// only written in place. Asked once a run.
bool FolderIsAppendOnly() noexcept;

// Words for why replacing the output `name` was not permitted (EPERM),
// where the system tells: an immutable or append-only file or folder, a
// sticky folder whose file belongs to another user. Null where it does not.
const char* PermissionCause(const char* name) noexcept;

// The files that an earlier run, stopped while an output was being put in
// place, left under the output's temporary names: Windows' "-old-" names,
// each of which may hold the earlier output; on POSIX systems the random
// names, each of which may hold the earlier or the new output (a run killed
// with SIGKILL between linking the new file and the exchange, or between
// the exchange and removing what it displaced). Fills at most capacity
// names (at most MaxKeptNames), in the order of their names, and returns
// how many there are, whatever else the folder holds; *error is the errno
// value when the folder could not be read (POSIX: the folder is read once
// for every output noted by then, before any of them is put in place, and
// its error given to the first call only), 0 otherwise.
int FindEarlierOutputs(const char* output, PathChar (*names)[MaxTemporaryName], int capacity,
                       int* error) noexcept;

// The most names FindEarlierOutputs fills for one output.
constexpr int MaxKeptNames = 4;

// Names every output the run will put in place before the first, so that
// one reading of the folder finds what earlier runs left of each of them.
void NoteOutputs(const char* const* outputs, int count) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_TEMPORARY_FILE_H
