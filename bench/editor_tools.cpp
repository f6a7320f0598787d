// The editor's object tools on large lists over a terrain made in memory,
// headless: microseconds for a decal stamp among 10,000 decals with its
// bucket updates, a statue drag tick among 2,000 statues with the object
// grid rebuilt, and a billboard row tick among 5,000 billboards.
#include <stdio.h>

#include "bench/bench_sample.h"
#include "bench/editor_objects.h"

int main() {
    open_bench_sample("editor_tools");
    Terrain* t = &terrain_store;
    if (!make_terrain(t, 10, 2.0f, 10.0f)) return 1;
    current_terrain = t;
    ground_fixture::give_decal_storage(t);
    viewport_size[0] = viewport_size[1] = 720;
    editor_init(nullptr, t);
    editor_objects::fill_decals(t, 10000, 0, 0, 0, 0);
    printf("decal_stamp: %.1f us\n", editor_objects::decal_stamp_us(t, 1000, 1000));
    printf("statue_drag_tick: %.1f us\n", editor_objects::statue_drag_us(2000, "@sample/haybale.shp", 1000, 1000));
    int laid = 0;
    printf("billboard_row_tick: %.2f us\n", editor_objects::billboard_row_us(5000, 1200, 1300, &laid));
    printf("billboard_row_laid: %d billboards\n", laid);
    editor_free();
    clear_track_objects();
    free_object_grid();
    free_terrain(t);
    return 0;
}
