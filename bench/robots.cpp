// Robot races on the sample track: ticks per second of fields of 8, 40 and
// 80 expert robots over the first 30 s after the drop, with the ratio to
// real time; the share of the 40-robot race step spent in the robots'
// drivers and its slowest tick; the tick-0 picks of 40 robots; one
// eight-segment pick on a store with 45 lines in every segment; and the
// line plans of that full store.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "platform/clock.h"
#include "race/line_files.h"
#include "race/line_plans.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "race/robot_driver.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "bench/bench_sample.h"
#include "track/track_settings.h"

namespace {

const int RACE_TICKS = 30 * 128;

bool start_robots(int count) {
    std::vector<int> kinds(MAX_RIDERS, LINEUP_EMPTY);
    for (int i = 0; i < count; i++) kinds[i] = LINEUP_ROBOT;
    start_race(kinds.data(), 0, 0, 0, 3, 2);
    return track_folder && riders[count - 1];
}

// The race from the drop for RACE_TICKS; the gate hold before it is not timed.
void race(int count, bool report_share) {
    if (!start_robots(count)) return;
    while (race_tick < race_start_tick) step_race();
    race_step_times = RaceStepTimes{};
    race_step_timing = report_share;
    double worst = 0;
    const int64_t t0 = velk_time_us();
    for (int t = 0; t < RACE_TICKS; t++) {
        const int64_t a = velk_time_us();
        step_race();
        worst = std::max(worst, (double)(velk_time_us() - a));
    }
    const double seconds = (velk_time_us() - t0) * 1e-6;
    race_step_timing = 0;
    printf("robot_race_%d_ticks: %.0f ticks/s\n", count, RACE_TICKS / seconds);
    printf("robot_race_%d_realtime: %.2f x\n", count, RACE_TICKS / seconds / 128.0);
    if (report_share) {
        printf("robot_driver_share_%d: %.2f %%\n", count, 100.0 * race_step_times.robots_us / race_step_times.total_us);
        printf("robot_race_%d_worst_tick: %.2f ms\n", count, worst / 1000.0);
    }
}

// Every slot of every segment filled with lines a little apart, each ridden
// 5 to 7 times and failed once or twice, so every line counts in every plan
// and continues into many lines of the next segment.
void fill_store() {
    fill_every_slot(0.02f);
    for (int g = 0; g < line_store_segments; g++)
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            LineSlot& slot = line_segment(g)[i];
            slot.completions = 5 + i % 3;
            slot.failures = 1 + i % 2;
            slot.sum1 = slot.completions * (600 + 7 * i + g);
        }
}

}  // namespace

int main() {
    open_bench_sample("robots");
    if (!start_robots(8)) {
        fprintf(stderr, "robots: no sample track\n");
        return 1;
    }

    race(8, false);
    race(40, true);
    race(80, false);

    // The first picks: every robot at tick 0 picks its line of segment 0.
    if (start_robots(40)) {
        const int64_t t0 = velk_time_us();
        for (int i = 0; i < 40; i++) drive_robot(riders[i]);
        printf("robot_first_pick_40: %.2f ms\n", (velk_time_us() - t0) / 1000.0);
    }

    // A full store: the plans, then picks in the middle of the lap.
    fill_store();
    int64_t t0 = velk_time_us();
    compute_line_plans();
    printf("line_plans_full_store: %.2f ms\n", (velk_time_us() - t0) / 1000.0);
    BikeInstance* robot = riders[0];
    race_tick = race_start_tick + 128 * 100;
    const int PICKS = 40;
    t0 = velk_time_us();
    for (int k = 0; k < PICKS; k++) {
        grow_array_clear(&robot->active_line);
        robot->robot_state.point_index = 0;
        robot->robot_state.next_pick_segment = 1 + k % (line_store_segments - 1);
        drive_robot(robot);
    }
    printf("robot_pick: %.0f us\n", (double)(velk_time_us() - t0) / PICKS);
    end_session();
    return 0;
}
