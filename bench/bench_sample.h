// The benchmarks' headless races on the generated sample track: the data
// roots (the generated game data, a user folder of the benchmark's own
// under bench-tmp), no art services, the track list pointed at "sample"
// and the physics world open.
#pragma once
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "physics/physics_world.h"
#include "race/line_files.h"
#include "track/art_services.h"
#include "track/track_settings.h"

// Returns the user folder.
inline std::string open_bench_sample(const char* bench) {
    std::string user = std::string(DV_BENCH_DATA_DIR) + "../bench-tmp/" + bench;
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    set_art_services(nullptr);
    static char sample[] = "sample";
    static char* folders[] = {sample, nullptr};
    track_folders = folders;
    track_count = 1;
    init_physics_world();
    return user;
}

// Fills every empty slot of the loaded store with a copy of the segment's
// first shipped line (its middle lane past the start) moved by up to
// `nudge` x slot ft, with times 500 + slot and 1000 + slot ticks and a
// fresh id: 45 lines in every segment.
inline void fill_every_slot(float nudge) {
    for (int g = 0; g < line_store_segments; g++) {
        LineSlot* slots = line_segment(g);
        const LineSlot* model = &slots[g == 0 ? 0 : 2];
        const int count = model->count;
        std::vector<LinePoint> points(model->points, model->points + count);
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            if (slots[i].count) continue;
            clear_line_slot(&slots[i]);
            slots[i].points = (LinePoint*)malloc(count * sizeof(LinePoint));
            for (int k = 0; k < count; k++) {
                slots[i].points[k] = points[k];
                slots[i].points[k].x += nudge * i * sinf((float)k);
                slots[i].points[k].z += nudge * i * cosf((float)k * 0.7f);
            }
            slots[i].count = count;
            slots[i].time1 = 500 + i;
            slots[i].time2 = 1000 + i;
            slots[i].id = ++line_serial;
        }
    }
}
