// The directory of a ".saf" archive: text lines "<size> <name>\n", the end
// line "-\n", then the members' bytes back to back in directory order.
#include "engine/archives.h"

#include "engine/file_system.h"

#include <stdlib.h>
#include <string.h>

int read_archive_directory(FILE* archive, int64_t archive_size, const char* path, int32_t number,
                           GrowArray* entries) {
    char line[1024];
    int64_t bytes = 0;
    int first = entries->count;
    bool ok = false;
    for (;;) {
        if (!fgets(line, sizeof(line), archive)) break;
        size_t len = strlen(line);
        if (len == 0 || line[len - 1] != '\n') break;
        bytes += (int64_t)len;
        line[len - 1] = 0;
        if (strcmp(line, "-") == 0) {
            ok = true;
            int64_t offset = bytes;
            for (int i = first; i < entries->count && ok; i++) {
                FileIndexEntry* e = grow_array_item<FileIndexEntry>(entries, i);
                if (offset > 2147483647 || offset + e->size > archive_size) ok = false;
                e->offset = (int32_t)offset;
                offset += e->size;
            }
            break;
        }
        // The size: decimal, with leading blanks and a sign, as strtol takes it.
        const char* p = line;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = (*p++ == '-');
        if (*p < '0' || *p > '9') break;
        int64_t size = 0;
        while (*p >= '0' && *p <= '9') {
            if (size <= 2147483647) size = size * 10 + (*p - '0');
            p++;
        }
        if (negative || size > 2147483647) break;   // sizes are never negative
        if (*p == 0) break;                         // no separator, no name
        p++;
        char* name = (char*)malloc(strlen(p) + 1);
        if (!name) break;
        size_t n = 0;
        for (; *p; p++)
            if (!(*p == '/' && n > 0 && name[n - 1] == '/')) name[n++] = *p;
        name[n] = 0;
        FileIndexEntry e = {const_cast<char*>(path), name, 0, (int32_t)size, number};
        if (grow_array_append(entries, &e) < 0) free(name);
    }
    if (!ok) {
        while (entries->count > first) {
            FileIndexEntry* e = grow_array_item<FileIndexEntry>(entries, entries->count - 1);
            free(e->name);
            entries->count--;
        }
    }
    return ok ? 1 : 0;
}

