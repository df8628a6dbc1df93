// Words for the reader's results, and the library's version: what callers
// print, so that every program says the same.
#include <quendarix/version.h>
#include "reader_core.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quendarix {

// Turns the reader's result codes, and the state its last call left, into English. The two enum
// functions return string literals, which stay valid for the whole program. DescribeLastCall
// instead composes a sentence in the description buffer through Words: lastCall picks the
// sentence's shape, and lastResult, lastArgument, readStop, stopPosition and the file's error fill
// it in. Nothing is formatted until a caller asks.
const char* DescribeReadStop(ReadStop stop) noexcept {
    switch (stop) {
        case ReadStop::Complete:
            return "read in full";
        case ReadStop::NoDisk:
            return "no image is open or no disk is selected";
        case ReadStop::BadArgument:
            return "an argument is out of range";
        case ReadStop::TrackAbsent:
            return "the track is absent";
        case ReadStop::NotFound:
            return "the track holds no such sector";
        case ReadStop::StoredShort:
            return "the sector holds fewer bytes than its length";
        case ReadStop::EndOfFile:
            return "cut short by the end of the disk or the file";
        case ReadStop::ReadError:
            return "the system failed to read the image";
        case ReadStop::NoSuchDisk:
            return "the image holds no such disk";
    }
    // Reached only by a value that matches no case. Leaving out a default lets compilers that
    // check enum switches report a newly added enumerator.
    return "unknown stop";
}

const char* DescribeDiskProblem(DiskProblem problem) noexcept {
    switch (problem) {
        case DiskProblem::Plausible:
            return "nothing implausible";
        case DiskProblem::NoDisk:
            return "no disk is selected";
        case DiskProblem::SizeZero:
            return "its size field is 0";
        case DiskProblem::SizeBelowHeader:
            return "its size field is smaller than a disk header";
        case DiskProblem::SizeBeyondFile:
            return "its size field reaches beyond the end of the file";
        case DiskProblem::TrackOutsideDisk:
            return "a track table entry points outside the disk";
        case DiskProblem::TrackInHeader:
            return "a track table entry points into the disk header";
    }
    return "unknown problem";
}

namespace {

// A text built in a fixed buffer, piece by piece and cut to fit: no
// variadic call, so that the reader's stack stays fixed and small.
class Words {
public:
    // The capacity must be at least 1, since the terminator is written unconditionally. The buffer
    // is borrowed and must outlive this object.
    Words(char* buffer, std::size_t capacity) noexcept : text(buffer), size(capacity) {
        text[0] = '\0';
    }

    Words& operator<<(const char* piece) noexcept {
        // One byte stays reserved for the terminator: with a capacity of 8, "selected" is stored
        // as "selecte". Once full, later pieces add nothing.
        while (*piece != '\0' && used + 1 < size) {
            text[used++] = *piece++;
        }
        text[used] = '\0';
        return *this;
    }

    Words& operator<<(int value) noexcept {
        // Room for a 32-bit int at its longest: "-2147483648" is 11 characters, plus the
        // terminator.
        char digits[12];
        int at = static_cast<int>(sizeof digits) - 1;
        digits[at] = '\0';
        // Counted down as a negative value, so that INT_MIN has no positive
        // value to overflow.
        int rest = value > 0 ? -value : value;
        // Digits are written from the last to the first. For -47, rest % 10 is -7, so '0' + 7
        // gives '7', then rest is -4 and gives '4'. The test at the end lets 0 print as "0".
        do {
            digits[--at] = static_cast<char>('0' - rest % 10);
            rest /= 10;
        } while (rest != 0);
        // The sign comes from value, because rest has reached 0 by now.
        if (value < 0) {
            digits[--at] = '-';
        }
        return *this << (digits + at);
    }

private:
    char* text;
    std::size_t size;
    std::size_t used = 0;
};

// Only 1 is singular, so a count of 0 reads "0 bytes".
const char* Plural(int count) {
    return count == 1 ? "" : "s";
}

// The stop's words, with the system's error where a read failed.
void AddStop(Words& words, ReadStop stop, int readError) {
    words << DescribeReadStop(stop);
    if (stop == ReadStop::ReadError && readError != 0) {
        // The text is copied at once, since a later strerror call may overwrite it.
        words << ": " << std::strerror(readError);
    }
}

void AddSector(Words& words, const SectorPosition& at) {
    words << "sector C=" << at.c << " H=" << at.h << " R=" << at.r << " N=" << at.n << " of track "
          << at.track;
}

}  // namespace

