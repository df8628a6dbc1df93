// What the built quendarix shows its user, for the tests that run it: the
// outputs with the stretches they hold, the fixed messages, the line end.
#ifndef QUENDARIX_TESTS_TOOL_EXPECTATIONS_H
#define QUENDARIX_TESTS_TOOL_EXPECTATIONS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "d88_image_builder.h"

namespace d88test {

// Standard output and standard error are text streams: each line ends in the
// platform's line end.
#ifdef _WIN32
inline const std::string Eol = "\r\n";
#else
inline const std::string Eol = "\n";
#endif

// The text with each "\n" as the platform's line end.
inline std::string Text(const std::string& lines) {
    std::string text;
    for (char c : lines) {
        if (c == '\n') {
            text += Eol;
        } else {
            text += c;
        }
    }
    return text;
}

inline const std::string UsageLine = Text("Usage: quendarix [D88file]\n");
// "ファイルをオープンできません." in Shift-JIS.
inline const std::string OpenFailure = Text(
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    ".\n");
inline const std::string AllProgress = Text("OP\nGAME\nED1\nED2\n");

struct Stretch {
    const char* name;
    int track;
    int length;
};
// The four outputs as a user sees them: where each starts and how long it is.
inline constexpr Stretch Stretches[] = {
    {"OP", 2, 10240},
    {"GAME", 12, 19968},
    {"ED1", 30, 6656},
    {"ED2", 42, 2816},
};

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline const std::vector<std::string> OutputNames = {"ED1", "ED2", "GAME", "OP"};

// Every output in dir holds its whole stretch of the standard disk `disk`.
inline void ExpectCompleteOutputsIn(const std::filesystem::path& dir, int disk = 0) {
    for (const Stretch& stretch : Stretches) {
        SCOPED_TRACE(stretch.name);
        EXPECT_EQ(ReadFile(dir / stretch.name), StandardRun(disk, stretch.track, stretch.length));
    }
}

}  // namespace d88test

#endif  // QUENDARIX_TESTS_TOOL_EXPECTATIONS_H
