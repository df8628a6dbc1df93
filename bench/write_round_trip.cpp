// Loads an image with the writer's library and saves it to a new file, as
// `cp` copies one: the work of an edit's load and save, for bench/run.sh
// to time against cp. Usage: quendarix_write_round_trip IMAGE OUT. Exits 1
// when any step fails.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write.h>

namespace w = quendarix::d88write;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quendarix_write_round_trip IMAGE OUT\n");
        return 1;
    }
    auto reader = std::make_unique<quendarix::D88Reader>();
    if (!reader->Open(argv[1])) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    w::Image image;
    w::LoadReport report;
    std::vector<std::uint8_t> bytes;
    if (w::Load(*reader, w::LoadOptions{}, image, report) != w::Status::Ok ||
        w::Save(image, bytes) != w::Status::Ok) {
        std::fprintf(stderr, "cannot load and save %s\n", argv[1]);
        return 1;
    }
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (out >= 0 && done < bytes.size()) {
        const ssize_t wrote = ::write(out, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (out < 0 || done != bytes.size() || ::close(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