// Each call rebuilds the text from empty in the same buffer, so a pointer returned earlier then
// shows the new text.
const char* detail::ReaderCore::DescribeLastCall() const noexcept {
    Words words(description, sizeof description);
    const int error = file.Error();
    const bool complete = readStop == ReadStop::Complete;
    switch (lastCall) {
        case Call::NoCall:
            words << "no call yet";
            break;
        case Call::Open:
        case Call::OpenMemory:
            words << (lastResult == 0 ? "cannot open " : "opened ")
                  << (lastCall == Call::Open ? lastPath : "the memory block");
            if (lastResult == 0) {
                // An open can fail with no system error recorded; EINVAL then supplies a reason,
                // where error 0 would name no failure.
                words << ": " << std::strerror(error != 0 ? error : EINVAL);
                break;
            }
            words << ": " << diskCount << " disk" << Plural(diskCount);
            // The open succeeded, yet an error was kept. Disks count from 0, so after 2 good disks
            // the header that failed is that of disk 2.
            if (error != 0) {
                words << "; reading the header of disk " << diskCount
                      << " failed: " << std::strerror(error);
            }
            break;
        case Call::Close:
            if (lastResult == 0) {
                words << "closing failed: " << std::strerror(error);
            } else {
                words << "closed";
            }
            break;
        case Call::SelectDisk:
            if (lastResult != 0) {
                words << "selected disk " << lastArgument << " of " << diskCount;
            } else {
                words << "cannot select disk " << lastArgument << ": ";
                AddStop(words, readStop, error);
            }
            break;
        case Call::ReadSector:
            AddSector(words, stopPosition);
            words << ": " << lastResult << " byte" << Plural(lastResult) << " read";
            // Judged by the stop, not the byte count, since a read cut short can still have
            // delivered bytes.
            if (!complete) {
                words << "; ";
                AddStop(words, readStop, error);
            }
            break;
        case Call::ReadSectors:
            // Here lastArgument is the number of bytes asked for; in the record and track cases
            // below it is an index.
            words << "run: " << lastResult << " of " << lastArgument << " bytes read";
            if (!complete) {
                words << "; stopped at ";
                AddSector(words, stopPosition);
                words << ": ";
                AddStop(words, readStop, error);
            }
            break;
        case Call::ReadRecord:
            words << "record " << lastArgument << " of track " << stopPosition.track << ": "
                  << lastResult << " byte" << Plural(lastResult) << " read";
            if (!complete) {
                words << "; ";
                AddStop(words, readStop, error);
            }
            break;
        case Call::ListIds:
        case Call::ListRecords:
        case Call::CountRecords:
            words << "track " << lastArgument << ": " << lastResult << " record"
                  << Plural(lastResult)
                  << (lastCall == Call::CountRecords ? " counted" : " listed");
            if (!complete) {
                words << "; ";
                AddStop(words, readStop, error);
            }
            break;
    }
    return description;
}

const char* LibraryVersion() noexcept {
    // The macro is expanded when the library is built, so a caller gets the built library's
    // version even if it compiled against a different header.
    return QUENDARIX_VERSION_STRING;
}

int LibraryVersionNumber() noexcept {
    return QUENDARIX_VERSION_NUMBER;
}

}  // namespace quendarix
