// The start-up check of the seven bike shape files every player shares: a
// player whose files differ can't race online.  The expected digest is the
// one of the files our data generator writes, compiled into the game and
// handed in at start-up (expected_digests).
#include <stdio.h>
#include <string.h>

#include "engine/digest.h"
#include "engine/streams.h"
#include "physics/collision_shapes.h"

int fixed_files_ok = 1;

const char* const fixed_shape_files[FIXED_SHAPE_FILES] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

void fixed_files_digest(char hex[41]) {
    DigestContext context;
    begin_digest(&context);
    for (const char* name : fixed_shape_files) {
        Stream* s = open_stream(name, "rb");
        if (!s) continue;
        unsigned char chunk[1024];
        int got;
        while ((got = read_bytes(s, chunk, (int)sizeof chunk)) > 0) add_to_digest(&context, chunk, (size_t)got);
        close_stream(s);
    }
    finish_digest(&context);
    for (int i = 0; i < DIGEST_BYTES; i++) snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
}

void check_fixed_files() {
    char hex[41];
    fixed_files_digest(hex);
    fixed_files_ok = (expected_digests.fixed_files && strcmp(hex, expected_digests.fixed_files) == 0) ? 1 : 0;
}
