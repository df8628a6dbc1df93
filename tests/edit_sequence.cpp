/*
 * Plays a byte string as a list of edits on a disk image, makes the same changes to a simple
 * in-memory model, and checks that the two agree. RunEditSequence gets a starting image from
 * BaseImage, loads it with the write library, and has ModelOf read the saved bytes through
 * D88Reader to make the first model. Each step then changes both sides; at the end the image is
 * saved, loaded, read by ModelOf again and handed to Compare. One Script cursor feeds the base
 * image and the edits, so the order of reads decides what the later bytes mean.
 */
#include "edit_sequence.h"

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write.h>

#include <cstring>
#include <memory>
#include <vector>

#include "d88_image_builder.h"
#include "sample_image.h"

namespace d88test {
namespace {

namespace w = quendarix::d88write;

// The parts of a record that Compare looks at. ModelOf and the insert and format edits fill it by
// position, so a change in field order must be made there too.
struct ModelRecord {
    std::uint8_t id[4];
    std::uint8_t density;
    std::uint8_t mark;
    std::uint8_t status;
    Bytes data;
};

// Both vectors are indexed by track number and ModelOf gives both MaxTracks entries. Presence is
// kept apart from the record lists so that the reader's answer about it is compared as well.
struct ModelDisk {
    std::uint8_t writeProtect;
    std::uint8_t media;
    std::vector<std::vector<ModelRecord>> tracks;
    std::vector<bool> present;
};

// Reads edit arguments from the script; zeros once it ends.
class Script {
public:
    // Keeps only the pointer, so the caller's bytes must outlive the script.
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    // Past the end the cursor stays put and 0 comes back, so an edit cut short by the end of the
    // script still gets all its arguments.
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Only the raw case takes further bytes from the script; the built images leave the cursor alone.
// A pick of 11, for example, gives 11 % 6 = 5 and so a raw image.
Bytes BaseImage(std::uint8_t pick, Script& script) {
    switch (pick % 6) {
        case 0:
            return SampleImage();
        case 1:
            return BuildImage({StandardDisk(0, 6), StandardDisk(1, 3)});
        case 2: {
            Disk disk = StandardDisk(0, 5);
            // Puts the track records out of index order, so an edit that moves data must follow
            // file offsets rather than track numbers.
            disk.storageOrder = {3, 1, 4, 0, 2};
            return BuildDisk(disk);
        }
        case 3:
            return BuildDiskWithShortTable(StandardDisk(0, 4));
        case 4: {
            Disk disk = StandardDisk(0, 4);
            // The record with R = 3 grows from 256 to 300 bytes while its size code stays 1, so
            // the stored data size and the size code disagree.
            disk.tracks[1].sectors[2].data.resize(300, 0x11);
            // The headers of track 2 claim 5 sectors although 16 records follow one another there.
            for (auto& sector : disk.tracks[2].sectors) {
                sector.sectorCount = 5;
            }
            Bytes bytes = BuildDisk(disk);
            // Three bytes that lie behind the last disk and belong to none; an unchanged save has
            // to keep them.
            bytes.insert(bytes.end(), {9, 8, 7});
            return bytes;
        }
        default: {
            const std::size_t length = script.Byte() | (script.Byte() << 8);
            Bytes raw;
            // Ends at the length or at the end of the script, whichever comes first: a length of
            // 1000 with 40 bytes left gives a 40-byte image and leaves nothing for edits.
            for (std::size_t i = 0; i < length && script.More(); ++i) {
                raw.push_back(script.Byte());
            }
            return raw;
        }
    }
}

// The model of an image, as the reader sees it.
std::vector<ModelDisk> ModelOf(const Bytes& bytes, std::string* trouble) {
    // On failure the text goes into trouble and the list holds only the disks read so far, so
    // callers look at trouble before they use the result.
    std::vector<ModelDisk> disks;
    auto reader = std::make_unique<quendarix::D88Reader>();
    if (!reader->OpenMemory(bytes.data(), bytes.size())) {
        *trouble = "the reader does not open the image";
        return disks;
    }
    for (int index = 0; index < reader->GetDiskCount(); ++index) {
        if (!reader->SelectDisk(index)) {
            *trouble = "a disk does not select";
            return disks;
        }
        ModelDisk disk;
        disk.writeProtect = static_cast<std::uint8_t>(reader->GetWriteProtect());
        disk.media = static_cast<std::uint8_t>(reader->GetMediaType());
        disk.tracks.resize(quendarix::MaxTracks);
        disk.present.resize(quendarix::MaxTracks);
        // Walks the whole table, not just the tracks that edits can reach, so a change that spills
        // over to another track shows up in Compare.
        for (int track = 0; track < quendarix::MaxTracks; ++track) {
            disk.present[static_cast<std::size_t>(track)] = reader->IsTrackPresent(track);
            const int count = reader->CountSectorRecords(track);
            std::vector<quendarix::SectorRecord> records(static_cast<std::size_t>(count));
            (void)reader->ReadSectorRecords(track, records.data(), count);
            for (int i = 0; i < count; ++i) {
                const auto& each = records[static_cast<std::size_t>(i)];
                // The data buffer is sized by the stored data size, not by the size code, as the
                // two may differ.
                ModelRecord record{{each.c, each.h, each.r, each.n},
                                   each.density,
                                   each.deletedMark,
                                   static_cast<std::uint8_t>(each.status),
                                   Bytes(static_cast<std::size_t>(each.dataSize))};
                const int got = reader->ReadRecord(track, i, record.data.data(),
                                                   static_cast<int>(record.data.size()));
                // Cuts the buffer to what was really read; a result of zero or less leaves the
                // record with no data.
                record.data.resize(static_cast<std::size_t>(got > 0 ? got : 0));
                disk.tracks[static_cast<std::size_t>(track)].push_back(record);
            }
        }
        disks.push_back(disk);
    }
    return disks;
}

// Returns the first difference in disk, track and record order. Each size is compared before the
// loop that indexes by it, so a missing disk or record is reported and never read past the end.
std::string Compare(const std::vector<ModelDisk>& expected, const std::vector<ModelDisk>& got) {
    if (expected.size() != got.size()) {
        return "disk counts differ";
    }
    for (std::size_t d = 0; d < expected.size(); ++d) {
        const ModelDisk& a = expected[d];
        const ModelDisk& b = got[d];
        if (a.writeProtect != b.writeProtect || a.media != b.media) {
            return "disk " + std::to_string(d) + ": header fields differ";
        }
        // Needs both models to have the same number of tracks, which holds because ModelOf makes
        // them all with MaxTracks.
        for (std::size_t t = 0; t < a.tracks.size(); ++t) {
            const std::string where = "disk " + std::to_string(d) + " track " + std::to_string(t);
            if (a.present[t] != b.present[t]) {
                return where + ": presence differs";
            }
            if (a.tracks[t].size() != b.tracks[t].size()) {
                return where + ": record counts differ";
            }
            for (std::size_t r = 0; r < a.tracks[t].size(); ++r) {
                const ModelRecord& x = a.tracks[t][r];
                const ModelRecord& y = b.tracks[t][r];
                if (std::memcmp(x.id, y.id, 4) != 0 || x.density != y.density || x.mark != y.mark ||
                    x.status != y.status || x.data != y.data) {
                    return where + " record " + std::to_string(r) + " differs";
                }
            }
        }
    }
    return "";
}

}  // namespace

// After the base image one byte gives the load options. Each step then takes an operation, a disk,
// a track, a record number if the track has records, and the arguments of that operation.
std::string RunEditSequence(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    const Bytes input = BaseImage(script.Byte(), script);
    w::Image image;
    w::LoadReport report;
    w::LoadOptions options;
    options.force = (script.Byte() & 1) != 0;
    if (w::LoadBytes(input.data(), input.size(), options, image, report) != w::Status::Ok) {
        // An image the loader refuses has nothing to edit, so it counts as agreement rather than
        // as a difference.
        return "";
    }
    // The model starts as the image saved unchanged reads.
    Bytes first;
    if (w::Save(image, first) != w::Status::Ok) {
        return "an image as loaded does not save";
    }
    // A forced load may take in an image that is saved in another form, so only a load without
    // force must give back the input byte for byte.
    if (!options.force && first != input) {
        return "an unchanged image does not save as it was";
    }
    std::string trouble;
    std::vector<ModelDisk> model = ModelOf(first, &trouble);
    if (!trouble.empty()) {
        return trouble;
    }
    // The edits use one disk number for both sides, which works only while the lists match one to
    // one.
    if (model.size() != image.disks.size()) {
        return "the model and the image hold different disks";
    }
    // The check for an empty model also protects the remainder by model.size() below from dividing
    // by zero.
    for (int step = 0; step < 24 && script.More() && !model.empty(); ++step) {
        const std::uint8_t op = script.Byte() % 7;
        const int disk = script.Byte() % static_cast<int>(model.size());
        // Keeps edits on tracks 0 to 7 so that they often meet on the same one. Some bases have
        // fewer tracks, so the chosen track may be absent.
        const int track = script.Byte() % 8;
        ModelDisk& mdisk = model[static_cast<std::size_t>(disk)];
        auto& records = mdisk.tracks[static_cast<std::size_t>(track)];
        const int record = records.empty() ? 0 : script.Byte() % static_cast<int>(records.size());
        switch (op) {
            case 0: {
                if (records.empty()) {
                    break;
                }
                const bool resize = (script.Byte() & 1) != 0;
                auto& target = records[static_cast<std::size_t>(record)];
                // A resize gives 0 to 765 bytes in steps of three, so a byte of 100 gives 300;
                // otherwise the length must stay what the record holds.
                const std::size_t length = resize ? script.Byte() * 3u : target.data.size();
                Bytes bytes(length, script.Byte());
                const w::Status status = w::SetRecordData(image, disk, track, record, bytes.data(),
                                                          bytes.size(), resize);
                if (status != w::Status::Ok) {
                    return "SetRecordData failed";
                }
                // The model changes only after the library has reported success.
                target.data = bytes;
                break;
            }
            case 1: {
                w::Record header;
                header.c = script.Byte();
                header.h = script.Byte();
                header.r = script.Byte();
                header.n = script.Byte() % 4;
                header.status = script.Byte();
                Bytes bytes(script.Byte(), script.Byte());
                // The remainder is by size + 1 because a record may also go after the last one:
                // with 16 records the position runs from 0 to 16.
                const int position = records.empty() ? 0 : script.Byte() % (records.size() + 1);
                if (w::InsertRecord(image, disk, track, position, header, bytes.data(),
                                    bytes.size()) != w::Status::Ok) {
                    return "InsertRecord failed";
                }
                records.insert(records.begin() + position,
                               ModelRecord{{header.c, header.h, header.r, header.n},
                                           header.density,
                                           header.deletedMark,
                                           header.status,
                                           bytes});
                // An insert into an absent track brings that track into being.
                mdisk.present[static_cast<std::size_t>(track)] = true;
                break;
            }
            case 2:
                if (records.empty()) {
                    break;
                }
                if (w::RemoveRecord(image, disk, track, record) != w::Status::Ok) {
                    return "RemoveRecord failed";
                }
                records.erase(records.begin() + record);
                // A track that loses its last record is expected to read as absent, not as present
                // and empty.
                if (records.empty()) {
                    mdisk.present[static_cast<std::size_t>(track)] = false;
                }
                break;
            case 3:
                // The track may already be absent; removing it must still report Ok.
                if (w::RemoveTrack(image, disk, track) != w::Status::Ok) {
                    return "RemoveTrack failed";
                }
                records.clear();
                mdisk.present[static_cast<std::size_t>(track)] = false;
                break;
            case 4: {
                w::TrackGeometry geometry;
                geometry.c = script.Byte();
                geometry.h = script.Byte() % 2;
                geometry.sectors = 1 + script.Byte() % 20;
                geometry.n = script.Byte() % 4;
                geometry.fill = script.Byte();
                if (w::FormatTrack(image, disk, track, geometry) != w::Status::Ok) {
                    return "FormatTrack failed";
                }
                records.clear();
                // Spells out what a format must produce: R counts up from 1 and each record holds
                // 128 << n fill bytes, so n = 3 gives 1024.
                for (int r = 0; r < geometry.sectors; ++r) {
                    records.push_back(ModelRecord{
                        {static_cast<std::uint8_t>(geometry.c),
                         static_cast<std::uint8_t>(geometry.h), static_cast<std::uint8_t>(1 + r),
                         static_cast<std::uint8_t>(geometry.n)},
                        geometry.density,
                        0,
                        0,
                        Bytes(128u << geometry.n, geometry.fill)});
                }
                mdisk.present[static_cast<std::size_t>(track)] = true;
                break;
            }
            case 5:
                mdisk.writeProtect = script.Byte();
                mdisk.media = script.Byte();
                // These two fields are set straight in the image structure, with no library call
                // between, and must survive the save for any byte value.
                image.disks[static_cast<std::size_t>(disk)].writeProtect = mdisk.writeProtect;
                image.disks[static_cast<std::size_t>(disk)].media = mdisk.media;
                break;
            default:
                if (model.size() < 4) {
                    // Source and destination are the same image, so the copy has to work while the
                    // disk list it reads from grows.
                    if (w::AppendDiskOf(image, image, disk) != w::Status::Ok) {
                        return "AppendDiskOf failed";
                    }
                    // The new element may move the vector's storage, so mdisk and records must not
                    // be used after this; the next step fetches them anew.
                    model.push_back(mdisk);
                }
                break;
        }
    }
    Bytes saved;
    if (w::Save(image, saved) != w::Status::Ok) {
        return "the edited image does not save";
    }
    w::Image again;
    // Loads without force even if the first load was forced: what the library saves has to be
    // acceptable by itself.
    if (w::LoadBytes(saved.data(), saved.size(), w::LoadOptions{}, again, report) !=
        w::Status::Ok) {
        char text[160];
        return std::string("the saved image does not load: ") +
               w::DescribeFinding(report.refusal, text, sizeof text);
    }
    const std::vector<ModelDisk> read = ModelOf(saved, &trouble);
    if (!trouble.empty()) {
        return trouble;
    }
    return Compare(model, read);
}

}  // namespace d88test
