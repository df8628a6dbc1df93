// What the reader's tests share: a reader on an image written to a fresh
// folder (or, with QUENDARIX_TESTS_FROM_MEMORY=1, the same bytes read from
// memory), a byte value that marks what a call must leave alone, (POSIX) a
// bound socket, a kind of file no reader may open, and (Linux) the count of
// the process's open descriptors.
#ifndef QUENDARIX_TESTS_READER_FIXTURE_H
#define QUENDARIX_TESTS_READER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>

#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"
#include "unix_socket.h"

namespace d88test {

// Fills a buffer before a call, so that bytes written beyond its count show.
constexpr std::uint8_t Untouched = 0xCC;

#ifdef __linux__
// How many descriptors the process has open, to see one closed or leaked.
inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}
#endif

// Whether the fixture reads its images from memory: CTest runs the reader's
// tests once so, once from files.
inline bool ImagesFromMemory() {
    const char* value = std::getenv("QUENDARIX_TESTS_FROM_MEMORY");
    return value != nullptr && value[0] == '1';
}

class ReaderFixture : public ::testing::Test {
protected:
    std::string WriteImage(const Bytes& bytes, const std::string& name = "image.d88") {
        const std::filesystem::path path = temp.path() / name;
        WriteFile(path, bytes);
        return path.string();
    }

    // The file is written either way, for tests that look at it.
    void OpenImage(const Bytes& bytes) {
        const std::string path = WriteImage(bytes);
        if (!ImagesFromMemory()) {
            ASSERT_TRUE(reader.Open(path.c_str()));
            return;
        }
        memoryImages.push_back(bytes);
        ASSERT_TRUE(reader.OpenMemory(memoryImages.back().data(), memoryImages.back().size()));
    }

    void OpenAndSelect(const Bytes& bytes, int disk = 0) {
        OpenImage(bytes);
        ASSERT_TRUE(reader.SelectDisk(disk));
    }

    TempDir temp;
    // Every image read from memory stays until the test ends.
    std::list<Bytes> memoryImages;
    quendarix::D88Reader reader;
};

}  // namespace d88test

#endif  // QUENDARIX_TESTS_READER_FIXTURE_H
