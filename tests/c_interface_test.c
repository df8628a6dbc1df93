/* The C interface from C99: every function, on an image built here, read
 * from a file (the path given) and from memory, and with a null handle.
 *   quendarix_c_interface_test IMAGE-PATH-TO-WRITE */
#include <quendarix/d88_reader_c.h>
#include <quendarix/version.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds a small D88 disk image in memory and runs the C interface against it, counting checks
   that pass and fail. The image is written to the path given, opened from there and then from
   memory, and the same checks run on both. CheckOpenedImage needs a freshly opened reader and
   leaves it closed, so main opens again before its next use. Expected numbers follow from the
   constants here: records start at 688, 960 and 1232, track 1 at 1504, and the image ends at 1520.
   The exit status comes from the shared failure count. */
enum { HeaderSize = 688, RecordData = 256, Records = 3 };

/* Shared by the CHECK uses in the functions below; main turns the two counts into its last line
   and its exit status. */
static int failures = 0;
static int checks = 0;

/* Evaluates the condition once, so calls with effects can stand inside it. A failure is counted
   and printed, and the run goes on, so later checks may fail as a consequence of an earlier one.
   The do/while form makes a use followed by a semicolon one statement. */
#define CHECK(condition)                                                            \
    do {                                                                            \
        ++checks;                                                                   \
        if (!(condition)) {                                                         \
            ++failures;                                                             \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                           \
    } while (0)

/* Disk "C TEST", media 0x20: track 0 holds R=1, 2, 3 (N=1, 256 bytes;
 * R=2 with a data CRC error); track 1's only header has a sector count of
 * 0; track 2 is absent. Data byte i of R=r is (r * 31 + i) & 0xFF. */
static unsigned char image[HeaderSize + Records * (16 + RecordData) + 16];

/* Stores the low 32 bits with the lowest byte first, whatever the byte order of the host: 688
   (0x2B0) becomes B0 02 00 00. */
static void Put32(unsigned char* at, unsigned long value) {
    int i;
    for (i = 0; i < 4; ++i) {
        at[i] = (unsigned char)((value >> (8 * i)) & 0xFF);
    }
}

/* Fills the image front to back, with `at` as the offset of the next free byte, and returns the
   size it reached. Fields not set below stay 0 from the memset, among them the write protect byte
   and the table entry of track 2, which makes that track absent. */
static size_t BuildImage(void) {
    size_t at = HeaderSize;
    int r;
    int i;
    memset(image, 0, sizeof image);
    memcpy(image, "C TEST", 6);
    image[0x1B] = 0x20;
    /* The track table starts at 0x20 with four bytes a track, so track 0's offset goes here and
       track 1's at 0x24. */
    Put32(image + 0x20, HeaderSize);
    for (r = 1; r <= Records; ++r) {
        unsigned char* header = image + at;
        header[0] = 0;
        header[1] = 0;
        header[2] = (unsigned char)r;
        header[3] = 1;
        /* The sector count is repeated in the header of each record of the track. */
        header[4] = Records;
        header[8] = r == 2 ? 0xB0 : 0x00;
        /* The data size takes two bytes, low byte first: 256 is stored as 00 01. */
        header[14] = RecordData & 0xFF;
        header[15] = RecordData >> 8;
        for (i = 0; i < RecordData; ++i) {
            header[16 + i] = (unsigned char)((r * 31 + i) & 0xFF);
        }
        at += 16 + RecordData;
    }
    /* After the three records `at` is 688 + 3 * 272 = 1504, where track 1's single header begins. */
    Put32(image + 0x24, (unsigned long)at);
    image[at + 2] = 1; /* track 1: R=1 with a sector count of 0 */
    image[at + 3] = 1;
    at += 16;
    /* The disk size can be written only now that track 1's header is counted: 1504 + 16 = 1520. */
    Put32(image + 0x1C, (unsigned long)at);
    return at;
}

/* Compares the first `count` bytes with the pattern BuildImage wrote. The pattern starts at a
   different value for each R (31, 62, 93), so data of the wrong sector does not pass. */
static int HoldsRecord(const unsigned char* bytes, int r, int count) {
    int i;
    for (i = 0; i < count; ++i) {
        if (bytes[i] != (unsigned char)((r * 31 + i) & 0xFF)) {
            return 0;
        }
    }
    return 1;
}

/* Counts the records a visit is shown, and ends it after `stop` of them. */
struct Visit {
    /* Starts at 0 for a visit; the caller resets it before using the same struct again. */
    int seen;
    int stop;
    /* R of the record shown last, which tells where the visit ended. */
    int lastR;
};

/* Adds up the sizes handed over, through a context that points to a size_t. A null pointer would
   end the visit early and so fail the check on its result. */
static int SumContent(void* context, const uint8_t* bytes, size_t size) {
    *(size_t*)context += size;
    return bytes != NULL;
}

/* Nonzero asks for the next record. With stop = 2 the first call returns 1 and the second 0, so
   the record that reaches the limit is still counted. */
static int CountVisit(void* context, const quendarix_record* record) {
    struct Visit* visit = (struct Visit*)context;
    visit->lastR = record->r;
    return ++visit->seen < visit->stop;
}

/* Every call that reads sets the stop and the message; a null buffer with a
 * size is refused, never read into; a char buffer takes bytes unconverted. */
static void CheckListingsAndStops(quendarix_reader* reader) {
    char text[300];
    quendarix_record records[4];
    struct Visit visit = {0, 2, 0};
    /* These start at -1, which none of the expected positions contains, so a value the call failed
       to write shows up. */
    int track = -1;
    int c = -1;
    int h = -1;
    int r = -1;
    int n = -1;
    int status = -1;

    /* Each refusal is followed by a look at the stop, since 0 bytes alone would not tell a bad
       argument from a sector that is not there. */
    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 1, 1, NULL, 256) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);
    CHECK(quendarix_reader_read_sectors(reader, 0, 0, 0, 1, 1, NULL, 512) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);
    CHECK(quendarix_reader_read_record(reader, 0, 0, NULL, 10) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);
    CHECK(quendarix_reader_read_sector_ids(reader, 0, NULL, 8) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);

    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 1, 1, text, 256) == 256);
    CHECK(HoldsRecord((const unsigned char*)text, 1, 256));
    CHECK(strcmp(quendarix_reader_message(reader),
                 "sector C=0 H=0 R=1 N=1 of track 0: 256 bytes read") == 0);

    /* A count of 0 is ambiguous too: the stop tells an absent track from one that was read and has
       no usable records. */
    CHECK(quendarix_reader_count_records(reader, 2) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_TRACK_ABSENT);
    CHECK(strcmp(quendarix_reader_message(reader),
                 "track 2: 0 records counted; the track is absent") == 0);
    CHECK(quendarix_reader_count_records(reader, 0) == Records);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_COMPLETE);
    CHECK(quendarix_reader_read_sector_ids(reader, 2, text, 8) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_TRACK_ABSENT);
    CHECK(quendarix_reader_read_records(reader, 0, records, 4) == Records);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_COMPLETE);

    /* The start is an index from 0, not an R: index 1 leaves R=2 and R=3. An index equal to the
       count gives an empty listing, while a negative one is a bad argument. */
    CHECK(quendarix_reader_read_records_from(reader, 0, 1, records, 4) == 2);
    CHECK(records[0].r == 2 && records[1].r == 3);
    CHECK(quendarix_reader_read_records_from(reader, 0, Records, records, 4) == 0);
    CHECK(quendarix_reader_read_records_from(reader, 0, -1, records, 4) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);

    /* The visitor ends this visit at its second record, and the result counts that record as well. */
    CHECK(quendarix_reader_visit_records(reader, 0, 0, CountVisit, &visit) == 2);
    CHECK(visit.seen == 2 && visit.lastR == 2);
    visit.seen = 0;
    visit.stop = 100;
    /* The limit of 100 is never reached here, so the visit ends with the track: from index 1 it
       shows R=2 and R=3. */
    CHECK(quendarix_reader_visit_records(reader, 0, 1, CountVisit, &visit) == 2);
    CHECK(visit.seen == 2 && visit.lastR == 3);
    CHECK(quendarix_reader_visit_records(reader, 0, 0, NULL, NULL) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);

    /* The run goes through R=1 to 3 before it moves to the next track. */
    quendarix_reader_set_sector_range(reader, 1, 3);
    /* 300 bytes are all 256 of R=1 and the first 44 of R=2. Reading only part of R=2 is enough for
       its CRC status to be reported as flagged. */
    CHECK(quendarix_reader_read_sectors(reader, 0, 0, 0, 1, 1, text, 300) == 300);
    CHECK(quendarix_reader_first_flagged(reader, &track, &c, &h, &r, &n, &status) == 1);
    CHECK(track == 0 && c == 0 && h == 0 && r == 2 && n == 1 &&
          status == QUENDARIX_STATUS_DATA_CRC_ERROR);
    /* The flagged list belongs to the latest read: this one touches only R=1, so the R=2 of the
       read before is gone. */
    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 1, 1, text, 10) == 10);
    CHECK(quendarix_reader_first_flagged(reader, &track, NULL, NULL, NULL, NULL, NULL) == 0);

    track = 0;
    c = 0;
    h = 0;
    r = 3;
    n = 1;
    /* R=3 is the end of the range, so the run goes on at R=1 of the next track. Track 1 is C=0
       H=1, and track 2 below is C=1 H=0. */
    quendarix_reader_next_in_run(reader, &track, &c, &h, &r, &n);
    CHECK(track == 1 && c == 0 && h == 1 && r == 1 && n == 1);
    quendarix_reader_next_in_run(reader, &track, &c, &h, &r, &n);
    CHECK(track == 1 && h == 1 && r == 2);
    r = 3;
    quendarix_reader_next_in_run(reader, &track, &c, &h, &r, &n);
    CHECK(track == 2 && c == 1 && h == 0 && r == 1 && n == 1);
    /* Any NULL among the five: none changes. */
    quendarix_reader_next_in_run(reader, &track, NULL, &h, &r, &n);
    quendarix_reader_next_in_run(reader, &track, &c, NULL, &r, &n);
    quendarix_reader_next_in_run(reader, &track, &c, &h, NULL, &n);
    quendarix_reader_next_in_run(reader, &track, &c, &h, &r, NULL);
    CHECK(track == 2 && c == 1 && h == 0 && r == 1 && n == 1);

    /* A listing of one record, and of none (which is no bad argument). */
    CHECK(quendarix_reader_read_records(reader, 0, records, 1) == 1);
    CHECK(records[0].r == 1);
    CHECK(quendarix_reader_read_records(reader, 0, records, 0) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_COMPLETE);
}

