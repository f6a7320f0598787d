/*
 * Builds a race from a line-up and takes a session down again. start_race first stores the old
 * race's results and lines and frees its riders, then sets the clocks, loads the track when it has
 * changed, prepares the lines and fills the slots. Each slot gets a start place, a set of strings
 * from the roster, the player, a demo or the server, and a bike that is lifted clear of the
 * ground. StartCounters carries the progress from slot to slot, so slots are created in ascending
 * order. History, recording and standings follow once the riders exist.
 */
#include "race/race_start.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/texture_counters.h"
#include "engine/random.h"
#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_world.h"
#include "physics/roost.h"
#include "physics/snapshot.h"
#include "platform/log_options.h"
#include "race/demo_files.h"
#include "race/history.h"
#include "race/line_files.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_seams.h"
#include "race/race_step.h"
#include "race/robot_driver.h"
#include "race/robot_roster.h"
#include "race/series_results.h"
#include "race/time_trial.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/art_services.h"
#include "track/track_loader.h"

static const int FLAGGER_START_TICKS = (int)(5.0 / tick_dt);
static const int TIME_TRIAL_CLOCK = (int)(300.0 / tick_dt);
static const float ROW_SPACING = 10.0f;          // ft between rows behind a gate
static const float FIRST_ROW = 0.0625f;          // rows: the first 0.625 ft behind the gate line
static const float DROP_STEP = 0.25f;

static void loading_screen(const char* message) { art_loading_screen(message); }

