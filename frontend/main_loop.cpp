/*
 * Drives the game frame by frame. run_frame draws first, then adds the time since the last frame
 * to step_target and calls run_step until step_clock has caught up. Within a step, dispatch_event
 * turns queued input into menu actions, game keys and mapping values, which sum_controls adds up
 * into control_values before the race moves. Drawing, sound and stepping all follow the shared
 * view_mode, paused and menu_screen, which events may change between two steps of one frame.
 * enter_main_loop must come before the first frame, because it sets the clocks and fills
 * control_mappings.
 */
#include "frontend/main_loop.h"

#include <GL/gl.h>
#include <math.h>

#include "editor/editor.h"
#include "editor/editor_view.h"
#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/widgets.h"
#include "frontend/controls_screen.h"
#include "frontend/engine_sound.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/hud.h"
#include "frontend/loading_screen.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "frontend/command_line.h"
#include "frontend/overlay.h"
#include "frontend/recording.h"
#include "frontend/screenshots.h"
#include "frontend/settings.h"
#include "frontend/spectator_cameras.h"
#include "frontend/views.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/rider_slots.h"
#include "platform/velk.h"
#include "net/client.h"
#include "race/online_state.h"
#include "race/demo_files.h"
#include "race/race_collisions.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "race/time_trial.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

int show_hud = 1;
int show_paused_text = 1;
float lock_fps = 0;
int warp_mode = 0;
int record_video = 0;
int glfinish_mode = 0;

int view_mode = VIEW_RIDER;
int paused = 0;
int quit_requested = 0;
double step_clock = 0;
double step_target = 0;
double last_frame_time = 0;
ControlInputs control_values;
ControlMapping control_mappings[CONTROL_MAPPING_COUNT];
int mouse_button_held = 0;
int viewed_rider_local = 0;
int frame_time_histogram[FRAME_TIME_BUCKETS];
// The minimum starts far above a real frame time, so the first measured frame replaces it.
double frame_time_min = 1e30, frame_time_max = 0;
int next_lineup[MAX_RIDERS];

VelkSoundDevice* sound_device = nullptr;
int current_video_mode = 0;

