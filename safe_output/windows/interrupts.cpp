#include <windows.h>

#include <cwchar>

#include "windows_error.h"

#include "safe_output/interrupts.h"

namespace quendarix {

namespace {

// What a process ended by Ctrl-C or Ctrl-Break exits with.
constexpr UINT ControlCExitCode = 0xC000013Au;

CRITICAL_SECTION temporaryLock;
wchar_t temporaryName[MaxTemporaryName];
bool temporaryMarked = false;

// Runs on a thread of its own. The lock waits out a temporary file that is
// being created or put in place; the file was opened with FILE_SHARE_DELETE,
// so it can be deleted while the main thread still writes it.
BOOL WINAPI OnControl(DWORD event) {
    EnterCriticalSection(&temporaryLock);
    if (temporaryMarked) {
        DeleteFileW(temporaryName);
        temporaryMarked = false;
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        ExitProcess(ControlCExitCode);
    }
    LeaveCriticalSection(&temporaryLock);
    return FALSE;
}

}  // namespace

int SetUpInterrupts() noexcept {
    InitializeCriticalSection(&temporaryLock);
    if (!SetConsoleCtrlHandler(OnControl, TRUE)) {
        return ErrnoFromWindowsError(GetLastError());
    }
    return 0;
}

void HoldInterrupts() noexcept {
    EnterCriticalSection(&temporaryLock);
}

void ReleaseInterrupts() noexcept {
    LeaveCriticalSection(&temporaryLock);
}

void MarkTemporary(const PathChar* name) noexcept {
    if (name == nullptr) {
        temporaryMarked = false;
        return;
    }
    std::wcsncpy(temporaryName, name, MaxTemporaryName - 1);
    temporaryName[MaxTemporaryName - 1] = L'\0';
    temporaryMarked = true;
}

}  // namespace quendarix
