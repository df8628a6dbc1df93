// The temporary file on Windows. It is created hidden, under a name with a
// random part, and marked for deletion at once, so that even a process
// killed with TerminateProcess leaves nothing; the mark and the hidden
// attribute are cleared just before it is put in place. Windows has no
// exchange of names, so the output's file is held by a handle that keeps
// others from renaming or deleting it while it is looked at, then moved
// aside by that handle, the new file moved in without replacing anything,
// and the old one deleted through the handle.
#define _CRT_RAND_S
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "platform/windows/utf8_name.h"
#include "safe_output/windows/security.h"
#include "windows_error.h"

#include "safe_output/temporary_file.h"
#include "safe_output/temporary_name.h"

namespace quendarix {

namespace {

// Random names are tried in turn until one is free.
constexpr int MaxNameTries = 100;
// An output name that appears or vanishes meanwhile makes the replacement
// start again, this often at most.
constexpr int MaxPlaceTries = 8;

int LastError() {
    return ErrnoFromWindowsError(GetLastError());
}

// Output names are UTF-8 (WidenName).
void Widen(const char* name, wchar_t* wide, int size) {
    WidenName(name, wide, size);
}

// ".quendarix-STEM-" (with `what` after STEM: the output's name, or its stem
// where it is long) and eight random hex digits.
bool RandomName(const char* output, const wchar_t* what, wchar_t* name) {
    unsigned int random = 0;
    if (rand_s(&random) != 0) {
        return false;
    }
    char stem[MaxStemBytes + 1];
    TemporaryStem(output, stem);
    wchar_t wideStem[MaxTemporaryName];
    Widen(stem, wideStem, MaxTemporaryName);
    std::swprintf(name, MaxTemporaryName, L".quendarix-%ls%ls-%08x", wideStem, what, random);
    return true;
}

bool SetDeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool SetAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Renames the file held by `file` within its folder.
bool RenameHeld(HANDLE file, const wchar_t* name) {
    struct {
        FILE_RENAME_INFO info;
        wchar_t room[MaxTemporaryName];
    } rename{};
    rename.info.ReplaceIfExists = FALSE;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(std::wcslen(name) * sizeof(wchar_t));
    std::wcscpy(rename.info.FileName, name);
    return SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof rename) != 0;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::Stored;
    identity.volume = information.dwVolumeSerialNumber;
    identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

// Whether the name opens as something other than a file on a disk (a FIFO,
// a device), without any access to it.
bool IsSpecialFile(const wchar_t* name) {
    const HANDLE opened =
        CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool special = GetFileType(opened) != FILE_TYPE_DISK;
    CloseHandle(opened);
    return special;
}

}  // namespace

// Whether the user may write an existing output is asked of the system by
// opening it for writing, with full sharing, as opening it to write it would;
// a read-only file is refused first, since a superuser under wine may open
// it all the same. A folder is not an output; a link is replaced, not
// written.
int CheckReplaceable(const char* name, ExistingOutput* existing) noexcept {
    wchar_t wideName[MaxTemporaryName];
    Widen(name, wideName, MaxTemporaryName);
    const DWORD attributes = GetFileAttributesW(wideName);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return 0;
        }
        // Wine has no attributes for a Unix FIFO or device node: such a
        // name opens as what it is, and is replaced, as on Linux.
        return code == ERROR_INVALID_PARAMETER && IsSpecialFile(wideName)
                   ? 0
                   : ErrnoFromWindowsError(code);
    }
    // A link is replaced, not written, whatever it leads to; a folder is
    // no output.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return 0;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    existing->exists = true;
    existing->regularFile = true;
    existing->mode = attributes & KeptAttributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }
    const HANDLE file =
        CreateFileW(wideName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    CloseHandle(file);
    return 0;
}

TemporaryFile::~TemporaryFile() noexcept {
    if (open) {
        CloseHandle(file);
    }
    if (named) {
        HoldInterrupts();
        DeleteFileW(name);
        MarkTemporary(nullptr);
        ReleaseInterrupts();
    }
}

