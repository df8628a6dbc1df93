/* The D88 reader for C and for every language that calls C (Python's ctypes
 * and cffi, Rust, Go, C#): plain C types over an opaque handle, a thin layer
 * over quendarix::D88Reader with the same rules and results (see
 * d88_reader.h and doc/reader.md). It needs C99 (or C++), and nothing of the
 * C++ headers.
 *
 * No function throws, prints or stops the program; every failure is a return
 * value, and quendarix_reader_message says in words what the last call did.
 * A null handle is accepted everywhere and does nothing: functions return 0,
 * -1, NULL or an empty text as they say. A null buffer with a positive size
 * reads nothing: 0, with the stop QUENDARIX_STOP_BAD_ARGUMENT. The handle's
 * layout is the library's own, so these functions stay as they are when it
 * changes. One handle is used by one thread at a time; any number of
 * handles may be used in as many threads. */
#ifndef QUENDARIX_D88_READER_C_H
#define QUENDARIX_D88_READER_C_H

#include <stddef.h>
#include <stdint.h>

#include <quendarix/export.h>
#include <quendarix/version.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quendarix_reader quendarix_reader;

/* The format's numbers, as d88_layout.h has them. */
#define QUENDARIX_MAX_DISKS 64
#define QUENDARIX_MAX_TRACKS 164
#define QUENDARIX_IMAGE_HEADER_SIZE 688
#define QUENDARIX_SECTOR_HEADER_SIZE 16
#define QUENDARIX_DISK_NAME_SIZE 16
/* The most data bytes one record stores (its 16-bit data size): a buffer of
 * this size takes any sector or record whole. */
#define QUENDARIX_MAX_SECTOR_DATA 65535
/* The disk header's write-protect byte when the disk is protected, and its
 * media types. */
#define QUENDARIX_WRITE_PROTECTED 0x10
#define QUENDARIX_MEDIA_2D 0x00
#define QUENDARIX_MEDIA_2DD 0x10
#define QUENDARIX_MEDIA_2HD 0x20
/* A sector header's density and deleted-data mark bytes. */
#define QUENDARIX_DENSITY_DOUBLE 0x00
#define QUENDARIX_DENSITY_SINGLE 0x40
#define QUENDARIX_DELETED_DATA_MARK 0x10
/* A sector header's status byte: the known codes; others pass through. */
#define QUENDARIX_STATUS_NORMAL 0x00
#define QUENDARIX_STATUS_DELETED_DATA 0x10
#define QUENDARIX_STATUS_ID_CRC_ERROR 0xA0
#define QUENDARIX_STATUS_DATA_CRC_ERROR 0xB0
#define QUENDARIX_STATUS_NO_ADDRESS_MARK 0xE0
#define QUENDARIX_STATUS_NO_DATA_MARK 0xF0

/* How the last call that selects or reads ended (GetReadStop): selecting,
 * reading a sector, a run or a record, and every listing and count; opening
 * and closing leave QUENDARIX_STOP_NO_DISK. */
typedef enum quendarix_stop {
    QUENDARIX_STOP_COMPLETE = 0,
    QUENDARIX_STOP_NO_DISK = 1,
    QUENDARIX_STOP_BAD_ARGUMENT = 2,
    QUENDARIX_STOP_TRACK_ABSENT = 3,
    QUENDARIX_STOP_NOT_FOUND = 4,
    QUENDARIX_STOP_STORED_SHORT = 5,
    QUENDARIX_STOP_END_OF_FILE = 6,
    QUENDARIX_STOP_READ_ERROR = 7,
    QUENDARIX_STOP_NO_SUCH_DISK = 8
} quendarix_stop;

