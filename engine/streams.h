// Streams: the one kind of open file of the game.  A Stream reads a plain
// file, a window of a larger file (a member of a ".saf" archive) or a gzip
// file inflated on the fly, and the reading calls hide the difference.
// Names are resolved by the file system (engine/file_system.h): "@name" is a
// data name looked up in the user's folder, the game data and the archives;
// any other name is a plain path.
//
// Writing: a Stream opened with a mode starting with 'w' ("wb", "w") writes
// to "<path>.tmp"; every write is checked, and close_stream flushes, syncs
// and renames the temporary over the old file only when every write and the
// close succeeded, then syncs the folder so the new name is kept too.  Its result is the honest outcome: 1 when the file now
// holds what was written, 0 when it failed (the old file is left as it was,
// the temporary is removed).  discard_stream gives the writing up.  Other
// write modes ("ab", "r+b") write in place.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

enum {
    STREAM_INPUT_SIZE = 16384,      // compressed bytes read from the file at once
    STREAM_WINDOW_SIZE = 1024,      // inflated bytes kept ready
};

struct Stream {
    FILE* file;                     // the underlying file, owned
    int32_t member_start;           // offset in file of the first byte
    uint32_t limit;                 // bytes that may be taken from the source
    uint32_t position;              // bytes taken from the source so far
    int32_t pushback;               // one byte of look-ahead, or -1
    int32_t inflating;              // the data come through the inflater
    uint32_t compressed_limit;      // compressed bytes available (inflating)
    uint32_t compressed_count;      // compressed bytes read from file so far
    int32_t at_end;                 // the inflater has no more data to give
    z_stream inflater;
    unsigned char input_buffer[STREAM_INPUT_SIZE];
    unsigned char output_window[STREAM_WINDOW_SIZE];
    unsigned char* output_read;     // next inflated byte to hand out
    // Checking the gzip trailer: the CRC-32 and count of the inflated bytes.
    uint32_t inflated_crc;
    uint32_t inflated_count;
    int32_t failed;                 // damaged compressed data or a failed write
    // Safe writing: the file is written as temp_path, renamed to final_path
    // on a successful close.  Both NULL for reading and in-place writing.
    char* final_path;
    char* temp_path;
    char* source_name;              // the name it was opened with, for messages
};

// Opens name ("@data/name" or a plain path) with an fopen mode ("rb" to read,
// "wb" to write).  NULL when the file can't be opened or the record can't be
// allocated.
Stream* open_stream(const char* name, const char* mode);
// Closes and frees the Stream.  For a Stream written through a temporary
// name: 1 when every write, the flush and the rename succeeded, else 0 (the
// old file stays).  For reading: 1, or 0 when compressed data were damaged.
// NULL is ignored (result 0).
int close_stream(Stream* s);
// Closes a written Stream without replacing the old file (the temporary is
// removed) and frees it.
void discard_stream(Stream* s);
// 1 once compressed data were found damaged or truncated (a bad trailer, a
// short or corrupt deflate stream) or a write failed.  The data of a damaged
// stream end at the damage; a message goes to the message log too.
int stream_failed(const Stream* s);

// Reading.  Every read takes the pushed-back byte first.
int read_char(Stream* s);                               // 0..255, -1 at the end
int peek_char(Stream* s);                               // next byte kept, or -1
char* read_line(Stream* s, char* buffer, int size);     // fgets semantics
int read_bytes(Stream* s, void* buffer, int count);     // bytes delivered
// Seeks to offset from the Stream's first byte; 0 for an inflating Stream or
// an offset not below the limit.
int seek_stream(Stream* s, uint32_t offset);

// Writing (plain files only).  Results as the C library's; a failure also
// marks the Stream failed, so close_stream reports it.
int write_char(Stream* s, int byte);                    // 1 written, 0 error
int write_text(Stream* s, const char* text);            // fputs result
int write_bytes(Stream* s, const void* data, int count);  // bytes written
// printf-like, numbers always in the C locale.  Never pass outside text as
// the format: write it with "%s" or write_text.
int print_formatted(Stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vprint_formatted(Stream* s, const char* format, va_list args);
int flush_stream(Stream* s);                            // fflush result

// The scanf-like reader: count of assigned conversions, or -1 when the data
// end before the first one (or a literal doesn't match).  Conversions: %d %i
// %o %x %X (h: 16-bit target), %f (float; l: double; ll, L, q: long double),
// %s %c %[set] %n %% with field widths and '*'.  It reads byte by byte from
// the Stream and leaves one byte of look-ahead pushed back.  Numbers are read
// in the C locale whatever the process locale; a huge exponent such as
// "1e999" reads as infinity, so callers check what they read is finite.
int scan_formatted(Stream* s, const char* format, ...);

// Set-up used by the file system (open_stream hands its new record to
// open_data_file, which chooses the file and calls this).  A plain file has
// member_start 0 and limit 2147483647; an archive member its offset and size
// (the file is positioned there).  The Stream takes the file over; 1 when
// set up, 0 when the seek failed (the file is then closed).
int setup_stream(Stream* s, FILE* file, int32_t member_start, uint32_t limit);
// Starts inflating: parses the gzip header at the Stream's first byte and
// starts the raw inflater.  1 when accepted, else 0.
int begin_gzip(Stream* s);
// Inflated bytes delivered into buffer (at most count).
int inflate_read(Stream* s, unsigned char* buffer, int count);
