/* The D88 reader for C and for every language that calls C (Python's ctypes
 * and cffi, Rust, Go, C#): plain C types over an opaque handle, a thin layer
 * over quendarix::D88Reader with the same rules and results (see
 * d88_reader.h and doc/reader.md).
 *
 * No function throws, prints or stops the program; every failure is a return
 * value. A null handle is accepted everywhere and does nothing: functions
 * return 0, -1, NULL or an empty text as they say. The handle's layout is
 * the library's own, so these functions stay as they are when it changes.
 * One handle is used by one thread at a time. */
#ifndef QUENDARIX_D88_READER_C_H
#define QUENDARIX_D88_READER_C_H

#include <stddef.h>

#include <quendarix/export.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quendarix_reader quendarix_reader;

/* How the last select, read or record read ended (GetReadStop). */
enum {
    QUENDARIX_STOP_COMPLETE = 0,
    QUENDARIX_STOP_NO_DISK = 1,
    QUENDARIX_STOP_BAD_ARGUMENT = 2,
    QUENDARIX_STOP_TRACK_ABSENT = 3,
    QUENDARIX_STOP_NOT_FOUND = 4,
    QUENDARIX_STOP_STORED_SHORT = 5,
    QUENDARIX_STOP_END_OF_FILE = 6,
    QUENDARIX_STOP_READ_ERROR = 7,
    QUENDARIX_STOP_NO_SUCH_DISK = 8
};

/* What quendarix_reader_check_disk finds implausible (DiskProblem). */
enum {
    QUENDARIX_DISK_PLAUSIBLE = 0,
    QUENDARIX_DISK_NONE_SELECTED = 1,
    QUENDARIX_DISK_SIZE_ZERO = 2,
    QUENDARIX_DISK_SIZE_BELOW_HEADER = 3,
    QUENDARIX_DISK_SIZE_BEYOND_FILE = 4,
    QUENDARIX_DISK_TRACK_OUTSIDE = 5,
    QUENDARIX_DISK_TRACK_IN_HEADER = 6
};

/* One record of a track as its header stores it (SectorRecord). */
typedef struct quendarix_record {
    int c;
    int h;
    int r;
    int n;
    int sector_count;
    int density;
    int deleted_mark;
    /* The status byte: 0 normal, 0x10 deleted data, 0xA0 ID CRC error, 0xB0
     * data CRC error, 0xE0 no address mark, 0xF0 no data mark, or another. */
    int status;
    /* 1 when the status says the sector was not read cleanly when dumped. */
    int flagged;
    int data_size;
    long long header_offset;
} quendarix_record;

/* A new reader, closed; NULL when the memory cannot be had. This is the
 * interface's one allocation (about 34 KB, most of it the window onto the
 * file); quendarix_reader_free gives it back. */
QUENDARIX_EXPORT quendarix_reader* quendarix_reader_new(void);
/* Closes the reader's image and frees it; NULL is accepted. */
QUENDARIX_EXPORT void quendarix_reader_free(quendarix_reader* reader);

/* 1 when the image at path opened, 0 otherwise (quendarix_reader_read_error
 * says why); path NULL closes, and returns 1. */
QUENDARIX_EXPORT int quendarix_reader_open(quendarix_reader* reader, const char* path);
#ifdef _WIN32
/* The same with a UTF-16 path. */
QUENDARIX_EXPORT int quendarix_reader_open_w(quendarix_reader* reader, const wchar_t* path);
#endif
/* Opens the size bytes at data as an image, not copied: they must stay valid
 * and unchanged while the reader reads them. 1 on success; 0 for NULL data
 * with a size other than 0 (the read error is then EINVAL). */
QUENDARIX_EXPORT int quendarix_reader_open_memory(quendarix_reader* reader, const void* data,
                                                  size_t size);
/* 1, or 0 when the system reported an error on closing. */
QUENDARIX_EXPORT int quendarix_reader_close(quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_is_open(const quendarix_reader* reader);

/* 1 when disk index (from 0) was loaded; the stop says why not. */
QUENDARIX_EXPORT int quendarix_reader_select_disk(quendarix_reader* reader, int index);
QUENDARIX_EXPORT void quendarix_reader_set_sector_range(quendarix_reader* reader, int first,
                                                        int last);

/* The disks and the selected one, as the C++ getters give them: count 0,
 * index -1, name "", media type -1, size 0, write protect -1, offset -1,
 * track offset 0 and present 0 where those say so. */
QUENDARIX_EXPORT int quendarix_reader_disk_count(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_disk_index(const quendarix_reader* reader);
QUENDARIX_EXPORT const char* quendarix_reader_disk_name(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_media_type(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_disk_size(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_write_protect(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_disk_offset(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_track_offset(const quendarix_reader* reader, int track);
QUENDARIX_EXPORT int quendarix_reader_track_present(const quendarix_reader* reader, int track);
/* The first implausibility of the selected disk's header, a
 * QUENDARIX_DISK_ value; *track (when not NULL) gets the track it concerns,
 * -1 for none. */
QUENDARIX_EXPORT int quendarix_reader_check_disk(const quendarix_reader* reader, int* track);

/* Reads as ReadSector, ReadSectors, ReadRecord, ReadSectorIds and
 * ReadSectorRecords do, returning the same counts. A size above INT_MAX
 * counts as INT_MAX. */
QUENDARIX_EXPORT int quendarix_reader_read_sector(quendarix_reader* reader, int track, int c, int h,
                                                  int r, int n, unsigned char* buffer, size_t size);
QUENDARIX_EXPORT int quendarix_reader_read_sectors(quendarix_reader* reader, int track, int c,
                                                   int h, int r, int n, unsigned char* buffer,
                                                   size_t length);
QUENDARIX_EXPORT int quendarix_reader_read_record(quendarix_reader* reader, int track, int index,
                                                  unsigned char* buffer, size_t size);
QUENDARIX_EXPORT int quendarix_reader_read_sector_ids(quendarix_reader* reader, int track,
                                                      unsigned char* buffer, size_t size);
/* At most capacity records; the return value counts those written. */
QUENDARIX_EXPORT int quendarix_reader_read_records(quendarix_reader* reader, int track,
                                                   quendarix_record* records, size_t capacity);
QUENDARIX_EXPORT int quendarix_reader_count_records(quendarix_reader* reader, int track);

/* After a read: how it stopped (QUENDARIX_STOP_), the stored size of the
 * sector it stopped at (-1 if none), where it stopped (any pointer may be
 * NULL), the uncounted bytes of that sector, the flagged sectors copied,
 * and the errno of a failed read (0 if none). */
QUENDARIX_EXPORT int quendarix_reader_read_stop(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_stopped_sector_size(const quendarix_reader* reader);
QUENDARIX_EXPORT void quendarix_reader_stop_position(const quendarix_reader* reader, int* track,
                                                     int* c, int* h, int* r, int* n);
QUENDARIX_EXPORT int quendarix_reader_partial_bytes(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_flagged_count(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_read_error(const quendarix_reader* reader);

/* Words for a QUENDARIX_STOP_ or QUENDARIX_DISK_ value; never NULL. */
QUENDARIX_EXPORT const char* quendarix_describe_stop(int stop);
QUENDARIX_EXPORT const char* quendarix_describe_disk_problem(int problem);
/* The loaded library's version, "3.0.0", and major * 10000 + minor * 100 +
 * patch. */
QUENDARIX_EXPORT const char* quendarix_version(void);
QUENDARIX_EXPORT int quendarix_version_number(void);

#ifdef __cplusplus
}
#endif

#endif /* QUENDARIX_D88_READER_C_H */