namespace {

// The nine controls in the order of their indices.
float ControlInputs::* const control_fields[] = {
    &ControlInputs::steer,        &ControlInputs::throttle, &ControlInputs::front_brake,
    &ControlInputs::rear_brake,   &ControlInputs::shift,    &ControlInputs::clutch_lever,
    &ControlInputs::sit_dab,      &ControlInputs::back_up,  &ControlInputs::lean,
};
// The assert catches a missing field but not a wrong order; sum_controls uses a mapping's control
// number as the index into this table.
static_assert(sizeof control_fields / sizeof control_fields[0] == CONTROL_COUNT, "one field per control");

// Texts over the view: 30 lines per window height, centred across it.
const float TEXT_LINES = 30;
// Lines count from 1: draw_centred_line moves down by line - 1.
const int PAUSED_TEXT_LINE = 2;
const int BOTTOM_TEXT_LINE = 29;

// The menu screen dispatch_event last knew of; a difference from menu_screen makes it raise
// menu_screen_changed.
int previous_menu_screen = MENU_CLOSED;
int previous_mouse[2] = {0, 0};

// Falls back to slot 0, so the result can index the rider arrays even when viewed_slot is out of
// range.
int viewed() { return viewed_slot >= 0 && viewed_slot < MAX_RIDERS ? viewed_slot : 0; }
int menu_open() { return menu_screen != MENU_CLOSED; }
int track_loaded() { return track_folder != nullptr; }

// floor, unlike a plain cast, keeps the microseconds from going negative: t = -0.25 gives -1 s and
// 750000 us.
void split_seconds(double t, int* seconds, int* microseconds) {
    double whole = floor(t);
    *seconds = int(whole);
    *microseconds = int((t - whole) * 1e6);
    // For a t a hair below zero, t - whole rounds to exactly 1 and would give 1000000
    // microseconds, a full second.
    if (*microseconds > 999999) *microseconds = 999999;
}

void sleep_for(double seconds) {
    if (seconds <= 0) return;
    int s, us;
    split_seconds(seconds, &s, &us);
    velk_sleep(s, us);
}

// Key code 0 means unbound, so it matches no event, not even one whose code is 0.
int bound_to(const ControlBinding& binding, int code) { return binding.key_code != 0 && binding.key_code == code; }

void draw_centred_line(int line, const char* text) {
    begin_text_frame(TEXT_LINES);
    glTranslatef(0, -(line - 1), 0);
    // The width of the window in text units: a 4:3 window gives 30 * 4 / 3 = 40. The test avoids a
    // division by zero.
    float width = overlay_extent[1] > 0 ? TEXT_LINES * overlay_extent[0] / overlay_extent[1] : 0;
    draw_text_centred(1, 1, 1, 1, 0, width, text);
    end_frame();
}

// Step 2 of a frame: the view the viewed rider allows.
void choose_view() {
    int slot = viewed();
    viewed_rider_local = rider_kinds[slot] == SLOT_LOCAL;
    if (view_mode == VIEW_TITLE && track_loaded()) view_mode = VIEW_RIDER;
    if (viewed_rider_local && view_mode != VIEW_RIDER && view_mode != VIEW_CHASE && view_mode != VIEW_EDITOR)
        view_mode = VIEW_RIDER;
    // These two tests come last so that they win. The rider view is drawn from riders[slot], so an
    // empty slot forces the TV view, and a missing track overrides that as well.
    if (!riders[slot]) view_mode = VIEW_TV;
    if (!track_loaded()) view_mode = VIEW_TITLE;
}

// Run after a menu key and after the network update, so that when no track is loaded any more the
// rest of the step already sees VIEW_TITLE and does not step the race.
void recheck_title_view() {
    if (!track_loaded()) view_mode = VIEW_TITLE;
}

// The video writer's rule: frames (and the sound recorded with them) run
// while the game is not paused and a track is shown.
int recording_runs() { return !paused && view_mode != VIEW_TITLE; }

void draw_view() {
    int slot = viewed();
    switch (view_mode) {
    case VIEW_RIDER:
    case VIEW_CHASE:
        if (view_mode == VIEW_RIDER)
            render_rider_view(riders[slot]);
        else
            render_chase_view(slot);
        if (show_hud) {
            draw_hud(slot);
            draw_overlay(slot);
        }
        break;
    case VIEW_TV:
        render_tv_view();
        if (show_hud) {
            if (auto_camera && rider_kinds[slot] == SLOT_HISTORY && remote_riders[slot].name)
                draw_centred_line(BOTTOM_TEXT_LINE, remote_riders[slot].name);
            draw_overlay(slot);
        }
        break;
    case VIEW_EDITOR:
        draw_editor();
        if (show_hud) draw_overlay(slot);
        break;
    default:
        // The message is empty because draw_loading_screen logs any other text, and this runs on
        // every frame of the title view.
        draw_loading_screen("");
        if (show_hud) draw_overlay(slot);
        break;
    }
}

// Step 3 of a frame; 0 when the frame could not be shown.
int draw_frame() {
    VelkFrame* frame = velk_begin_frame(game_window);
    // Having no frame to draw into does not count as a failure: run_frame still measures time and
    // runs its steps, and the next frame tries again.
    if (!frame) return 1;
    viewport_size[0] = frame->width;
    viewport_size[1] = frame->height;
    if (current_video_mode == 1) {
        window_width = frame->width;
        window_height = frame->height;
    }
    set_projection((float)frame->width, (float)frame->height, (float)fov_option.value);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_view();
    // The picture of world, HUD and overlay, before the texts and menus.
    int video = record_video && recording_runs();
    if (video || screenshot_requested) capture_drawn_frame(video);
    if (paused && show_paused_text) draw_centred_line(PAUSED_TEXT_LINE, "Paused");
    if (viewed_rider_local && race_online() && race_entry_slot == NO_SLOT)
        draw_centred_line(BOTTOM_TEXT_LINE, "Warmup mode - collisions disabled");
    draw_menu();
    if (glfinish_mode) glFinish();
    return velk_end_frame(game_window) != 0;
}

}  // namespace

