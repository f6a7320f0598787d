// The level-of-detail radius pass: milliseconds and work units per
// microsecond of a whole pass at levels 7, 9 and 11 on flat and rough
// ground, and the frames one pass takes at the per-frame budget.
#include <math.h>
#include <stdio.h>

#include <initializer_list>

#include "platform/clock.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

static float rough_height(int i, int j) {
    unsigned h = (unsigned)i * 73856093u ^ (unsigned)j * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 4.0f * sinf(i * 0.06f) * cosf(j * 0.05f) + 2.0f * (float)(h & 0xffff) / 65535.0f;
}

int main() {
    Terrain* t = current_terrain;
    for (int level : {7, 9, 11}) {
        for (int rough = 0; rough < 2; rough++) {
            if (!make_terrain(t, level, 2.0f, 0.0f)) return 1;
            int s = t->grid_size;
            if (rough)
                for (int j = 0; j < s; j++)
                    for (int i = 0; i < s; i++) t->heights[(size_t)j * s + i] = rough_height(i, j);
            t->detail = 0.125f / 70.0f;
            const char* kind = rough ? "rough" : "flat";
            // Whole passes, timed; the units come from one pass run with a
            // counted budget.
            int passes = level < 11 ? 5 : 2;
            int64_t start = velk_time_us();
            for (int k = 0; k < passes; k++) {
                raise_terrain_version(t);
                update_lod_radii(t, LOD_UNLIMITED_BUDGET);
            }
            double ms = (double)(velk_time_us() - start) / passes / 1000.0;
            raise_terrain_version(t);
            long long frames = 1;
            long long units = 0;
            while (!update_lod_radii(t, LOD_FRAME_BUDGET)) {
                units += LOD_FRAME_BUDGET - t->lod_update_state.lod_budget;
                frames++;
            }
            units += LOD_FRAME_BUDGET - t->lod_update_state.lod_budget;
            printf("terrain_lod_level%d_%s_pass: %.2f ms\n", level, kind, ms);
            printf("terrain_lod_level%d_%s_rate: %.1f units/us\n", level, kind, (double)units / (ms * 1000.0));
            printf("terrain_lod_level%d_%s_frames: %lld frames\n", level, kind, frames);
        }
    }
    free_terrain(t);
    return 0;
}
