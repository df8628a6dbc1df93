// The security of a replaced file carried to its replacement, with
// GetNamedSecurityInfoW and SetSecurityInfo.
#include <windows.h>

#include <aclapi.h>

#include "safe_output/windows/security.h"
#include "windows_error.h"

namespace quendarix {

bool RunningUnderWine() noexcept {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The DACL goes over as it is, protected where it was, so that no entry the
// folder would give a new file is added. The owner stays the user's: only
// an administrator may give a file away.
int CarrySecurity(const wchar_t* from, void* to) noexcept {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetNamedSecurityInfoW(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) {
        return ErrnoFromWindowsError(got);
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED) != 0
                                                ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION;
    const DWORD set = SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection,
                                      nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return set == ERROR_SUCCESS ? 0 : ErrnoFromWindowsError(set);
}

}  // namespace quendarix