// CREATE_NEW never opens an existing file or link. FILE_SHARE_DELETE lets
// the console control handler delete the file while it is being written.
int TemporaryFile::Create(const char* forOutput, const ExistingOutput&) noexcept {
    output = forOutput;
    HoldInterrupts();
    int error = EEXIST;
    for (int attempt = 0; attempt < MaxNameTries && error == EEXIST; ++attempt) {
        if (!RandomName(output, L"", name)) {
            error = EIO;
            break;
        }
        file = CreateFileW(name, GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        error = file != INVALID_HANDLE_VALUE ? 0 : LastError();
    }
    if (error == 0) {
        open = true;
        named = true;
        MarkTemporary(name);
        // Best effort: where the system cannot mark it, the handler and the
        // destructor still remove it.
        SetDeleteOnClose(file, true);
    }
    ReleaseInterrupts();
    return error;
}

int TemporaryFile::Discard(PathChar* leftover) noexcept {
    if (!named) {
        return 0;
    }
    HoldInterrupts();
    int error = 0;
    if (!DeleteFileW(name)) {
        error = LastError();
        std::wcscpy(leftover, name);
    }
    named = false;
    MarkTemporary(nullptr);
    ReleaseInterrupts();
    return error;
}

// The replaced file's security goes over (not under wine: see security.h),
// and its kept attributes are given to the file when it is finished.
int TemporaryFile::TakeAttributes(const ExistingOutput& existing) noexcept {
    if (!existing.regularFile) {
        return 0;
    }
    keptAttributes = existing.mode;
    if (!CarriesSecurity(RunningUnderWine())) {
        return 0;
    }
    wchar_t wideOutput[MaxTemporaryName];
    Widen(output, wideOutput, MaxTemporaryName);
    return CarrySecurity(wideOutput, file);
}

int TemporaryFile::Write(const std::uint8_t* data, std::size_t size) noexcept {
    return WriteAll(file, data, size);
}

// The file is complete: it stays when closed and is no longer hidden.
int TemporaryFile::Finish() noexcept {
    int error = 0;
    if (!SetDeleteOnClose(file, false) && GetLastError() != ERROR_INVALID_PARAMETER) {
        error = LastError();
    }
    if (error == 0 &&
        !SetAttributes(file, keptAttributes != 0 ? keptAttributes : FILE_ATTRIBUTE_NORMAL)) {
        error = LastError();
    }
    open = false;
    if (!CloseHandle(file) && error == 0) {
        error = LastError();
    }
    file = NoNativeFile();
    return error;
}

namespace {

// Moves the file held by `held` (the output's, checked) aside, the new file
// in, and deletes the old one through the handle. On failure the old file
// takes its name back.
OutputOutcome SwapHeld(HANDLE held, const wchar_t* temporary, const wchar_t* target,
                       const char* output) {
    wchar_t aside[MaxTemporaryName];
    if (!RandomName(output, L"-old", aside) || !RenameHeld(held, aside)) {
        return {OutputOutcome::Failed, LastError(), {}};
    }
    if (!MoveFileExW(temporary, target, 0)) {
        const int error = LastError();
        if (RenameHeld(held, target)) {
            return {OutputOutcome::Failed, error, {}};
        }
        OutputOutcome setAside{OutputOutcome::EarlierSetAside, error, {}};
        std::wcscpy(setAside.leftover, aside);
        return setAside;
    }
    if (SetDeleteOnClose(held, true) ||
        (SetAttributes(held, FILE_ATTRIBUTE_NORMAL) && SetDeleteOnClose(held, true))) {
        return {OutputOutcome::Replaced, 0, {}};
    }
    OutputOutcome kept{OutputOutcome::ReplacedEarlierKept, LastError(), {}};
    std::wcscpy(kept.leftover, aside);
    return kept;
}

// The final path of a file or folder held open, without the \\?\ prefix.
bool FinalPath(HANDLE handle, wchar_t* path, DWORD size) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path, size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) {
        return false;
    }
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0) {
        std::wmemmove(path, path + 4, length - 4 + 1);
    }
    return true;
}