/* What quendarix_reader_check_disk finds implausible (DiskProblem). */
typedef enum quendarix_disk_problem {
    QUENDARIX_DISK_PLAUSIBLE = 0,
    QUENDARIX_DISK_NONE_SELECTED = 1,
    QUENDARIX_DISK_SIZE_ZERO = 2,
    QUENDARIX_DISK_SIZE_BELOW_HEADER = 3,
    QUENDARIX_DISK_SIZE_BEYOND_FILE = 4,
    QUENDARIX_DISK_TRACK_OUTSIDE = 5,
    QUENDARIX_DISK_TRACK_IN_HEADER = 6
} quendarix_disk_problem;

/* One record of a track as its header stores it (SectorRecord). */
typedef struct quendarix_record {
    /* The sector's ID, each 0 to 255. */
    int c;
    int h;
    int r;
    int n;
    /* The header's count of sectors in the track. */
    int sector_count;
    /* QUENDARIX_DENSITY_DOUBLE or _SINGLE, or another value as stored. */
    int density;
    /* QUENDARIX_DELETED_DATA_MARK when written with a deleted-data mark. */
    int deleted_mark;
    /* The status byte: a QUENDARIX_STATUS_ value, or another. */
    int status;
    /* 1 when the status says the sector was not read cleanly when dumped. */
    int flagged;
    /* The data size the header records (0 to 65535); the image may store
     * fewer: quendarix_reader_stored_size. */
    int data_size;
    /* The file offset of the record's header; its data follow it. */
    long long header_offset;
} quendarix_record;

/* Called for each record by quendarix_reader_visit_records; returning 0
 * ends the walk there. */
typedef int (*quendarix_record_visitor)(void* context, const quendarix_record* record);
/* Called with each piece of a disk's canonical content; 0 ends the visit. */
typedef int (*quendarix_content_visitor)(void* context, const uint8_t* bytes, size_t size);

/* A new reader, closed; NULL when the memory cannot be had. This is the
 * interface's one allocation (a D88Reader, 96 KiB); quendarix_reader_free
 * gives it back. */
QUENDARIX_EXPORT quendarix_reader* quendarix_reader_new(void);
/* Closes the reader's image and frees it; NULL is accepted. */
QUENDARIX_EXPORT void quendarix_reader_free(quendarix_reader* reader);

/* 1 when the image at path opened, 0 otherwise (quendarix_reader_read_error
 * and quendarix_reader_message say why); path NULL closes, and returns 1. A
 * file shorter than a disk header opens, with no disk. On Windows the path
 * is in the ANSI code page, as fopen takes it: use quendarix_reader_open_w
 * for any other name. */
QUENDARIX_EXPORT int quendarix_reader_open(quendarix_reader* reader, const char* path);
#ifdef _WIN32
/* The same with a UTF-16 path, for any file name. */
QUENDARIX_EXPORT int quendarix_reader_open_w(quendarix_reader* reader, const wchar_t* path);
#endif
/* Opens the size bytes at data as an image, not copied: they must stay valid
 * and unchanged until the reader is closed, opens another image or is freed.
 * 1 on success; 0 for NULL data with a size other than 0 (the read error is
 * then EINVAL). */
QUENDARIX_EXPORT int quendarix_reader_open_memory(quendarix_reader* reader, const void* data,
                                                  size_t size);