void feed_engine_sounds() {
    if (!sound_device) return;
    float base;
    if (paused || view_mode == VIEW_EDITOR)
        base = 0;
    else if (!menu_open())
        base = 1;
    else
        base = viewed_rider_local ? 0.0f : 0.25f;
    // Both volume options count in tenths. Spectating under a menu with volume_option at 8, v is
    // 0.25 * 0.8 = 0.2; comp_volume_option at 5 then gives the other bikes 0.1.
    float v = base * float(volume_option.value) * 0.1f;
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        if (!riders[slot] || !engine_sounds[slot].voice) continue;
        // The ghost test comes first, so a ghost is silent even when it is the viewed rider.
        float volume = is_ghost_rider(slot) ? 0.0f
                       : slot == viewed() ? v
                                          : v * float(comp_volume_option.value) * 0.1f;
        synthesize_engine_sound(slot, riders[slot], &engine_sounds[slot], volume);
    }
    velk_sound_update(sound_device);
}

namespace {

// The bounds double: bucket 0 holds times below one tick, bucket 1 from 1 to below 2, bucket 2
// from 2 to below 4, and the last one 64 ticks and more. A frame of 3 ticks lands in bucket 2.
int histogram_bucket(double e) {
    for (int k = 0; k < FRAME_TIME_BUCKETS - 1; k++)
        if (e < double(1 << k) * tick_dt) return k;
    return FRAME_TIME_BUCKETS - 1;
}

// Steps 5 and 6 of a frame: the wall time this frame owes, and now.
double measure_frame_time(double* now) {
    *now = loop_time();
    double e = *now - last_frame_time;
    // Counted before any sleep or clamp, so the histogram shows the raw time between frames, while
    // the minimum and maximum below hold the time owed.
    frame_time_histogram[histogram_bucket(e)]++;
    // Online, lock_fps and warp_mode have no effect: both owe a fixed time per frame, whereas the
    // server's clock runs on with the wall time.
    if (!race_online() && lock_fps > 0) {
        double frame = 1.0 / lock_fps;
        if (e < frame) {
            sleep_for(frame - e);
            *now = loop_time();
        }
        // A frame slower than 1 / lock_fps owes no more than that either, so the game slows down
        // and the number of steps per frame stays steady: at 32 fps a frame owes 1/32 s, or 4
        // ticks.
        e = frame;
    } else if (!race_online() && warp_mode) {
        e = WARP_FRAME_STEPS * tick_dt;
    } else {
        // A sleep may end early, so the clock is read again until a whole tick has passed.
        while (e < tick_dt) {
            sleep_for(tick_dt - e);
            *now = loop_time();
            e = *now - last_frame_time;
        }
        // The excess is dropped, not carried over, since the next frame is measured from now.
        // After a long stall the game falls behind the wall clock instead of running a burst of
        // steps.
        if (e > MAX_FRAME_TIME) e = MAX_FRAME_TIME;
    }
    if (e < frame_time_min) frame_time_min = e;
    if (e > frame_time_max) frame_time_max = e;
    return e;
}

// Step 9 of a frame.
void follow_mouse() {
    update_window_state(game_window);
    if (menu_open()) {
        int moved = mouse_pos[0] != previous_mouse[0] || mouse_pos[1] != previous_mouse[1];
        // A held button reports a drag just when the pointer moved, while hovering is checked on
        // every frame under a menu, even with the pointer at rest.
        if (mouse_button_held) {
            if (moved) menu_key(MENU_DRAG_CODE);
        } else {
            menu_hover();
        }
    }
    // Kept up to date with the menu closed too, so that opening one does not count earlier
    // movement as a drag.
    previous_mouse[0] = mouse_pos[0];
    previous_mouse[1] = mouse_pos[1];
}

// The laps of the leader, for the warp restarts.
int leader_laps() {
    if (standings_count <= 0) return 0;
    int gates = standings[0].gates_passed;
    if (gates < first_lap_length || normal_lap_length <= 0) return 0;
    // The first lap has its own gate count. With first_lap_length 12 and normal_lap_length 10, 11
    // gates are no lap, 12 gates one, and 22 gates (22 - 12) / 10 + 1 = 2.
    return (gates - first_lap_length) / normal_lap_length + 1;
}

// Step 12 of a frame: a warped race that reached its finish starts again
// with the line-up moved one gate on.
void restart_warped_race() {
    if (!warp_mode || view_mode == VIEW_TITLE || leader_laps() < finish_lap) return;
    // Rotates the line-up by one: A B C D becomes D A B C. The loop runs from the end down so that
    // no entry is overwritten before it has been copied.
    int last = next_lineup[MAX_RIDERS - 1];
    for (int i = MAX_RIDERS - 1; i > 0; i--) next_lineup[i] = next_lineup[i - 1];
    next_lineup[0] = last;
    // The race length goes over in ticks: 10 minutes are 600 s, or 76800 ticks of 1/128 s.
    start_race(next_lineup, 0, record_option.selected, int(minutes_option.value * 60 / tick_dt),
               int(laps_option.value), skill_option.selected);
}

// Step 5 of a step: axes read, then the nine controls summed.
void sum_controls() {
    for (ControlMapping& mapping : control_mappings) {
        const ControlBinding* binding = mapping.binding;
        // Mappings without an axis are left alone: they keep the 0 or 1 dispatch_event gave them
        // until the key's next event.
        if (!binding || !binding->axis) continue;
        mapping.value = binding_axis_value(binding, velk_axis_read(binding->axis));
    }
    // Several mappings may feed one control: two held keys with scales -1 and +1 cancel to 0.
    for (const ControlMapping& mapping : control_mappings)
        if (mapping.binding && mapping.control >= 0 && mapping.control < CONTROL_COUNT)
            control_values.*control_fields[mapping.control] += mapping.value * mapping.scale;
}

void take_events(double w, double now) {
    int code, pressed;
    // A step still in the past takes just the events up to w and leaves later ones to the steps
    // they belong to. The last step of a frame has w at or beyond now and empties the queue.
    if (w < now) {
        int s, us;
        split_seconds(w, &s, &us);
        while (velk_next_event_until(game_window, &code, &pressed, s, us)) dispatch_event(code, pressed);
    } else {
        while (velk_next_event(game_window, &code, &pressed)) dispatch_event(code, pressed);
    }
}

}  // namespace

