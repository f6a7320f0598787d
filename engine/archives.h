// Reading the directory of a ".saf" archive into the file index.
//
// The format: one text line per member, "<size> <name>\n" (the size in
// decimal, one separator byte, the name with '/' between folders; a line
// with its '\n' fits in 1023 bytes), the end line "-\n", then the members'
// bytes back to back in directory order.  Member k starts after the
// directory plus the sizes of members 0..k-1.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "engine/core_utils.h"

// Appends one FileIndexEntry per member to entries (path = the archive's
// path, shared; name = an owned copy with runs of '/' collapsed; priority =
// number), read from the start of the open archive of archive_size bytes.
// A malformed directory (no end line, a line without '\n', a size that is
// missing, negative or too large, a member that reaches past the end of the
// file) adds nothing; 1 when the directory was read, 0 when malformed.
int read_archive_directory(FILE* archive, int64_t archive_size, const char* path, int32_t number,
                           GrowArray* entries);
