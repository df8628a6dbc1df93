// The fixture of the tests that run the built quendarix: an image folder, a
// fresh working folder, and the program run there; with the helpers these
// tests share.
#ifndef QUENDARIX_TESTS_EXTRACTION_FIXTURE_H
#define QUENDARIX_TESTS_EXTRACTION_FIXTURE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "d88_image_builder.h"
#include "process_runner.h"
#include "tool_expectations.h"

namespace d88test {

inline Bytes Zeros(std::size_t size) {
    return Bytes(size, 0);
}

inline Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

#ifndef _WIN32
// Runs a shell command line quietly; true when it exits 0.
inline bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
#endif

class ExtractionTest : public ::testing::Test {
protected:
    std::filesystem::path WriteImage(const Bytes& bytes, const std::string& name = "image.d88") {
        const std::filesystem::path path = images.path() / name;
        WriteFile(path, bytes);
        return path;
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(QUENDARIX_EXE, arguments, work.path());
    }

    ProcessResult RunOn(const std::filesystem::path& image) {
        return Run({std::filesystem::absolute(image).u8string()});
    }

    std::vector<std::string> FilesInWork() const { return FilesIn(work.path()); }

    Bytes Output(const char* name) const { return ReadFile(work.path() / name); }

    // The outputs of disk `disk` when all its stretches are there.
    void ExpectCompleteOutputs(int disk = 0) { ExpectCompleteOutputsIn(work.path(), disk); }

    TempDir images;
    TempDir work;
};

}  // namespace d88test

#endif  // QUENDARIX_TESTS_EXTRACTION_FIXTURE_H