double loop_time() {
    int s, us;
    velk_get_time(&s, &us);
    return s + us * 1e-6;
}

void enter_main_loop() {
    step_clock = 0;
    step_target = 0;
    last_frame_time = loop_time();
    previous_menu_screen = menu_screen;
    for (int i = 0; i < CONTROL_MAPPING_COUNT; i++) control_mappings[i] = binding_table[i];
    for (ControlMapping& mapping : control_mappings) mapping.value = 0;
}

// x is the lag in seconds behind the tick before the server's estimated one, so the factor settles
// at 1 with the race one tick behind. Before the start a lag of 0.5 s gives 1 + 3 * 0.5 = 2.5.
// During the race the catch-up is gentle: 0.05 s gives 1.05, and from 0.125 s on it stays at
// 1.125. A race ahead by 0.5 s runs at 0.75, and by 1 s or more at half speed.
float online_clock_factor() {
    if (!race_online()) return 1;
    float x = float(tick_dt * double(server_tick_estimate - race_tick - 1));
    auto clamp01 = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    if (x >= 0 && race_tick < race_start_tick) return 1 + 3 * clamp01(x);
    if (x >= 0) return 1 + 0.125f * clamp01(8 * x);
    return 0.5f + 0.5f * clamp01(x + 1);
}

// Leaving the editor: the ground may have risen under a bike, so every bike
// is lifted clear of the finished terrain, then let down the 1/8 ft it was
// lifted beyond its first raise.
void reseat_bikes() {
    if (!current_terrain) return;
    // Must come before the bikes are raised, or they would be cleared against ground heights that
    // are out of date.
    terrain_full_update(current_terrain);
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        BikeInstance* bike = riders[slot];
        if (!bike) continue;
        translate_bike(bike, 0, 0.125f, 0);
        raise_bike_clear_of_ground(bike);
        translate_bike(bike, 0, -0.125f, 0);
    }
}

