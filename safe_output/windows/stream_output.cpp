// Streams named as outputs on Windows: a name that opens as a character
// device (NUL, CON) or a pipe is written into, never replaced; anything else
// (a file on a disk, a folder, nothing of that name) is an output to put in
// place as a file. Opening with OPEN_EXISTING creates and truncates nothing.
#include <windows.h>

#include <cerrno>

#include "platform/windows/utf8_name.h"
#include "safe_output/stream_output.h"
#include "windows_error.h"

namespace quendarix {

StreamOutput OpenStreamOutput(const char* name, const ImageIdentity&) noexcept {
    StreamOutput stream;
    wchar_t wide[MaxWideName];
    WidenName(name, wide, MaxWideName);
    if (wide[0] == L'\0') {
        return stream;
    }
    HANDLE opened = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return stream;
    }
    const DWORD type = GetFileType(opened);
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
        CloseHandle(opened);
        return stream;
    }
    // A device or a pipe stores nothing of the image: only a file on a disk
    // can be it, and those are put in place with the image's guards.
    stream.kind = StreamOutput::Opened;
    stream.file = opened;
    return stream;
}

int WriteStreamOutput(StreamOutput& stream, const std::uint8_t* data, std::size_t size) noexcept {
    int error = WriteAll(stream.file, data, size);
    if (!CloseHandle(stream.file) && error == 0) {
        error = ErrnoFromWindowsError(GetLastError());
    }
    stream.file = NoNativeFile();
    return error;
}

void CloseStreamOutput(StreamOutput& stream) noexcept {
    if (stream.file != NoNativeFile()) {
        CloseHandle(stream.file);
        stream.file = NoNativeFile();
    }
}

}  // namespace quendarix
