// Plain colour images for the base archive: "colors/white.png", the texture
// of surfaces drawn in their vertex colours alone.  Encoded in memory with no
// time or other varying chunk, so every build makes the same bytes.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "datagen.h"
#include "engine/png_files.h"

static bool write_colors(const std::string&) {
    const int SIDE = 8;
    unsigned char pixels[SIDE * SIDE * 4];
    for (unsigned char& p : pixels) p = 255;
    unsigned char* bytes = NULL;
    size_t size = 0;
    if (!encode_png(pixels, SIDE, SIDE, 4, &bytes, &size)) {
        fprintf(stderr, "datagen: can't encode colors/white.png\n");
        return false;
    }
    add_archive_member("colors/white.png", std::string((const char*)bytes, size));
    free(bytes);
    return true;
}

DATAGEN_STEP("colors", 20, write_colors);