/* Declared ahead because CheckOpenedImage calls it and its definition comes later. */
static void CheckReadResult(quendarix_reader* reader);

/* Takes a reader that has the test image open with no disk selected yet, and closes it at the end.
   The order matters: the first checks look at the state before a selection, and the reads need
   disk 0 selected. */
static void CheckOpenedImage(quendarix_reader* reader) {
    unsigned char buffer[1024];
    unsigned char ids[4 * 8];
    quendarix_record records[8];
    int track = 0;
    int c = 0;
    int h = 0;
    int r = 0;
    int n = 0;

    CHECK(quendarix_reader_is_open(reader) == 1);
    CHECK(quendarix_reader_disk_count(reader) == 1);
    /* Opening selects no disk, even when the image holds just one. */
    CHECK(quendarix_reader_disk_index(reader) == -1);
    CHECK(quendarix_reader_select_disk(reader, 1) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_NO_SUCH_DISK);
    CHECK(quendarix_reader_select_disk(reader, 0) == 1);
    CHECK(quendarix_reader_disk_index(reader) == 0);
    CHECK(strcmp(quendarix_reader_disk_name(reader), "C TEST") == 0);
    CHECK(quendarix_reader_media_type(reader) == 0x20);
    CHECK(quendarix_reader_disk_size(reader) == (int)sizeof image);
    CHECK(quendarix_reader_disk_size_field(reader) == (uint32_t)sizeof image);
    CHECK(quendarix_reader_write_protect(reader) == 0);
    CHECK(quendarix_reader_disk_offset(reader) == 0);
    CHECK(quendarix_reader_track_offset(reader, 0) == HeaderSize);
    /* Track 1 counts as present because its table entry is set, although its header offers no
       usable record. */
    CHECK(quendarix_reader_track_present(reader, 1) == 1);
    CHECK(quendarix_reader_track_present(reader, 2) == 0);
    CHECK(quendarix_reader_check_disk(reader, &track) == QUENDARIX_DISK_PLAUSIBLE);
    /* The track was 0 before the call, so -1 shows that it was written: a plausible disk has no
       track to blame. */
    CHECK(track == -1);
    /* The media byte; track 0's index, count and 3 records of 256 bytes;
     * track 1's index and count, 0: it is unusable. */
    {
        size_t content = 0;
        CHECK(quendarix_reader_visit_content(reader, SumContent, &content) == 1);
        /* The sum is 1 + 4 + 795 + 4 = 804 bytes. */
        CHECK(content == 1 + 4 + 3 * (9 + 256) + 4);
        CHECK(quendarix_reader_visit_content(reader, NULL, NULL) == 0);
        CHECK(quendarix_reader_visit_content(NULL, SumContent, &content) == 0);
    }
    /* The image is one disk: the extent the file holds is its size. */
    quendarix_reader_set_ignore_size_field(reader, 1);
    /* The disk is selected again after each change of the setting, so that its size is worked out
       under the new one. */
    CHECK(quendarix_reader_select_disk(reader, 0) == 1);
    CHECK(quendarix_reader_disk_size(reader) == (int)sizeof image);
    quendarix_reader_set_ignore_size_field(reader, 0);
    CHECK(quendarix_reader_select_disk(reader, 0) == 1);

    /* The filler shows writes past the sector: 512 bytes are offered, 256 are read, and byte 256
       must still be 0xCC. */
    memset(buffer, 0xCC, sizeof buffer);
    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 3, 1, buffer, 512) == 256);
    CHECK(HoldsRecord(buffer, 3, 256) && buffer[256] == 0xCC);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_COMPLETE);
    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 9, 1, buffer, 256) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_NOT_FOUND);

    quendarix_reader_set_sector_range(reader, 1, 3);
    /* The buffer has room for four sectors, but track 0 gives three, 768 bytes. The run then looks
       for R=1 on track 1, whose sector count of 0 leaves nothing to find, and stops there. */
    CHECK(quendarix_reader_read_sectors(reader, 0, 0, 0, 1, 1, buffer, 1024) == 768);
    CHECK(HoldsRecord(buffer + 512, 3, 256));
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_NOT_FOUND);
    CHECK(quendarix_reader_flagged_count(reader) == 1);
    quendarix_reader_stop_position(reader, &track, &c, &h, &r, &n);
    CHECK(track == 1 && c == 0 && h == 1 && r == 1 && n == 1);
    /* Null outputs are skipped, and the one that is given is still filled. */
    quendarix_reader_stop_position(reader, NULL, NULL, NULL, &r, NULL);
    CHECK(r == 1);
    /* The run stopped between sectors, so no part of one was read, and with no sector found there
       is no stored size to give. */
    CHECK(quendarix_reader_partial_bytes(reader) == 0);
    CHECK(quendarix_reader_stopped_sector_size(reader) == -1);
    CHECK(quendarix_reader_read_error(reader) == 0);

    /* Records are numbered from 0, so index 1 is R=2, whose CRC error makes it flagged even in a
       read of 100 bytes. Index 3 is past the last. */
    CHECK(quendarix_reader_read_record(reader, 0, 1, buffer, 100) == 100);
    CHECK(HoldsRecord(buffer, 2, 100));
    CHECK(quendarix_reader_flagged_count(reader) == 1);
    CHECK(quendarix_reader_read_record(reader, 0, 3, buffer, 100) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_NOT_FOUND);

    /* An ID is four bytes, C H R N, and only whole ones are written: 10 bytes hold two, so 8 are
       used, with R at offsets 2 and 6. */
    CHECK(quendarix_reader_read_sector_ids(reader, 0, ids, 10) == 8);
    CHECK(ids[2] == 1 && ids[6] == 2);
    CHECK(quendarix_reader_count_records(reader, 0) == Records);
    CHECK(quendarix_reader_count_records(reader, 1) == 0);
    CHECK(quendarix_reader_read_records(reader, 0, records, 2) == 2);
    CHECK(quendarix_reader_read_records(reader, 0, records, 8) == Records);
    CHECK(records[1].r == 2 && records[1].status == 0xB0 && records[1].flagged == 1);
    CHECK(records[0].flagged == 0 && records[0].data_size == 256 && records[0].sector_count == 3);
    /* The offset is that of the record's 16-byte header, not of its data: 688 + 2 * 272 = 1232. */
    CHECK(records[2].header_offset == HeaderSize + 2 * (16 + RecordData));
    CHECK(quendarix_reader_read_records(reader, 0, NULL, 8) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_BAD_ARGUMENT);
    CHECK(quendarix_reader_stored_size(reader, &records[2]) == RecordData);
    CHECK(quendarix_reader_stored_size(reader, NULL) == -1);
    /* Both helpers need the disk still selected, so they run before the close below. */
    CheckListingsAndStops(reader);
    CheckReadResult(reader);

    CHECK(quendarix_reader_close(reader) == 1);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_NO_DISK);
    CHECK(strcmp(quendarix_reader_message(reader), "closed") == 0);
    CHECK(quendarix_reader_is_open(reader) == 0);
    CHECK(quendarix_reader_disk_count(reader) == 0);
    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 1, 1, buffer, 256) == 0);
    CHECK(quendarix_reader_read_stop(reader) == QUENDARIX_STOP_NO_DISK);
}

