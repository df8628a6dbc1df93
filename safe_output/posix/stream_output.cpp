// Streams named as outputs on POSIX systems: stat(2) tells a stream from a
// file, open(2) with O_NONBLOCK tells a FIFO without a reader (ENXIO) at
// once, and the descriptor blocks again for the writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "safe_output/stream_output.h"

namespace quendarix {

namespace {

bool IsStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISBLK(mode);
}

// What the opened stream is to the image: a device node is the image where
// it opens the image's device; a block device also where it stores or
// shows it; a FIFO never is.
StreamOutput Judge(int descriptor, const struct stat& status, const ImageIdentity& image) {
    StreamOutput stream;
    stream.kind = StreamOutput::Opened;
    stream.file = descriptor;
    if (S_ISBLK(status.st_mode)) {
        stream.error = image.JudgeDevice(descriptor, &stream.match);
    } else if (S_ISCHR(status.st_mode)) {
        FileIdentity identity;
        identity.kind = FileIdentity::Kind::Device;
        identity.volume = static_cast<std::uint64_t>(status.st_rdev);
        stream.match = image.Is(identity) ? ImageMatch::IsImage : ImageMatch::Apart;
    }
    if (stream.error != 0) {
        stream.kind = StreamOutput::IdentityUnknown;
    } else if (stream.match != ImageMatch::Apart) {
        stream.kind = StreamOutput::Image;
    }
    return stream;
}

}  // namespace

StreamOutput OpenStreamOutput(const char* name, const ImageIdentity& image) noexcept {
    StreamOutput stream;
    struct stat status;
    if (::stat(name, &status) != 0) {
        return stream;
    }
    if (S_ISSOCK(status.st_mode)) {
        stream.kind = StreamOutput::Socket;
        return stream;
    }
    if (!IsStream(status.st_mode)) {
        return stream;
    }
    const int opened = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        stream.kind = errno == ENXIO && S_ISFIFO(status.st_mode) ? StreamOutput::NoReader
                                                                 : StreamOutput::Failed;
        stream.error = errno;
        return stream;
    }
    // What was opened is judged, whatever the name led to a moment before.
    if (::fstat(opened, &status) != 0) {
        stream.kind = StreamOutput::Failed;
        stream.error = errno;
        ::close(opened);
        return stream;
    }
    if (!IsStream(status.st_mode)) {
        ::close(opened);
        return stream;
    }
    stream = Judge(opened, status, image);
    const int flags = ::fcntl(opened, F_GETFL);
    if (stream.kind == StreamOutput::Opened &&
        (flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        stream.kind = StreamOutput::Failed;
        stream.error = errno;
    }
    if (stream.kind != StreamOutput::Opened) {
        ::close(opened);
        stream.file = NoNativeFile();
    }
    return stream;
}

int WriteStreamOutput(StreamOutput& stream, const std::uint8_t* data, std::size_t size) noexcept {
    int error = WriteAll(stream.file, data, size);
    if (::close(stream.file) != 0 && error == 0) {
        error = errno;
    }
    stream.file = NoNativeFile();
    return error;
}

void CloseStreamOutput(StreamOutput& stream) noexcept {
    if (stream.file != NoNativeFile()) {
        ::close(stream.file);
        stream.file = NoNativeFile();
    }
}

}  // namespace quendarix
