// The race step on the sample track with forty riders driven by the soak's
// course follower: ticks per second and the ratio to real time, the share
// of the step that is the race code's own (outside the contacts, the world
// step and the bikes' physics steps), and the cost of the standings of a
// full field of 160, of posing 160 riders from the history, and of loading
// and pruning a store with 45 lines in every segment.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "physics/snapshot.h"
#include "platform/clock.h"
#include "race/history.h"
#include "race/line_files.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/course_follower.h"
#include "track/timing_gates.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "bench/bench_sample.h"

static const float START_STRAIGHT[][2] = {{1000, 490}, {1140, 515}, {1250, 560}};

int main() {
    const std::string user = open_bench_sample("race_step");

    const int FIELD = 40;
    std::vector<int> kinds(MAX_RIDERS, LINEUP_EMPTY);
    for (int i = 0; i < FIELD; i++) kinds[i] = LINEUP_ROBOT;
    start_race(kinds.data(), 0, 0, 0, 3, 2);
    if (!track_folder || !riders[FIELD - 1]) {
        fprintf(stderr, "race_step: no sample track\n");
        return 1;
    }
    CourseRider course[FIELD];
    for (int i = 0; i < FIELD; i++) {
        riders[i]->robot_state.personality = 0;   // the follower drives
        set_auto_shift(riders[i], 1);
        course_rider_init(&course[i], 0x9e3779b9u * (uint32_t)(i + 1));
        course[i].lead_in = START_STRAIGHT;
        course[i].lead_in_count = 3;
    }
    race_tick = race_start_tick;
    // Ten seconds of racing off the line, measured.
    const int TICKS = 10 * 128;
    race_step_times = RaceStepTimes{};
    race_step_timing = 1;
    int64_t t0 = velk_time_us();
    for (int t = 0; t < TICKS; t++) {
        for (int i = 0; i < FIELD; i++) {
            ControlInputs in;
            course_rider_controls(&course[i], riders[i], 0.2f + 0.8f * (float)((i * 7) % 10) / 9.0f, &in);
            apply_controls(riders[i], in);
        }
        step_race();
        for (int i = 0; i < FIELD; i++) course_rider_reset_if_stuck(&course[i], riders[i], START_STRAIGHT[0], 0, 640);
    }
    double seconds = (velk_time_us() - t0) * 1e-6;
    race_step_timing = 0;
    const RaceStepTimes& rt = race_step_times;
    double physics = rt.contacts_us + rt.world_us + rt.bikes_us;
    printf("race_step_40_riders_ticks: %.0f ticks/s\n", TICKS / seconds);
    printf("race_step_40_riders_realtime: %.2f x\n", TICKS / seconds / 128.0);
    printf("race_step_40_riders_race_code: %.1f %%\n", 100.0 * (rt.total_us - physics) / rt.total_us);
    // Where the physics' share of the step goes.
    const double share = physics > 0 ? 100.0 / physics : 0;
    printf("race_step_40_riders_ground_contacts: %.1f %%\n", rt.ground_us * share);
    printf("race_step_40_riders_objects: %.1f %%\n", rt.objects_us * share);
    printf("race_step_40_riders_rider_pairs: %.1f %%\n", rt.rider_pairs_us * share);
    printf("race_step_40_riders_world_step: %.1f %%\n", rt.world_us * share);
    printf("race_step_40_riders_bike_step: %.1f %%\n", rt.bikes_us * share);

    // Standings of 160 riders, each with a record of 60 crossings.
    for (int s = FIELD; s < MAX_RIDERS; s++) {
        riders[s] = create_bike("yz125", s, "1", nullptr, nullptr, nullptr, nullptr);
        rider_kinds[s] = SLOT_ROBOT;
    }
    for (int s = 0; s < MAX_RIDERS; s++) {
        truncate_gates(riders[s], 0);
        for (int k = 0; k < 60; k++) set_gate_time(riders[s], k, 2000 + k * 300 + (s * 37) % 250);
        riders[s]->gates_passed = 60 - s % 7;
        riders[s]->finished = 0;
    }
    results_final = 0;
    const int CALLS = 2000;
    t0 = velk_time_us();
    for (int c = 0; c < CALLS; c++) update_standings();
    printf("update_standings_160_riders: %.2f us\n", (velk_time_us() - t0) / (double)CALLS);

    // Posing 160 history riders between samples.
    clear_all_history();
    for (int s = 0; s < MAX_RIDERS; s++) {
        rider_kinds[s] = SLOT_HISTORY;
        disable_bike_physics(riders[s]);
        uint8_t record[SNAPSHOT_BYTES];
        pack_snapshot(riders[s], record);
        for (int t = 0; t < 512; t += 4) add_state_to_history(s, record, t);
    }
    t0 = velk_time_us();
    const int POSES = 200;
    for (int t = 0; t < POSES; t++)
        for (int s = 0; s < MAX_RIDERS; s++) apply_history(s, 300 + t % 200);
    printf("apply_history_160_riders: %.1f us\n", (velk_time_us() - t0) / (double)POSES);

    // A store with 45 lines in every segment, saved, then loaded and pruned.
    fill_every_slot(0.1f);
    learn_lines = 1;
    save_lines("lines_bench");
    learn_lines = 0;
    clear_line_store();
    // load_lines reads the file of a skill: the bench file becomes the expert's.
    std::string from = user + "/Dirtvale/sample/lines_bench", to = user + "/Dirtvale/sample/lines_expert";
    rename(from.c_str(), to.c_str());
    t0 = velk_time_us();
    load_lines(2);
    prune_lines();
    printf("lines_load_and_prune_full_store: %.1f ms\n", (velk_time_us() - t0) / 1000.0);
    end_session();
    return 0;
}