// The name of the folder entry `target` as the folder stores it (its own
// letter case), and how many entries answer to it: a case-sensitive folder
// may hold "GAME" and "game" both. False when it cannot be listed.
bool EntrySpelling(const wchar_t* target, wchar_t* spelling, int* matches) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(target, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    *matches = 0;
    do {
        if (*matches == 0) {
            std::wcsncpy(spelling, found.cFileName, MaxTemporaryName - 1);
            spelling[MaxTemporaryName - 1] = L'\0';
        }
        ++*matches;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// Whether the held file is the one the name in the current folder names
// itself, not one a link leads to: wine follows a Unix symbolic link even
// where FILE_FLAG_OPEN_REPARSE_POINT asks it not to. The held file's final
// path must be the folder's, to the letter, followed by the entry's own
// spelling: a link GAME to a file game (or to ../DD/GAME from dd) differs
// in a letter's case, and is a link. A path that cannot be read counts as a
// link.
bool HeldIsTheName(HANDLE held, const wchar_t* target) {
    constexpr DWORD PathSize = 32768;
    static wchar_t heldPath[PathSize];
    static wchar_t folderPath[PathSize];
    wchar_t spelling[MaxTemporaryName];
    int matches = 0;
    if (!EntrySpelling(target, spelling, &matches) || matches != 1) {
        return false;
    }
    const HANDLE folder =
        CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known =
        FinalPath(held, heldPath, PathSize) && FinalPath(folder, folderPath, PathSize);
    CloseHandle(folder);
    if (!known) {
        return false;
    }
    const std::size_t folderLength = std::wcslen(folderPath);
    const bool separated = folderLength > 0 && folderPath[folderLength - 1] == L'\\';
    return std::wcsncmp(heldPath, folderPath, folderLength) == 0 &&
           (separated || heldPath[folderLength] == L'\\') &&
           std::wcscmp(heldPath + folderLength + (separated ? 0 : 1), spelling) == 0;
}

// Whether the folder holds an entry other than `target` itself whose name
// differs from it only in letter case (a case-sensitive folder, or a Unix
// folder under wine): once `target` is moved aside, a rename to its name
// finds the other one, so that neither file could be given its name back.
// (A link is replaced while its own name still stands, which the system
// finds first.)
bool HasCaseTwin(const wchar_t* target) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    int matches = 0;
    do {
        if (_wcsicmp(found.cFileName, target) == 0) {
            ++matches;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return matches > 1;
}

// One attempt; *again is set when the name changed meanwhile.
OutputOutcome Place(const wchar_t* temporary, const wchar_t* target, const char* output,
                    const ImageIdentity& image, bool* again) {
    *again = false;
    const HANDLE held = CreateFileW(
        target, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            return {OutputOutcome::Failed, ErrnoFromWindowsError(code), {}};
        }
        if (MoveFileExW(temporary, target, 0)) {
            return {OutputOutcome::Replaced, 0, {}};
        }
        *again = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS;
        return {OutputOutcome::Failed, LastError(), {}};
    }
    OutputOutcome outcome{OutputOutcome::Replaced, 0, {}};
    BY_HANDLE_FILE_INFORMATION information;
    FileIdentity followed;
    bool same = false;
    bool link = false;
    bool linkToFolder = false;
    bool special = false;
    const DWORD entry = GetFileAttributesW(target);
    const bool reparsePoint =
        entry != INVALID_FILE_ATTRIBUTES && (entry & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (GetFileType(held) != FILE_TYPE_DISK) {
        // A FIFO or a device node (a Unix one under wine): the name is
        // replaced where the system allows it, as on Linux, and what it
        // opens is left alone.
        link = true;
        special = true;
    } else if (!GetFileInformationByHandle(held, &information)) {
        outcome = {OutputOutcome::IdentityUnknown, LastError(), {}};
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A link to a folder is replaced where the system allows it, as on
        // Linux; a folder is no output.
        if (reparsePoint) {
            link = true;
            linkToFolder = true;
        } else {
            outcome = {OutputOutcome::Failed, EISDIR, {}};
        }
    } else if (image.Is(IdentityOf(information)) ||
               (IdentifyPath(target, &followed) == 0 && image.Is(followed))) {
        outcome = {OutputOutcome::IsImage, 0, {}};
    } else if (const int unknown = image.HeldAt(target, &same); unknown != 0) {
        // Wine gives one file another volume serial on each drive: the bytes
        // tell.
        outcome = {OutputOutcome::IdentityUnknown, unknown, {}};
    } else if (same) {
        outcome = {OutputOutcome::HoldsImageBytes, 0, {}};
    } else if (!HeldIsTheName(held, target)) {
        link = true;
    } else if (HasCaseTwin(target)) {
        // Moved aside, the name would answer for its twin: neither moves.
        outcome = {OutputOutcome::NameHasCaseTwin, 0, {}};
    } else {
        outcome = SwapHeld(held, temporary, target, output);
    }
    CloseHandle(held);
    // A link: the name is replaced, once nothing holds what it leads to,
    // and that is left alone.
    if (link && !MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING)) {
        outcome = {linkToFolder ? OutputOutcome::LinkToFolder
                   : special    ? OutputOutcome::SpecialFile
                                : OutputOutcome::Failed,
                   LastError(),
                   {}};
    }
    return outcome;
}

}  // namespace

OutputOutcome TemporaryFile::PutInPlace(const char* target, const ImageIdentity& image) noexcept {
    wchar_t wideTarget[MaxTemporaryName];
    Widen(target, wideTarget, MaxTemporaryName);
    HoldInterrupts();
    OutputOutcome outcome{OutputOutcome::Failed, EAGAIN, {}};
    bool again = true;
    for (int attempt = 0; attempt < MaxPlaceTries && again; ++attempt) {
        outcome = Place(name, wideTarget, target, image, &again);
    }
    if (outcome.kind == OutputOutcome::Replaced) {
        named = false;
        MarkTemporary(nullptr);
    }
    ReleaseInterrupts();
    return outcome;
}

// Windows names the folder's refusal ERROR_ACCESS_DENIED, which also means
// much else; no output is written in place there.
int FindEarlierOutputs(const char* output, PathChar (*names)[MaxTemporaryName], int capacity,
                       int* error) noexcept {
    *error = 0;
    wchar_t pattern[MaxTemporaryName];
    char stem[MaxStemBytes + 1];
    TemporaryStem(output, stem);
    wchar_t wideStem[MaxTemporaryName];
    Widen(stem, wideStem, MaxTemporaryName);
    std::swprintf(pattern, MaxTemporaryName, L".quendarix-%ls-old-*", wideStem);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND ? 0 : ErrnoFromWindowsError(code);
        return 0;
    }
    int count = 0;
    do {
        if (count < capacity && std::wcslen(found.cFileName) < MaxTemporaryName) {
            std::wcscpy(names[count], found.cFileName);
        }
        ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

// Windows looks for each output's names by their pattern when it is asked.
void NoteOutputs(const char* const*, int) noexcept {}

bool FolderIsAppendOnly() noexcept {
    return false;
}

// Windows' ERROR_ACCESS_DENIED gives no cause to name.
const char* PermissionCause(const char*) noexcept {
    return nullptr;
}

OutputOutcome WriteInPlace(const char*, const std::uint8_t*, std::size_t, const ImageIdentity&,
                           int createError) noexcept {
    return {OutputOutcome::NoTemporary, createError, {}};
}

}  // namespace quendarix