/* The result in one call, as the getters give it, and cut to the size the
 * caller gives: fields past it are not touched. */
static void CheckReadResult(quendarix_reader* reader) {
    quendarix_read_result result;
    unsigned char buffer[256];
    int track = 0;
    int r = 0;
    /* R=99 is on no track of the image, so the stop is a known one for the comparisons with the
       getters. */
    CHECK(quendarix_reader_read_sector(reader, 0, 0, 0, 99, 1, buffer, sizeof buffer) == 0);
    CHECK(quendarix_reader_result(reader, &result, sizeof result) == (int)sizeof result);
    CHECK(result.stop == quendarix_reader_read_stop(reader));
    CHECK(result.stop == QUENDARIX_STOP_NOT_FOUND);
    quendarix_reader_stop_position(reader, &track, NULL, NULL, &r, NULL);
    CHECK(result.track == track && result.r == r);
    CHECK(result.stored_size == quendarix_reader_stopped_sector_size(reader));
    CHECK(result.partial_bytes == quendarix_reader_partial_bytes(reader));
    CHECK(result.flagged_count == quendarix_reader_flagged_count(reader));
    CHECK(result.read_error == quendarix_reader_read_error(reader));
    /* The filler marks what the next call leaves alone. With the size of one int only `stop` is
       written, and stored_size keeps its 0x55 bytes. */
    memset(&result, 0x55, sizeof result);
    CHECK(quendarix_reader_result(reader, &result, sizeof(int)) == (int)sizeof(int));
    CHECK(result.stop == QUENDARIX_STOP_NOT_FOUND && result.stored_size == 0x55555555);
    CHECK(quendarix_reader_result(reader, NULL, sizeof result) == 0);
    CHECK(quendarix_reader_result(NULL, &result, sizeof result) == 0);
}