// The Part's cyclic shuffle: j is always below i, so every row moves.
static void shuffle_roster(int order[ROBOT_ROSTER_ROWS]) {
    for (int i = 0; i < ROBOT_ROSTER_ROWS; i++) order[i] = i;
    // start_race calls this before it zeroes race_tick, so the seed is the tick at which the
    // previous race was left.
    seed_random((uint32_t)race_tick);
    for (int i = ROBOT_ROSTER_ROWS - 1; i >= 1; i--) {
        int j = (int)((next_random() >> 16) % (uint32_t)i);
        int t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
}

static void free_all_riders() {
    velk_log("Deallocating bikes\n");
    for (int s = 0; s < MAX_RIDERS; s++) {
        race_seams->free_engine_voice(s);
        free_bike(riders[s]);
        riders[s] = nullptr;
        // SLOT_HISTORY is also the kind of an empty slot; only a null riders[s] tells that nobody
        // is there.
        rider_kinds[s] = SLOT_HISTORY;
    }
    standings_count = 0;
    velk_log("Finished deallocating bikes\n");
}

// A line-up value as the start understands it: anything unknown is empty.
static int lineup_value(int v) {
    if (v >= LINEUP_EMPTY && v <= LINEUP_REMOTE) return v;
    // From here up the value itself carries a rider number: LINEUP_ROSTER_NUMBER + 12 asks for
    // number 12.
    if (v >= LINEUP_ROSTER_NUMBER) return v;
    return LINEUP_EMPTY;
}

// The folder the race runs on, NULL when there is none to load; a demo
// opened for this race (demo_open) brings its own track.
static const char* chosen_track(int demo_open) {
    const char* name = nullptr;
    // An opened demo takes precedence over the server's track, and the server's over the menu
    // choice.
    if (demo_open) {
        name = demo_reader.track;
    } else if (race_online()) {
        name = server_track_name;
        if (name) {
            char data_name[300];
            snprintf(data_name, sizeof data_name, "@%.290s", name);
            // The format cuts the name at 290 characters, so the length is tested as well;
            // otherwise the check could pass on a shortened name while the full one is returned.
            if (strlen(name) > 290 || !is_safe_data_name(data_name)) {
                show_message("Warning: the server's track name is not a track folder");
                return nullptr;
            }
        }
    } else if (track_folders && track_option.selected >= 0 && track_option.selected < track_count) {
        name = track_folders[track_option.selected];
    }
    return name;
}

// Returns 0 when the track could not be loaded. The request flag is cleared either way, so a
// failed forced reload is not repeated by itself.
static int reload_track(const char* folder) {
    force_track_reload = 0;
    free_track();
    // Raised before loading, so that what the new track brings in counts as the current generation
    // when start_race releases the older ones.
    texture_generation++;
    texture_memory = 0;
    track_folder = intern_string(folder);
    return load_track();
}

static void clear_history_and_online() {
    clear_online_tables();
    clear_all_history();
}

static float ground_sample(float x, float z) {
    const Terrain* t = current_terrain;
    // Without usable terrain the ground is taken as height 0. The negated comparison also rejects
    // a cell size that is not a number.
    if (!t || !t->heights || t->grid_size <= 0 || !(t->cell_size > 0)) return 0;
    const int n = t->grid_size;
    // Takes one grid height without interpolation: with 2 ft cells, x = 7.5 reads column 3. Places
    // off the track are clamped to its edge. The result need not be exact, as place_bike_at
    // searches upward from it.
    int column = (int)(x / t->cell_size), row = (int)(z / t->cell_size);
    column = column < 0 ? 0 : (column > n - 1 ? n - 1 : column);
    row = row < 0 ? 0 : (row > n - 1 ? n - 1 : row);
    return t->heights[row * n + column];
}

void place_bike_at(BikeInstance* bike, float x, float z, float heading) {
    // The test contacts go to a group of their own, so that placing a rider
    // in the middle of a race leaves the other riders' contacts alone.
    static dJointGroupID drop_group = nullptr;
    if (!drop_group) drop_group = dJointGroupCreate(0);
    dJointGroupID shared = contact_group;
    contact_group = drop_group;
    float h = ground_sample(x, z);
    // The first try is at ground height and each further one 0.25 ft higher, so the third is 0.5
    // ft up. Every try rebuilds the pose from a reset. If all DROP_TEST_STEPS tries touch, the
    // bike stays at the last height tried.
    for (int step = 0; step < DROP_TEST_STEPS; step++) {
        reset_ride_state(bike);
        rotate_bike(bike, 0, 1, 0, heading);
        translate_bike(bike, x, h, z);
        h += DROP_STEP;
        int touching = collide_bike_with_terrain(bike);
        // Emptied after each try, touching or not, so that no test contact outlives the placing.
        dJointGroupEmpty(drop_group);
        if (!touching) break;
    }
    // The loop leaves by break, not return, because the shared group has to be put back on every
    // path.
    contact_group = shared;
}

// The seven strings of one rider.
struct RiderStrings {
    // None of these pointers is owned; they refer to roster rows, the remote table, the name
    // tables or the player's text buffers. A null skin means the default one.
    const char* bike;
    const char* number;
    const char* name;
    const char* body, *head, *bike_skin, *wheels;
};

static RiderStrings roster_strings(int row) {
    const RosterRow& r = robot_roster[row];
    return {r.bike, r.number, "Roborider", r.body_skin, r.head_skin, r.bike_skin, r.wheel_skin};
}

// The number is an array inside the RemoteRider, so the result points into r and must not outlive
// it. Pass the table entry, not a temporary copy.
static RiderStrings remote_strings(const RemoteRider& r) {
    return {r.bike, r.number, r.name, r.body_skin, r.head_skin, r.bike_skin, r.wheel_skin};
}

static RiderStrings player_strings() {
    // A selection outside the list falls back to the first bike.
    int bike = bike_option.selected >= 0 && bike_option.selected < BIKE_DEFINITION_COUNT ? bike_option.selected : 0;
    return {bike_names[bike],
            player_number,
            player_name,
            chosen_skin(SKIN_RIDER),
            chosen_skin(SKIN_HEAD),
            chosen_skin(SKIN_BIKE),
            chosen_skin(SKIN_WHEEL)};
}

// Brings the first later row whose bike name holds `part` (or whose number
// is `number`) to place rc of the order.
static void bring_forward(int order[ROBOT_ROSTER_ROWS], int rc, const char* part, const char* number) {
    // Scans from the end, so the match furthest back is the one swapped in. Places before rc are
    // already used and stay untouched. Without a match the order is unchanged and the row already
    // at rc rides.
    for (int i = ROBOT_ROSTER_ROWS - 1; i > rc; i--) {
        const RosterRow& r = robot_roster[order[i]];
        if ((part && strstr(r.bike, part)) || (number && !strcmp(r.number, number))) {
            int t = order[i];
            order[i] = order[rc];
            order[rc] = t;
            return;
        }
    }
}

struct StartCounters {
    // The shuffled roster rows; places below rc are taken.
    int order[ROBOT_ROSTER_ROWS];
    // rc rises only after a robot's bike exists, so a failed creation leaves its row for the next
    // robot. dc counts the demo and remote riders handled so far: it indexes demo_riders and
    // spaces these riders out behind the gate online.
    int rc, dc;
};

// Where slot k starts: its gate position's place behind the starting gate.
static void start_place(int k, int kind, const StartCounters& c, float* x, float* z, float* heading) {
    int g = k;
    const int G = start_gate_count;
    if (race_online()) {
        if (kind == LINEUP_HUMAN) {
            // A spectator's race_entry_slot is no valid position, so place 0 is used.
            g = spectating_online() ? 0 : race_entry_slot;
        } else {
            // Online the other riders fill the rows from the second on and skip the place of the
            // local entry. With 40 gates and entry slot 41, dc = 0, 1, 2 gives places 40, 42, 43.
            g = G + c.dc;
            if (race_entry_slot >= G && race_entry_slot < NO_SLOT && g >= race_entry_slot) g++;
        }
    }
    if (G > 0) {
        // Places wrap around the gates into rows: with 40 gates, place 43 is gate 3 in row 1,
        // which is 1.0625 * 10 = 10.625 ft from the gate line.
        int gate = g % G, row = g / G;
        float a = start_gates.angle[gate], d = (row + FIRST_ROW) * ROW_SPACING;
        *x = start_gates.position[gate][0] + sinf(a) * d;
        *z = start_gates.position[gate][2] + cosf(a) * d;
        *heading = a;
    } else {
        // A track without gates gets a line of riders 5 ft apart, starting from the middle: place
        // 2 on a 1000 ft track is x = 510, z = 500.
        float E = current_terrain ? current_terrain->world_size : 0;
        *x = 5.0f * g + 0.5f * E;
        *z = 0.5f * E;
        *heading = 0;
    }
}

// Fills slot k, or leaves it empty when no rider is due or the bike cannot be created.
static void create_rider(int k, int kind, StartCounters& c) {
    float x, z, heading;
    // Has to come before the switch, which advances the c.dc that the place is computed from.
    start_place(k, kind, c, &x, &z, &heading);
    RiderStrings who = {};
    int slot_kind = SLOT_HISTORY, roster_row = -1;
    char roster_number[16];
    switch (kind) {
    case LINEUP_EMPTY:
        // Empty line-up slots take the demo's riders in order until none is left; demo_rider_slot
        // keeps which slot each one got.
        if (c.dc >= demo_rider_count) return;
        who = remote_strings(demo_riders[c.dc]);
        demo_rider_slot[c.dc] = k;
        c.dc++;
        break;
    case LINEUP_HUMAN:
        slot_kind = SLOT_LOCAL;
        // Online the local player's strings also come from the server's table, not from the menu
        // choices.
        who = race_online() ? remote_strings(remote_riders[k]) : player_strings();
        break;
    case LINEUP_REMOTE:
        who = remote_strings(remote_riders[k]);
        c.dc++;
        break;
    default:
        // Robots past the limit leave their slots empty.
        if (c.rc >= ROBOT_LIMIT) return;
        // The three requests only change which row is next in the order; a plain robot takes the
        // next row as shuffled.
        if (kind == LINEUP_ROBOT_TWO_STROKE) bring_forward(c.order, c.rc, "125", nullptr);
        if (kind == LINEUP_ROBOT_FOUR_STROKE) bring_forward(c.order, c.rc, "250", nullptr);
        if (kind >= LINEUP_ROSTER_NUMBER) {
            snprintf(roster_number, sizeof roster_number, "%d", kind - LINEUP_ROSTER_NUMBER);
            bring_forward(c.order, c.rc, nullptr, roster_number);
        }
        slot_kind = SLOT_ROBOT;
        roster_row = c.order[c.rc];
        who = roster_strings(roster_row);
        break;
    }
    rider_kinds[k] = slot_kind;
    BikeInstance* bike =
        create_bike(alias_bike_name(who.bike), k, who.number, who.body, who.head, who.bike_skin, who.wheels);
    riders[k] = bike;
    if (!bike) {
        // Undoes the kind set above, so the slot looks like any other empty one.
        rider_kinds[k] = SLOT_HISTORY;
        return;
    }
    // Every rider's displayed name is read from this table, including local players and robots.
    // Interning detaches it from player_name, which the menus can edit.
    remote_riders[k].name = who.name ? intern_string(who.name) : nullptr;
    race_seams->setup_engine_sound(k, bike, who.bike_skin);
    place_bike_at(bike, x, z, heading);
    if (slot_kind == SLOT_LOCAL) {
        // Read after place_bike_at, so this is the height at which the bike came to stand, not the
        // ground sample.
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        for (int i = 0; i < 3; i++) start_position[i] = (float)p[i];
        false_start_hold = 0;
    }
    // Demo and remote riders are not simulated: their physics is switched off, and they get fixed
    // damping and steering-lock values in place of a setup.
    if (slot_kind == SLOT_HISTORY) {
        disable_bike_physics(bike);
        set_roll_damping(bike, 100);
        set_full_lock_speed(bike, 5);
        set_restricted_lock_speed(bike, 50);
        set_restricted_lock_angle(bike, 0.0436332f);
    } else {
        enable_bike_physics(bike);
    }
    if (slot_kind == SLOT_ROBOT) {
        set_autopilot_personality(bike, practice_mode ? "tester" : robot_roster[roster_row].personality);
        c.rc++;
    }
}

// The line-up as this start uses it, and the viewed slot from it.
static void prepare_lineup(const int* lineup, int out[MAX_RIDERS]) {
    for (int k = 0; k < MAX_RIDERS; k++)
        out[k] = time_trial_mode ? (k == 0 ? LINEUP_HUMAN : LINEUP_EMPTY) : lineup_value(lineup[k]);
    int first = NO_SLOT;
    for (int k = 0; k < MAX_RIDERS && first == NO_SLOT; k++)
        if (out[k] != LINEUP_EMPTY) first = k;
    // With a demo, empty slots will receive its riders, so no robot is added. When the lone robot
    // is added, viewed_slot keeps its old value, and start_race corrects it later if that slot has
    // no rider.
    if (demo_rider_count == 0) {
        if (first == NO_SLOT)
            out[0] = LINEUP_ROBOT;      // a lone robot rides for an empty line-up
        else
            viewed_slot = first;
    } else {
        viewed_slot = first == NO_SLOT ? 0 : first;
    }
    // Only the first human stays; further ones become empty slots. The human is viewed even when
    // others come earlier: a robot in slot 0 and a human in slot 3 give viewed_slot 3.
    bool human = false;
    for (int k = 0; k < MAX_RIDERS; k++) {
        if (out[k] != LINEUP_HUMAN) continue;
        if (human) {
            out[k] = LINEUP_EMPTY;
        } else {
            human = true;
            viewed_slot = k;
        }
    }
}

void start_race(const int* lineup, int use_demo, int record, int limit, int laps, int skill) {
    velk_log("\023FLUSH");
    // Comes first, while the old race's standings and riders still exist.
    record_series_result();
    loading_screen("Resetting...");
    StartCounters counters = {};
    shuffle_roster(counters.order);
    loading_screen("Remembering lines...");
    if (track_folder) {
        // Saving has to precede clear_line_store. An index outside the skill files means there is
        // no file to save to.
        if (lines_file_index >= 0 && lines_file_index < LINE_FILE_SKILLS) save_lines(lines_file_names[lines_file_index]);
        clear_line_store();
        close_played_demo();
    }
    stop_demo_recording();
    demo_rider_count = 0;
    loading_screen("Cleaning up...");
    free_all_riders();

    race_tick = 0;
    race_time_limit = limit;
    race_extra_laps = laps;
    flagger_start_tick = FLAGGER_START_TICKS;
    if (race_online()) {
        race_start_tick = server_gate_drop;
    } else {
        // Scales 31 random bits to 0 up to just under 1, which puts the start 13 to 15 s after
        // tick 0. With r = 0.5 it is 14 s.
        double r = (next_random() & 0x7fffffffu) * 4.656612873077393e-10;
        race_start_tick = (int)((2 * r + 13.0) / tick_dt);
    }
    time_trial_mode = lineup == nullptr;
    // Online the tables already hold the riders' strings from the server, which create_rider
    // needs, so they must not be cleared here.
    if (!race_online()) clear_history_and_online();

    // open_demo runs only when a demo is wanted, and before chosen_track reads the track name from
    // the demo reader. If opening fails, the server's or the player's track is used.
    const char* folder = chosen_track(use_demo && open_demo());
    // From here a return leaves a start without riders, because the old ones are already freed.
    if (!folder) return;
    // A race on the same folder keeps the loaded track unless a reload is forced.
    if (!track_folder || strcmp(track_folder, folder) || force_track_reload) {
        if (!reload_track(folder)) return;
    }
    if (current_terrain) current_terrain->locked = race_online();

    int kinds[MAX_RIDERS];
    if (time_trial_mode) {
        last_lap_ticks = best_lap_ticks = 0;
        // Replaces the 0 set above: at 300 s the clock is already far past the start tick drawn
        // for an offline race.
        race_tick = TIME_TRIAL_CLOCK;
    }
    prepare_lineup(lineup, kinds);

    // The order matters: plans store line ids and are built from the lines left after pruning, and
    // both steps need the segments of the loaded track.
    load_lines(skill);
    loading_screen("Analyzing lines...");
    prune_lines();
    compute_line_plans();
    loading_screen("Loading bikes...");
    for (int k = 0; k < MAX_RIDERS; k++) create_rider(k, kinds[k], counters);

    // Online this is the first clearing of the history in this start, since the earlier one ran
    // only offline.
    clear_all_history();
    if (record) start_demo_recording();
    reset_roost_particles();
    reset_line_picks();
    char line[64];
    snprintf(line, sizeof line, "%d MB texture memory used\n", texture_memory >> 20);
    show_message(line);
    race_seams->release_old_textures();
    race_seams->purge_models();
    // Without a time limit the lap count ends the race: 5 laps give finish lap 5 and halfway lap
    // 3, and 4 laps give 4 and 2. A timed race leaves both laps open.
    if (race_time_limit == 0) {
        finish_lap = race_extra_laps;
        halfway_lap = (race_extra_laps + 1) / 2;
    } else {
        finish_lap = halfway_lap = LAP_OPEN;
    }
    for (int g = 0; g < start_gate_count && g < MAX_START_GATES; g++) start_gates.arm[g] = 1.0f;
    if (time_trial_mode) restart_time_trial();
    record_demo_states(1);
    read_demo_ahead();
    results_final = 0;
    update_standings();
    // Relies on the standings just updated. It catches a viewed slot whose bike could not be
    // created, or a stale one from before the lone robot was added.
    if ((viewed_slot < 0 || viewed_slot >= MAX_RIDERS || !riders[viewed_slot]) && standings_count > 0)
        viewed_slot = standings[0].slot;
    if (contact_group) dJointGroupEmpty(contact_group);
    BikeInstance* viewed = viewed_slot >= 0 && viewed_slot < MAX_RIDERS ? riders[viewed_slot] : nullptr;
    if (viewed && rider_kinds[viewed_slot] == SLOT_LOCAL) apply_bike_setup(viewed);
    if (viewed) {
        const dReal* p = dBodyGetPosition(viewed->bodies[BODY_FRAME]);
        default_camera.x = (float)p[0];
        default_camera.y = (float)p[1] + 5;
        default_camera.z = (float)p[2];
    }
    tune_working_set();
    velk_log("\023NOFLUSH");
}

// Results and lines are stored while the riders and the track still exist. The physics world goes
// last, because the bikes and contacts freed before it live in it.
void end_session() {
    record_series_result();
    if (lines_file_index >= 0 && lines_file_index < LINE_FILE_SKILLS) save_lines(lines_file_names[lines_file_index]);
    clear_line_store();
    // The contacts go before the bikes they hold; the group itself goes with
    // the world.
    if (contact_group) dJointGroupEmpty(contact_group);
    free_all_riders();
    close_played_demo();
    demo_rider_count = 0;
    stop_demo_recording();
    free_track();
    // start_race takes a null folder as nothing to save and as a reason to load the track.
    track_folder = nullptr;     // nothing is loaded any more
    close_physics_world();
}

// The interned skin, or none (with one warning per description) when the
// name is not one the game may open.
static const char* safe_skin(const char* text, int* warned) {
    // An empty field selects the default skin without a warning.
    if (!text[0]) return nullptr;
    if (is_safe_data_name(text)) return intern_string(text);
    if (!*warned) show_message("Warning: a rider's skin name was refused; the default skin is used");
    *warned = 1;
    return nullptr;
}

// Splits text in place, so the caller's buffer is changed. The first line is bike|body|bike
// skin|wheels|head, then come the number and the name on lines of their own. Parts that are
// missing keep the values the slot had before.
void parse_rider_description(int slot, char* text) {
    if (slot < 0 || slot >= MAX_RIDERS || !text) return;
    RemoteRider& r = remote_riders[slot];
    char* number = strchr(text, '\n');
    // The first line is cut off before the fields are split, so that a bar in the number or name
    // cannot be taken for a separator.
    if (number) {
        *number++ = 0;
        char* name = strchr(number, '\n');
        if (name) *name++ = 0;
        // Longer numbers are cut to fit the four-byte array: "1234" becomes "123".
        snprintf(r.number, sizeof r.number, "%.3s", number);
        if (name) {
            char* end = strchr(name, '\n');
            if (end) *end = 0;
            r.name = intern_string(name);
        }
    }
    // In the order of the text, which puts the head last, unlike the order in RemoteRider.
    const char** fields[5] = {&r.bike, &r.body_skin, &r.bike_skin, &r.wheel_skin, &r.head_skin};
    int warned = 0;
    char* field = text;
    // Stops at the first missing bar; text after a fifth bar is ignored.
    for (int i = 0; i < 5 && field; i++) {
        char* bar = strchr(field, '|');
        if (bar) *bar++ = 0;
        *fields[i] = i == 0 ? intern_string(field) : safe_skin(field, &warned);
        field = bar;
    }
}