void cycle_view() {
    switch (view_mode) {
    case VIEW_RIDER:
        view_mode = editor_enabled ? VIEW_EDITOR : VIEW_CHASE;
        break;
    case VIEW_EDITOR:
        reseat_bikes();
        view_mode = VIEW_CHASE;
        break;
    case VIEW_CHASE:
        // For a local rider with a bike, choose_view turns this back into VIEW_RIDER before the
        // next drawing, so Tab skips the TV view there.
        view_mode = VIEW_TV;
        break;
    case VIEW_TV:
        view_mode = VIEW_RIDER;
        break;
    default:
        break;
    }
}

void switch_viewed_rider(int direction) {
    if (standings_count <= 0) return;
    // A local player stays on their own bike, except online without a race entry or in spy_mode.
    if (viewed_rider_local && !(race_online() && race_entry_slot == NO_SLOT) && !spy_mode) return;
    // A viewed slot missing from the standings counts as one past the end, so either direction
    // then lands on the last rider. The clamps below stop at both ends rather than wrapping round.
    int at = standings_count;
    for (int i = 0; i < standings_count; i++)
        if (standings[i].slot == viewed_slot) {
            at = i;
            break;
        }
    at += direction;
    if (at < 0) at = 0;
    if (at > standings_count - 1) at = standings_count - 1;
    viewed_slot = standings[at].slot;
}

void select_digit_camera(int digit) {
    int count = track_cameras.count;
    // Digit 1 picks camera 0, and a digit beyond the count picks the last one: 7 with 4 cameras
    // gives 3. Digit 0, or a track without cameras, gives -1.
    camera_index = (digit < count ? digit : count) - 1;
}

void dispatch_event(int code, int pressed) {
    // A close request (the window's close box, SIGINT) ends the game before
    // any capture or menu could take it as a key.
    if (code == VELK_CODE_CLOSE) {
        if (pressed) quit_requested = 1;
        return;
    }
    // A screen opened by an earlier event shows up here at the next one. The flag tells the menu
    // code that the screen is new in this frame; run_frame clears it before its steps.
    if (menu_screen != previous_menu_screen) {
        previous_menu_screen = menu_screen;
        menu_screen_changed = 1;
    }
    // Done before a capture or a menu can return, so a key released under a menu still drops its
    // control to 0 instead of leaving it stuck.
    for (ControlMapping& mapping : control_mappings)
        if (mapping.binding && bound_to(*mapping.binding, code)) mapping.value = pressed ? 1.0f : 0.0f;
    if (code == menu_keys[MENU_KEY_CURSOR_LEFT]) mouse_button_held = pressed;
    int esc = code == menu_keys[MENU_KEY_ESC];
    // While a binding is being captured each press belongs to the capture, so Esc cancels it
    // without also closing the menu.
    if (watched_binding && pressed) {
        if (esc) {
            cancel_axis_capture();
        } else {
            axis_capture_key(code);
        }
        return;
    }
    // There is no return here: an Esc that opens the main menu goes on into menu_key, and one that
    // closes a menu goes on to the game keys.
    if (esc && pressed) {
        menu_screen = menu_open() ? MENU_CLOSED : MENU_MAIN;
        menu_row = 0;
    }
    if (menu_open()) {
        if (!pressed) return;
        menu_key(code);
        recheck_title_view();
        return;
    }
    // Comes before the title view returns, so the console opens without a track too.
    if (pressed && bound_to(console_binding, code) && view_mode != VIEW_EDITOR) {
        menu_screen = MENU_CONSOLE;
        menu_row = 0;
        return;
    }
    if (view_mode == VIEW_TITLE) return;
    // The editor takes its keys first; what it leaves (Tab) goes on below.
    if (view_mode == VIEW_EDITOR && editor_key(code, pressed)) return;
    if (pressed && bound_to(pause_binding, code) && !connect_host) {
        paused = !paused;
        return;
    }
    // step_game leaves a paused race alone, so this call is what moves it on by one step.
    if (pressed && bound_to(step_binding, code) && paused) {
        step_race();
        return;
    }
    if (pressed && code == '\t') {
        cycle_view();
        return;
    }
    if (pressed && bound_to(rewind_binding, code)) {
        seek_demo(-1);
        return;
    }
    if (pressed && bound_to(skip_binding, code)) {
        seek_demo(+1);
        return;
    }
    if (pressed && bound_to(prev_binding, code)) {
        switch_viewed_rider(-1);
        return;
    }
    if (pressed && bound_to(next_binding, code)) {
        switch_viewed_rider(+1);
        return;
    }
    if (pressed && bound_to(screenshot_binding, code) && view_mode != VIEW_EDITOR) {
        save_screenshot();
        return;
    }
    if (pressed && code >= '0' && code <= '9') select_digit_camera(code - '0');
}

