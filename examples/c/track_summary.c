/* track_summary: for each present track of disk 0 of a D88 image, how many
 * records it holds and how many of them the image records as damaged, through
 * the quendarix reader's C interface.
 *
 *   track_summary IMAGE.d88
 *
 * Exit status: 0 when all was read, 1 for a usage error or an image that
 * cannot be opened, 2 when a read failed. */
#include <quendarix/d88_reader_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { Tracks = 164 };

/* How many of the track's count records are flagged; -1 when there is no
 * memory for the list. */
static int CountFlagged(quendarix_reader* reader, int track, int count) {
    quendarix_record* records = malloc(sizeof *records * (size_t)(count > 0 ? count : 1));
    int flagged = 0;
    int listed;
    int i;
    if (records == NULL) {
        return -1;
    }
    listed = quendarix_reader_read_records(reader, track, records, (size_t)count);
    for (i = 0; i < listed; ++i) {
        flagged += records[i].flagged;
    }
    free(records);
    return flagged;
}

int main(int argc, char** argv) {
    quendarix_reader* reader;
    int track;
    int status = 0;
    if (argc != 2) {
        fprintf(stderr, "Usage: track_summary IMAGE.d88   (quendarix %s)\n", quendarix_version());
        return 1;
    }
    reader = quendarix_reader_new();
    if (reader == NULL || !quendarix_reader_open(reader, argv[1])) {
        fprintf(stderr, "track_summary: cannot open %s: %s\n", argv[1],
                strerror(quendarix_reader_read_error(reader)));
        quendarix_reader_free(reader);
        return 1;
    }
    if (!quendarix_reader_select_disk(reader, 0)) {
        fprintf(stderr, "track_summary: disk 0: %s\n",
                quendarix_describe_stop(quendarix_reader_read_stop(reader)));
        quendarix_reader_free(reader);
        return 1;
    }
    for (track = 0; track < Tracks && status == 0; ++track) {
        int count;
        if (!quendarix_reader_track_present(reader, track)) {
            continue;
        }
        count = quendarix_reader_count_records(reader, track);
        printf("track %3d: %d records, %d flagged\n", track, count,
               CountFlagged(reader, track, count));
        if (quendarix_reader_read_error(reader) != 0) {
            fprintf(stderr, "track_summary: reading track %d failed: %s\n", track,
                    strerror(quendarix_reader_read_error(reader)));
            status = 2;
        }
    }
    quendarix_reader_free(reader);
    return status;
}
