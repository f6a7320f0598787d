#include "race/time_trial.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/streams.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "physics/snapshot.h"
#include "race/demo_files.h"
#include "race/gate_crossing.h"
#include "race/online_state.h"
#include "race/race_seams.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

enum { COPY_BLOCK = 1024, LAP_FILE_NAME = 600 };

static const char LAST_LAP[] = "lastlap.dvdemo";
static const char FASTEST_LAP[] = "fastlap.dvdemo";

// "@<track folder>/<file>", 0 when the folder name is too long.
static int lap_file(char* out, const char* file) {
    if (!track_folder || strlen(track_folder) > LAP_FILE_NAME - 32) return 0;
    snprintf(out, LAP_FILE_NAME, "@%s/%s", track_folder, file);
    return 1;
}

// Both demos closed, every slot but the player's emptied.
static void end_attempt() {
    close_played_demo();
    record_demo_states(1);
    stop_demo_recording();
    demo_rider_count = 0;
    for (int s = 1; s < MAX_RIDERS; s++) {
        race_seams->free_engine_voice(s);
        free_bike(riders[s]);
        riders[s] = nullptr;
        rider_kinds[s] = SLOT_HISTORY;
    }
}

// Ticks of the rider's first normal lap (positions F-1 to F+L-1), 0 when a
// crossing is missing.
static int flying_lap_ticks(const BikeInstance* rider) {
    const int F = first_lap_length, L = normal_lap_length;
    if (!rider || F < 1) return 0;
    for (int k = F - 1; k <= F + L - 1; k++)
        if (gate_time_at(rider, k) == -1) return 0;
    return gate_time_at(rider, F + L - 1) - gate_time_at(rider, F - 1);
}

static void improve_best_lap(int lap) {
    if (lap > 0 && (best_lap_ticks == 0 || lap < best_lap_ticks)) best_lap_ticks = lap;
}

static int fastest_lap_exists() {
    char name[LAP_FILE_NAME];
    if (!lap_file(name, FASTEST_LAP)) return 0;
    Stream* s = open_stream(name, "rb");
    if (!s) return 0;
    close_stream(s);
    return 1;
}

// The last lap becomes the fastest, written aside: a failed read or write
// keeps the old fastest lap.
static void keep_last_lap() {
    char from[LAP_FILE_NAME], to[LAP_FILE_NAME];
    if (!lap_file(from, LAST_LAP) || !lap_file(to, FASTEST_LAP)) return;
    Stream* in = open_stream(from, "rb");
    if (!in) return;
    Stream* out = open_stream(to, "wb");
    if (!out) {
        close_stream(in);
        return;
    }
    unsigned char block[COPY_BLOCK];
    int n, written = 1;
    while (written && (n = read_bytes(in, block, sizeof block)) > 0) written = write_bytes(out, block, n) == n;
    if (close_stream(in) && written)
        close_stream(out);
    else
        discard_stream(out);
}

// The riders of the fastest lap's demo, history-driven in slots 1.., their
// gate records cut to `passed` positions.
static void load_ghost(int passed) {
    if (!open_demo()) return;
    const int count = demo_rider_count < MAX_RIDERS - 1 ? demo_rider_count : MAX_RIDERS - 1;
    for (int d = 0; d < count; d++) {
        const RemoteRider& who = demo_riders[d];
        const int slot = d + 1;
        BikeInstance* bike = create_bike(alias_bike_name(who.bike), slot, who.number, who.body_skin, who.head_skin,
                                         who.bike_skin, who.wheel_skin);
        if (!bike) continue;
        riders[slot] = bike;
        rider_kinds[slot] = SLOT_HISTORY;
        remote_riders[slot].name = who.name;
        race_seams->setup_engine_sound(slot, bike, who.bike_skin);
        disable_bike_physics(bike);
        truncate_gates(bike, passed);
        demo_rider_slot[d] = slot;
    }
    // Read now, so that the ghost's first sample lands on this tick: it
    // rides in step with the attempt from its first tick.
    read_demo_ahead();
}

void restart_time_trial() {
    end_attempt();
    BikeInstance* player = riders[0];
    if (!player || checkpoint_count == 0) return;
    const int p = first_lap_length - 2 > 0 ? first_lap_length - 2 : 0;
    const int gate = position_gate(p, nullptr);
    if (gate < 0) return;
    const TimingGate& g = track_checkpoints[gate];
    place_bike_at(player, g.x, g.z, atan2f(-g.nx, -g.nz));
    if (contact_group) dJointGroupEmpty(contact_group);
    truncate_gates(player, p);
    last_lap_ticks = 0;
    update_standings();
}

void time_trial_laps(int laps0, int laps1) {
    if (riders[1] && laps_completed(riders[1]) != laps1) improve_best_lap(flying_lap_ticks(riders[1]));
    BikeInstance* player = riders[0];
    if (!player || laps_completed(player) == laps0) return;

    const int player_gates = gates_passed(player);
    const int ghost_gates = riders[1] ? gates_passed(riders[1]) : -1;
    end_attempt();
    if (checkpoint_count != 0) {
        const int had_fastest = fastest_lap_exists();
        last_lap_ticks = flying_lap_ticks(player);
        improve_best_lap(last_lap_ticks);
        if (!had_fastest || (player_gates > ghost_gates && last_lap_ticks > 0)) keep_last_lap();
    }
    const int lap_line = first_lap_length - 1 > 0 ? first_lap_length - 1 : 0;
    load_ghost(lap_line);
    // The player is crossing the lap line: his new attempt starts there.
    truncate_gates(player, lap_line);
    update_gates_and_lines(player);
    start_demo_recording();
    record_demo_states(1);
    update_standings();
}