/* 1, or 0 when the system reported an error on closing, and for NULL. */
QUENDARIX_EXPORT int quendarix_reader_close(quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_is_open(const quendarix_reader* reader);
/* The image file's size now, asked through the file the reader holds open
 * (GetCurrentImageSize): a memory image's size; -1 when closed, for NULL,
 * when the system cannot tell (a character device) or when asking fails
 * (quendarix_reader_read_error then names the error). */
QUENDARIX_EXPORT long long quendarix_reader_current_image_size(quendarix_reader* reader);

/* 1 when disk index (from 0) was loaded; the stop says why not. */
QUENDARIX_EXPORT int quendarix_reader_select_disk(quendarix_reader* reader, int index);
QUENDARIX_EXPORT void quendarix_reader_set_sector_range(quendarix_reader* reader, int first,
                                                        int last);
/* Non-zero: the disks selected from now on reach as far as the file holds,
 * whatever their size field says (D88Reader::SetIgnoreSizeField). Since
 * 6.1. */
QUENDARIX_EXPORT void quendarix_reader_set_ignore_size_field(quendarix_reader* reader, int ignore);

/* The disks and the selected one, as the C++ getters give them: count 0
 * when closed (after a failed open too), index -1, name "", media type -1,
 * size 0, write protect -1, offset -1, track offset 0 and present 0 where
 * those say so. */
QUENDARIX_EXPORT int quendarix_reader_disk_count(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_disk_index(const quendarix_reader* reader);
QUENDARIX_EXPORT const char* quendarix_reader_disk_name(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_media_type(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_disk_size(const quendarix_reader* reader);
/* The size field as stored, unsigned (0xFFFFFFF0 is 4294967280): for
 * reports; 0 when no disk is selected or reader is NULL. Since 6.1. */
QUENDARIX_EXPORT uint32_t quendarix_reader_disk_size_field(const quendarix_reader* reader);
/* The selected disk's canonical content (doc/hash.md), piece by piece, as
 * D88Reader::VisitContent gives it: 1 when every piece was given, 0 when
 * not (the stop says why; a NULL reader or visit gives 0). Since 6.1. */
QUENDARIX_EXPORT int quendarix_reader_visit_content(quendarix_reader* reader,
                                                    quendarix_content_visitor visit, void* context);
QUENDARIX_EXPORT int quendarix_reader_write_protect(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_disk_offset(const quendarix_reader* reader);
QUENDARIX_EXPORT int quendarix_reader_track_offset(const quendarix_reader* reader, int track);
QUENDARIX_EXPORT int quendarix_reader_track_present(const quendarix_reader* reader, int track);
/* The first implausibility of the selected disk's header, a
 * QUENDARIX_DISK_ value; *track (when not NULL) gets the track it concerns,
 * -1 for none. */
QUENDARIX_EXPORT int quendarix_reader_check_disk(const quendarix_reader* reader, int* track);

/* Reads as ReadSector, ReadSectors, ReadRecord and ReadSectorIds do,
 * returning the same counts and setting the stop. A size above INT_MAX
 * counts as INT_MAX. */
QUENDARIX_EXPORT int quendarix_reader_read_sector(quendarix_reader* reader, int track, int c, int h,
                                                  int r, int n, void* buffer, size_t size);
QUENDARIX_EXPORT int quendarix_reader_read_sectors(quendarix_reader* reader, int track, int c,
                                                   int h, int r, int n, void* buffer,
                                                   size_t length);
QUENDARIX_EXPORT int quendarix_reader_read_record(quendarix_reader* reader, int track, int index,
                                                  void* buffer, size_t size);
QUENDARIX_EXPORT int quendarix_reader_read_sector_ids(quendarix_reader* reader, int track,
                                                      void* buffer, size_t size);
/* The track's records in stored order, at most capacity of them, in one
 * walk of the track; the return value counts those written. */
QUENDARIX_EXPORT int quendarix_reader_read_records(quendarix_reader* reader, int track,
                                                   quendarix_record* records, size_t capacity);
/* The same from the first-th record on (counted from 0), page by page. Each
 * call walks the track's headers from its start to first: to see every
 * record of a long track, read them in one call or visit them. */
QUENDARIX_EXPORT int quendarix_reader_read_records_from(quendarix_reader* reader, int track,
                                                        int first, quendarix_record* records,
                                                        size_t capacity);
/* Walks the track once and calls visit(context, record) for each record
 * from the first-th on, until visit returns 0; returns how many it visited
 * (0 for a NULL visit, with the stop QUENDARIX_STOP_BAD_ARGUMENT). */
QUENDARIX_EXPORT int quendarix_reader_visit_records(quendarix_reader* reader, int track, int first,
                                                    quendarix_record_visitor visit, void* context);
QUENDARIX_EXPORT int quendarix_reader_count_records(quendarix_reader* reader, int track);
/* How many of the record's data bytes the image stores: its data size, or
 * fewer where the end of the selected disk or of the file cuts them; -1 when
 * no disk is selected or record is NULL. */
QUENDARIX_EXPORT int quendarix_reader_stored_size(const quendarix_reader* reader,
                                                  const quendarix_record* record);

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
/* The first flagged sector the last read copied: 1 with its place, ID and
 * status written (any pointer may be NULL), or 0 when there is none. */
QUENDARIX_EXPORT int quendarix_reader_first_flagged(const quendarix_reader* reader, int* track,
                                                    int* c, int* h, int* r, int* n, int* status);
QUENDARIX_EXPORT int quendarix_reader_read_error(const quendarix_reader* reader);

/* All of the above taken together. Later versions only add fields at the
 * end: a caller gives the size of the struct it was built with. */
typedef struct quendarix_read_result {
    int stop;              /* QUENDARIX_STOP_ */
    int stored_size;       /* of the sector it stopped at, -1 if none */
    int track, c, h, r, n; /* where it stopped */
    int partial_bytes;     /* of that sector */
    int flagged_count;     /* flagged sectors copied */
    int flagged_track, flagged_c, flagged_h, flagged_r, flagged_n; /* the first */
    int flagged_status;                                            /* of the first flagged sector */
    int read_error; /* the errno of a failed read, 0 if none */
} quendarix_read_result;
/* Fills the first out_size bytes of *out (sizeof(quendarix_read_result) as
 * the caller knows it; more than this library's is taken as its size) and
 * returns how many it filled: 0 for a NULL reader or out. The first flagged
 * sector's fields are meaningful when flagged_count is positive. */
QUENDARIX_EXPORT int quendarix_reader_result(const quendarix_reader* reader,
                                             quendarix_read_result* out, size_t out_size);
/* Words for what the last call did or why it failed, the system's error text
 * included ("cannot open /x.d88: No such file or directory"); never NULL,
 * valid until the next call on the reader. NULL gives "no reader". A path in
 * it is UTF-8 on Windows after quendarix_reader_open (ANSI code page) and
 * quendarix_reader_open_w alike; elsewhere its bytes as given. */
QUENDARIX_EXPORT const char* quendarix_reader_message(const quendarix_reader* reader);

/* The sector after (*track, *c, *h, *r, *n) in a run, under the reader's
 * sector range (NextInRun): the five values are replaced. A NULL reader or
 * pointer changes none of them. */
QUENDARIX_EXPORT void quendarix_reader_next_in_run(const quendarix_reader* reader, int* track,
                                                   int* c, int* h, int* r, int* n);

/* Words for a QUENDARIX_STOP_ or QUENDARIX_DISK_ value; never NULL. A value
 * this library does not know gives "unknown stop" or "unknown problem". */
QUENDARIX_EXPORT const char* quendarix_describe_stop(int stop);
QUENDARIX_EXPORT const char* quendarix_describe_disk_problem(int problem);
/* Words for a sector status, a media type and a density byte, as
 * DescribeSectorStatus, DescribeMediaType and DescribeDensity give them:
 * "data CRC error", "2HD", "single"; "unknown (0xNN)" for a byte the
 * format does not name, "unknown" for an int outside 0 to 255. Never NULL. */
QUENDARIX_EXPORT const char* quendarix_describe_sector_status(int status);
QUENDARIX_EXPORT const char* quendarix_describe_media_type(int media_type);
QUENDARIX_EXPORT const char* quendarix_describe_density(int density);
/* The loaded library's version, such as "4.0.0", and major * 10000 +
 * minor * 100 + patch (QUENDARIX_VERSION_ in version.h give the headers'). */
QUENDARIX_EXPORT const char* quendarix_version(void);
QUENDARIX_EXPORT int quendarix_version_number(void);

#ifdef __cplusplus
}
#endif

#endif /* QUENDARIX_D88_READER_C_H */