/* Calls the interface without a reader. Numbers come back as 0 or -1 and texts as strings that can
   be compared, while positions are set to -1; the variables start at 7 so that this can be seen. */
static void CheckNullHandle(void) {
    unsigned char buffer[16];
    quendarix_record record;
    int track = 7;
    int r = 7;
    CHECK(quendarix_reader_open(NULL, "x") == 0);
    CHECK(quendarix_reader_open_memory(NULL, image, sizeof image) == 0);
    CHECK(quendarix_reader_close(NULL) == 0);
    CHECK(strcmp(quendarix_reader_message(NULL), "no reader") == 0);
    CHECK(quendarix_reader_read_records_from(NULL, 0, 0, &record, 1) == 0);
    CHECK(quendarix_reader_visit_records(NULL, 0, 0, CountVisit, NULL) == 0);
    CHECK(quendarix_reader_stored_size(NULL, &record) == -1);
    CHECK(quendarix_reader_first_flagged(NULL, &track, NULL, NULL, NULL, NULL, NULL) == 0);
    quendarix_reader_next_in_run(NULL, &track, &r, &r, &r, &r);
    CHECK(quendarix_reader_is_open(NULL) == 0);
    CHECK(quendarix_reader_select_disk(NULL, 0) == 0);
    quendarix_reader_set_sector_range(NULL, 1, 16);
    CHECK(quendarix_reader_disk_count(NULL) == 0);
    CHECK(quendarix_reader_disk_index(NULL) == -1);
    CHECK(strcmp(quendarix_reader_disk_name(NULL), "") == 0);
    CHECK(quendarix_reader_media_type(NULL) == -1);
    CHECK(quendarix_reader_disk_size(NULL) == 0);
    CHECK(quendarix_reader_disk_size_field(NULL) == 0);
    quendarix_reader_set_ignore_size_field(NULL, 1);
    CHECK(quendarix_reader_write_protect(NULL) == -1);
    CHECK(quendarix_reader_disk_offset(NULL) == -1);
    CHECK(quendarix_reader_track_offset(NULL, 0) == 0);
    CHECK(quendarix_reader_track_present(NULL, 0) == 0);
    CHECK(quendarix_reader_check_disk(NULL, &track) == QUENDARIX_DISK_NONE_SELECTED);
    CHECK(track == -1);
    CHECK(quendarix_reader_read_sector(NULL, 0, 0, 0, 1, 1, buffer, 16) == 0);
    CHECK(quendarix_reader_read_sectors(NULL, 0, 0, 0, 1, 1, buffer, 16) == 0);
    CHECK(quendarix_reader_read_record(NULL, 0, 0, buffer, 16) == 0);
    CHECK(quendarix_reader_read_sector_ids(NULL, 0, buffer, 16) == 0);
    CHECK(quendarix_reader_read_records(NULL, 0, &record, 1) == 0);
    CHECK(quendarix_reader_count_records(NULL, 0) == 0);
    CHECK(quendarix_reader_read_stop(NULL) == QUENDARIX_STOP_NO_DISK);
    CHECK(quendarix_reader_stopped_sector_size(NULL) == -1);
    {
        int c = 7;
        int h = 7;
        int n = 7;
        quendarix_reader_stop_position(NULL, &track, &c, &h, &r, &n);
        CHECK(track == -1 && c == -1 && h == -1 && r == -1 && n == -1);
    }
    CHECK(quendarix_reader_partial_bytes(NULL) == 0);
    CHECK(quendarix_reader_flagged_count(NULL) == 0);
    CHECK(quendarix_reader_read_error(NULL) == 0);
    quendarix_reader_free(NULL);
}

