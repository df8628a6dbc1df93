// What a replacing file takes from the file it replaces on Windows: its
// security (the DACL; the owner stays the user's) and its hidden, system and archive
// attributes, as the POSIX build keeps a replaced file's mode, owner and
// access list, never wider. Wine keeps a file's security in its Unix mode
// and makes the DACL up from it, so that a carried DACL there widens the
// file (any DACL set leaves the mode 0775): under wine the security is left
// to wine's default for a new file.
#ifndef QUENDARIX_SAFE_OUTPUT_WINDOWS_SECURITY_H
#define QUENDARIX_SAFE_OUTPUT_WINDOWS_SECURITY_H

namespace quendarix {

// The attributes a replacing file takes from the one it replaces.
constexpr unsigned long KeptAttributes = 0x2 /* hidden */ | 0x4 /* system */ | 0x20 /* archive */;

// Whether the program runs under wine (ntdll exports wine_get_version).
bool RunningUnderWine() noexcept;

// Whether the security of a replaced file is carried to its replacement:
// on Windows, not under wine.
inline bool CarriesSecurity(bool underWine) noexcept {
    return !underWine;
}

// Gives the open file `to` (opened with WRITE_DAC) the DACL of the file at
// `from`; one that cannot be set is an error, since the default could open
// the file to others. Returns 0, or the errno value.
int CarrySecurity(const wchar_t* from, void* to) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_WINDOWS_SECURITY_H
