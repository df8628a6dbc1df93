// Windows: the programs' output names are UTF-8 (the tool's are ASCII), and
// every call that takes a name takes it in UTF-16, so that a name outside
// the ANSI code page (ゲーム.d88 at code page 437) is the file it names.
#ifndef QUENDARIX_PLATFORM_WINDOWS_UTF8_NAME_H
#define QUENDARIX_PLATFORM_WINDOWS_UTF8_NAME_H

namespace quendarix {

// The longest name converted, its NUL included.
constexpr int MaxWideName = 1024;

// Converts a UTF-8 name to UTF-16 in wide (size characters). One that does
// not convert or fit becomes the empty name, which no call finds or makes.
void WidenName(const char* name, wchar_t* wide, int size) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_PLATFORM_WINDOWS_UTF8_NAME_H