int main(int argc, char** argv) {
    const size_t size = BuildImage();
    quendarix_reader* reader = quendarix_reader_new();
    FILE* file;
    int stop;

    /* Status 2 keeps a wrong call apart from failed checks, which give 1. */
    if (argc != 2 || reader == NULL) {
        fprintf(stderr, "usage: quendarix_c_interface_test IMAGE-PATH-TO-WRITE\n");
        return 2;
    }
    CHECK(size == sizeof image);
    file = fopen(argv[1], "wb");
    /* The close is part of the check because buffered bytes may reach the file only then, and the
       reader opens it next. */
    CHECK(file != NULL && fwrite(image, 1, size, file) == size && fclose(file) == 0);

    CHECK(quendarix_reader_is_open(reader) == 0);
    CHECK(quendarix_reader_open(reader, argv[1]) == 1);
    CheckOpenedImage(reader);
    /* The size now, through the file held open: a byte appended shows. */
    CHECK(quendarix_reader_open(reader, argv[1]) == 1);
    CHECK(quendarix_reader_current_image_size(reader) == (long long)size);
    /* Appending grows the file from 1520 to 1521 bytes while the reader has it open; the rewrite
       below brings it back to 1520. */
    file = fopen(argv[1], "ab");
    CHECK(file != NULL && fputc('x', file) == 'x' && fclose(file) == 0);
    CHECK(quendarix_reader_current_image_size(reader) == (long long)size + 1);
    file = fopen(argv[1], "wb");
    CHECK(file != NULL && fwrite(image, 1, size, file) == size && fclose(file) == 0);
    CHECK(quendarix_reader_current_image_size(reader) == (long long)size);
    CHECK(quendarix_reader_close(reader) == 1);
    CHECK(quendarix_reader_current_image_size(reader) == -1);
    CHECK(quendarix_reader_current_image_size(NULL) == -1);
    CHECK(quendarix_reader_open_memory(reader, image, size) == 1);
    CHECK(quendarix_reader_current_image_size(reader) == (long long)size);
    /* Runs the same checks on the memory block, so both sources must give the same answers. */
    CheckOpenedImage(reader);
#ifdef _WIN32
    {
        wchar_t wide[1024];
        /* A failed conversion returns (size_t)-1 and a path that fills the array without its
           terminator returns 1024; the comparison catches both. */
        CHECK(mbstowcs(wide, argv[1], 1024) < 1024);
        CHECK(quendarix_reader_open_w(reader, wide) == 1);
        CheckOpenedImage(reader);
        CHECK(quendarix_reader_open_w(NULL, wide) == 0);
    }
#endif
    /* A null block with a size is refused with EINVAL, and no disk is left from the image opened
       before. */
    CHECK(quendarix_reader_open_memory(reader, NULL, 5) == 0);
    CHECK(quendarix_reader_read_error(reader) == EINVAL);
    CHECK(strcmp(quendarix_reader_message(reader),
                 "cannot open the memory block: Invalid argument") == 0);
    CHECK(quendarix_reader_open(reader, "no such file.d88") == 0);
    CHECK(quendarix_reader_read_error(reader) == ENOENT);
    {
        char expected[200];
        /* The system's text for the error differs between platforms, so the expected message is
           put together with strerror. */
        snprintf(expected, sizeof expected, "cannot open no such file.d88: %s", strerror(ENOENT));
        CHECK(strcmp(quendarix_reader_message(reader), expected) == 0);
    }
    CHECK(quendarix_reader_disk_count(reader) == 0);
    CHECK(quendarix_reader_open(reader, NULL) == 1);
    /* 100 bytes are fewer than the 688 of a disk header: the block opens, but holds no disk. */
    CHECK(quendarix_reader_open_memory(reader, image, 100) == 1);
    CHECK(quendarix_reader_disk_count(reader) == 0);
    CHECK(strcmp(quendarix_reader_message(reader), "opened the memory block: 0 disks") == 0);
    CHECK(quendarix_reader_check_disk(reader, NULL) == QUENDARIX_DISK_NONE_SELECTED);
    quendarix_reader_free(reader);
    CheckNullHandle();

    /* Goes through the codes by number, so a code added after the last one named here is covered
       only once this bound moves. */
    for (stop = QUENDARIX_STOP_COMPLETE; stop <= QUENDARIX_STOP_NO_SUCH_DISK; ++stop) {
        CHECK(strlen(quendarix_describe_stop(stop)) > 5);
        CHECK(strcmp(quendarix_describe_stop(stop), "unknown stop") != 0);
    }
    for (stop = QUENDARIX_DISK_PLAUSIBLE; stop <= QUENDARIX_DISK_TRACK_IN_HEADER; ++stop) {
        CHECK(strcmp(quendarix_describe_disk_problem(stop), "unknown problem") != 0);
    }
    CHECK(strcmp(quendarix_describe_stop(QUENDARIX_STOP_COMPLETE), "read in full") == 0);
    CHECK(strcmp(quendarix_describe_stop(QUENDARIX_STOP_TRACK_ABSENT), "the track is absent") == 0);
    CHECK(strcmp(quendarix_describe_stop(99), "unknown stop") == 0);
    /* Cut to a byte, 256 and 257 would become 0 and 1 and could pass for known codes; the whole
       int has to be looked at. */
    CHECK(strcmp(quendarix_describe_stop(256), "unknown stop") == 0);
    CHECK(strcmp(quendarix_describe_stop(257), "unknown stop") == 0);
    CHECK(strcmp(quendarix_describe_stop(-1), "unknown stop") == 0);
    CHECK(strcmp(quendarix_describe_disk_problem(256), "unknown problem") == 0);
    CHECK(strcmp(quendarix_describe_disk_problem(7), "unknown problem") == 0);
    CHECK(strcmp(quendarix_describe_sector_status(0xB0), "data CRC error") == 0);
    /* An unknown value that fits a byte is shown in hex; one outside that range, such as 256 or
       -1, gets the plain word. */
    CHECK(strcmp(quendarix_describe_sector_status(0x3C), "unknown (0x3C)") == 0);
    CHECK(strcmp(quendarix_describe_sector_status(256), "unknown") == 0);
    CHECK(strcmp(quendarix_describe_media_type(0x40), "1DD") == 0);
    CHECK(strcmp(quendarix_describe_media_type(-1), "unknown") == 0);
    CHECK(strcmp(quendarix_describe_density(0x40), "single") == 0);
    CHECK(strcmp(quendarix_describe_density(0x41), "unknown (0x41)") == 0);
    CHECK(strcmp(quendarix_describe_density(-3), "unknown") == 0);
    CHECK(QUENDARIX_MAX_TRACKS == 164 && QUENDARIX_MAX_DISKS == 64 &&
          QUENDARIX_MAX_SECTOR_DATA == 65535);
    CHECK(strcmp(quendarix_describe_disk_problem(QUENDARIX_DISK_SIZE_ZERO),
                 "its size field is 0") == 0);
    /* Compares what the linked library reports with the macros of the header this test was
       compiled with. */
    CHECK(strcmp(quendarix_version(), QUENDARIX_VERSION_STRING) == 0);
    CHECK(quendarix_version_number() == QUENDARIX_VERSION_NUMBER);

    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