namespace {

// Steps 1 to 12 of a step but for the sound recording.
void step_game(double now) {
    // Advanced before w is taken, so w is the wall time at which this step ends. A frame owing 4
    // ticks gives its steps now - 3, now - 2, now - 1 and now, in ticks.
    step_clock += tick_dt;
    // In double: the platform clock counts 64-bit microseconds, and a
    // single-precision wall time would put events into the wrong step after
    // a few hours.
    double w = now - (step_target - step_clock);
    // sum_controls adds to these fields, so they have to start each step at 0.
    control_values = ControlInputs{};
    take_events(w, now);
    if (watched_binding) update_axis_capture();
    sum_controls();

    int slot = viewed();
    if (viewed_rider_local && menu_open() && !connect_host) return;   // the race stands still under an offline menu
    bool step_on = true;
    if (view_mode == VIEW_EDITOR) {
        editor_update();
        // Offline the race stands still in the editor. Online it goes on: step_on just withholds
        // the controls, and the network update and the race step below still run.
        if (!connect_host) return;
        paused = 0;
        step_on = false;
    }
    if (step_on && !menu_open() && view_mode != VIEW_TITLE) {
        if (!viewed_rider_local) {
            if (view_mode == VIEW_CHASE) chase_camera_controls(control_values);
            if (view_mode == VIEW_TV) tv_camera_controls(control_values);
        } else {
            if (time_trial_mode && control_values.back_up > 0.5f && time_trial_abort_option.selected == 1)
                restart_time_trial();
            if (rider_kinds[slot] == SLOT_LOCAL && riders[slot]) apply_controls(riders[slot], control_values);
        }
    }
    if (step_on && connect_host) paused = 0;
    update_network_client();
    recheck_title_view();
    if (!paused && view_mode != VIEW_TITLE && (!race_online() || server_tick_estimate > 0)) step_race();
}

}  // namespace

void run_step(double now) {
    step_game(now);
    // One block of sound for every step while the picture runs, whether or
    // not the race stepped (under an offline menu, in the editor, online
    // before the server's tick is known), so sound and picture stay together.
    if (sound_device && recording_runs()) write_audio_block(sound_device);
}

LoopResult run_frame() {
    // Looked at once per frame, so a quit requested during a step takes effect after the remaining
    // steps of that frame.
    if (quit_requested) return LOOP_QUIT;
    choose_view();
    if (!draw_frame()) return LOOP_FRAME_FAILED;
    feed_engine_sounds();
    double now;
    double e = measure_frame_time(&now) * online_clock_factor();
    // Steps are whole, so step_clock may run past the target, and the surplus counts towards the
    // next frame: owing 2.5 ticks twice runs 3 steps, then 2.
    step_target += e;
    game_time += e;
    // now was read before the steps run, so the time they take is owed by the next frame.
    last_frame_time = now;
    follow_mouse();
    menu_screen_changed = 0;
    previous_menu_screen = menu_screen;
    while (step_clock < step_target) run_step(now);
    restart_warped_race();
    if (view_mode != VIEW_TITLE) {
        if (current_terrain) terrain_frame_upkeep(current_terrain);
        // Message lines go one at a time, at least 5 s of game time apart, not all at once.
        if (message_expiry < game_time && message_visible > 0) {
            message_expiry = game_time + 5;
            message_visible--;
        }
    }
    return LOOP_CONTINUES;
}

LoopResult run_main_loop() {
    for (;;) {
        LoopResult result = run_frame();
        if (result != LOOP_CONTINUES) return result;
    }
}
