/*
 * Takes the program from its command line to the point where the main loop may run. start_game
 * finds the data, sets defaults, reads the configuration and then the command line, builds the
 * track, demo and series lists, opens window and sound, shows a first frame and sets up bindings
 * and physics. On the way it sets the flags of startup_state, each only after its resource exists,
 * because shut_down_game releases by them. The track and demo lists are both filtered from
 * list_data_files. A race is started here only when a track or a demo was named.
 */
#include "frontend/startup.h"

#include <GL/gl.h>
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "editor/editor_hooks.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/models.h"
#include "engine/streams.h"
#include "engine/texture_manager.h"
#include "frontend/build_label.h"
#include "frontend/camera_keys.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/bindings.h"
#include "frontend/choice_lists.h"
#include "frontend/command_line.h"
#include "frontend/config_file.h"
#include "frontend/engine_sound.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/loading_screen.h"
#include "frontend/main_loop.h"
#include "frontend/multiplayer_menu.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "frontend/recording.h"
#include "frontend/settings.h"
#include "frontend/shutdown.h"
#include "physics/bike_definitions.h"
#include "physics/collision_shapes.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "physics/roost.h"
#include "physics/server_flags.h"
#include "platform/velk.h"
#include "race/demo_files.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_seams.h"
#include "race/race_start.h"
#include "race/series_files.h"
#include "track/ground_compose_cpu.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

StartupState startup_state;
// Parallel arrays: entry i of demo_base_names is the shown name of entry i of demo_paths.
GrowArray demo_paths = {nullptr, 0, 0, sizeof(const char*)};
GrowArray demo_base_names = {nullptr, 0, 0, sizeof(const char*)};

namespace {

// Polled 1/16 s apart, 162 attempts leave 161 waits, so the first frame has about 10 seconds to
// come.
const int FIRST_FRAME_ATTEMPTS = 162;
const int FIRST_FRAME_WAIT_US = 1000000 / 16;
const int ERROR_TEXT_BYTES = 4096;
const int DESC_LINE_BYTES = 1024;   // a "desc" first line is cut to 1023 bytes
const int BACKDROP_LAPS = 1000;

int ends_with(const char* text, const char* ending) {
    // The length test comes first, as a text shorter than the ending would make the comparison
    // start before the text.
    size_t n = strlen(text), m = strlen(ending);
    return n >= m && strcmp(text + n - m, ending) == 0;
}

// The first line of the track's "desc" file, or NULL when it can't be read.
char* read_description(const char* folder) {
    size_t n = strlen(folder);
    // n + 7 holds the @, the folder, the five characters of /desc and the final zero.
    char* name = (char*)alloc_or_die(n + 7);
    snprintf(name, n + 7, "@%s/desc", folder);
    Stream* s = open_stream(name, "rb");
    free(name);
    if (!s) return nullptr;
    char* line = (char*)alloc_or_die(DESC_LINE_BYTES);
    int length = 0;
    for (;;) {
        int c = read_char(s);
        // A negative value from read_char ends the line too, and the length test leaves room for
        // the terminator. An empty first line gives an empty string, not NULL.
        if (c < 0 || c == '\r' || c == '\n' || c == 0 || length == DESC_LINE_BYTES - 1) break;
        line[length++] = (char)c;
    }
    line[length] = 0;
    close_stream(s);
    return line;
}

// Copies length bytes that need not end in a zero, so callers can cut a piece out of a longer
// name. The caller owns the copy.
char* copy_text(const char* text, size_t length) {
    char* copy = (char*)alloc_or_die(length + 1);
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

int compare_names(const char* a, const char* b) {
    for (;; a++, b++) {
        // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
        // undefined.
        int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
        if (x != y || !x) return x - y;
    }
}

// Step 20: the demo files of the data and their base names.
void build_demo_list(const char* const* names) {
    grow_array_init(&demo_paths, sizeof(const char*));
    grow_array_init(&demo_base_names, sizeof(const char*));
    for (const char* const* p = names; p && *p; p++) {
        const char* name = *p;
        // Passing both tests guarantees a slash and a dot, so neither strrchr below returns NULL;
        // demos/oak/run.dvdemo is shown as run.
        if (strncmp(name, "demos/", 6) != 0 || !ends_with(name, ".dvdemo")) continue;
        const char* base = strrchr(name, '/') + 1;
        const char* dot = strrchr(base, '.');
        char* shown = copy_text(base, size_t(dot - base));
        const char* interned_path = intern_string(name);
        const char* interned_base = intern_string(shown);
        free(shown);
        grow_array_append(&demo_paths, &interned_path);
        grow_array_append(&demo_base_names, &interned_base);
        if (debug_level >= 1) velk_log("%s -> %s\n", name, interned_base);
    }
}

// Step 22: the track to race is the one --track named, else the one of
// the configuration; without a match the choice keeps its entry.
void preselect_track() {
    const char* wanted = track_folder ? track_folder : config_track_name;
    if (!wanted) return;
    for (int i = 0; i < track_count; i++)
        if (strcmp(track_folders[i], wanted) == 0) {
            track_option.selected = i;
            return;
        }
}

int open_window() {
    // A size, depth or mode that can't open falls back to one that can, so
    // a bad configuration never locks the player out.
    settle_window_request();
    int mode = checked_video_mode(video_mode_option.selected);
    video_mode_option.selected = mode;
    // flags starts as the requested depth and takes the fullscreen bit on top; a missing mode
    // entry leaves the size 0 by 0.
    int width = 0, height = 0, flags = command_line.depth;
    if (mode == VIDEO_MODE_WINDOWED) {
        width = window_width;
        height = window_height;
    } else {
        if (const VideoMode* m = grow_array_item<VideoMode>(&video_modes, mode)) {
            width = m->width;
            height = m->height;
        }
        flags |= VELK_WINDOW_FULLSCREEN;
    }
    game_window = velk_gl_window_create("Dirtvale", width, height, flags, 0, command_line.zdepth, 0, 0);
    if (!game_window) return 0;
    startup_state.window = 1;
    current_video_mode = mode;
    return 1;
}

// Recording audio wins over nosound, and the recorder then becomes sound_device. With nosound
// alone nothing is opened, which is why the closing code tests the pointer first.
void open_sound() {
    if (command_line.record_audio)
        sound_device = open_audio_recording(game_window, command_line.record_audio);
    else if (!command_line.nosound)
        sound_device = velk_sound_open(game_window);
}

// Clearing the pointer after closing means that a second call, or shut_down_game afterwards,
// doesn't close the device twice.
void close_sound_for_exit() {
    if (sound_device) velk_sound_close(sound_device);
    sound_device = nullptr;
}

void destroy_window_for_exit() {
    if (game_window) velk_gl_window_destroy(game_window);
    game_window = nullptr;
}

// The text goes through %s so that a percent sign in it is not taken as a format.
void message_box_for_exit(const char* title, const char* text) { velk_message_box(title, "%s", text); }

// Step 25; 0 when no frame ever came or it could not be shown.
int first_frame() {
    int attempts = 0;
    while (!velk_begin_frame(game_window)) {
        if (++attempts >= FIRST_FRAME_ATTEMPTS) return 0;
        velk_pump_messages(game_window);
        velk_sleep(0, FIRST_FRAME_WAIT_US);
    }
    if (ground_mipmaps_option.selected == 0) ground_mipmaps_enabled = 0;
    start_gl(game_window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return velk_end_frame(game_window) != 0;
}

// Step 12: the four skin lists, each choice showing its list.
void build_skin_lists() {
    for (int kind = 0; kind < VARIANT_LIST_COUNT; kind++) {
        const char* prefix = variant_prefixes[kind];
        // Bike graphics take their prefix from the selected bike. A bike without one, or an index
        // out of range, leaves this kind's list and skin_files entry unbuilt.
        if (kind == VARIANT_BIKE_GRAPHICS) {
            int bike = bike_option.selected;
            prefix = bike >= 0 && bike < BIKE_DEFINITION_COUNT ? bike_texture_prefixes[bike] : nullptr;
            if (!prefix) continue;
        }
        build_variant_choice(kind, prefix, skin_options[kind]);
        skin_files[kind] = grow_array_items<const char*>(&variant_lists[kind].values);
    }
}

// The loop's settings from the command line.
void take_loop_settings() {
    show_hud = !command_line.hidden_hud;
    show_paused_text = !command_line.hidden_pause;
    lock_fps = command_line.lock_fps;
    warp_mode = command_line.warp;
    record_video = command_line.record_video;
    glfinish_mode = command_line.glfinish;
}

void empty_rider_slots() {
    for (int i = 0; i < MAX_RIDERS; i++) {
        riders[i] = nullptr;
        rider_kinds[i] = SLOT_HISTORY;
        next_lineup[i] = LINEUP_EMPTY;
    }
    standings_count = 0;
    // Without a demo, slot 0 gets a robot, so the race start_game begins has a rider; with a demo
    // the lineup stays empty.
    if (!demo_argument) next_lineup[0] = LINEUP_ROBOT;
    close_played_demo();
    stop_demo_recording();
    demo_rider_count = 0;
}

// After every track load: the editor's own set-up, then the scene's ambient
// light for the models that light themselves.
void game_track_loaded(VelkWindow* window, Terrain* terrain) {
    editor_track_events.loaded(window, terrain);
    use_scene_ambient_for_models();
}
void game_track_freed() { editor_track_events.freed(); }
const TrackEvents game_track_events = {game_track_loaded, game_track_freed};

// The race start's engine sounds and its release of older textures and models.
const RaceSeams game_race_seams = {setup_slot_engine_sound, free_engine_voice, release_old_textures, purge_models,
                                   set_engine_gain};

}  // namespace

// Goes over names twice: the first pass sizes the arrays and the second fills them, so both must
// apply the same test. Finding no track returns 0 before the old list is freed, which then stays
// in place.
int build_track_list(const char* const* names) {
    int count = 0;
    for (const char* const* p = names; p && *p; p++)
        if (ends_with(*p, "/terrain.hf") || ends_with(*p, "/terrain.hf.gz")) count++;
    if (count == 0) return 0;
    for (int i = 0; i < track_count; i++) {
        free(track_folders[i]);
        free(track_display_names[i]);
    }
    free(track_folders);
    free(track_display_names);
    track_folders = (char**)alloc_or_die(sizeof(char*) * count);
    track_display_names = (char**)alloc_or_die(sizeof(char*) * count);
    track_count = 0;
    for (const char* const* p = names; p && *p; p++) {
        if (!ends_with(*p, "/terrain.hf") && !ends_with(*p, "/terrain.hf.gz")) continue;
        // Cuts at the last slash, which the test above guarantees: tracks/oak/terrain.hf gives
        // tracks/oak.
        char* folder = copy_text(*p, size_t(strrchr(*p, '/') - *p));
        char* shown = read_description(folder);
        track_folders[track_count] = folder;
        // Either way the name is its own allocation, because the next rebuild frees folder and
        // name separately.
        track_display_names[track_count] = shown ? shown : copy_text(folder, strlen(folder));
        track_count++;
    }
    // An exchange sort keeps equal names (ignoring case) in their order.
    for (int i = 0; i < track_count; i++)
        for (int j = i + 1; j < track_count; j++)
            if (compare_names(track_display_names[i], track_display_names[j]) > 0) {
                // Name and folder swap together, so index i stays the same track in both arrays.
                char* t = track_display_names[i];
                track_display_names[i] = track_display_names[j];
                track_display_names[j] = t;
                t = track_folders[i];
                track_folders[i] = track_folders[j];
                track_folders[j] = t;
            }
    if (debug_level >= 1)
        for (int i = 0; i < track_count; i++) velk_log("%s -> %s\n", track_folders[i], track_display_names[i]);
    // The Track choice shows the names in this order.
    track_option.names = track_display_names;
    track_option.count = track_count;
    // The old index may lie beyond the new list; it then falls back to the first track.
    if (track_option.selected >= track_count) track_option.selected = 0;
    return 1;
}

void show_loading_frame(const char* message) {
    if (!game_window) return;
    VelkFrame* frame = velk_begin_frame(game_window);
    if (!frame) return;
    set_projection((float)frame->width, (float)frame->height, (float)fov_option.value);
    draw_loading_screen(message);
    velk_end_frame(game_window);
}

int start_game(int argc, char** argv) {
    startup_state = StartupState{};
    // Handled before anything is set up, so there is nothing to release on this return.
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        open_home_folder();
        return 0;
    }
    clear_message_ring();
    // Standard output carries the video stream's bytes as they are.
    if (!find_game_data()) {
        velk_message_box("Problem starting Dirtvale", "Can't find game data\n");
        return 1;
    }
    build_label = build_time_label;
    velk_log("Dirtvale version %s\n", build_label);
    check_fixed_files();
    memset(server_name_history, 0, sizeof server_name_history);
    memset(knockout_ticks, 0, sizeof knockout_ticks);
    build_video_mode_list(&video_mode_option);
    detect_mmx();
    if (!has_mmx) velk_log("This CPU does not have MMX!\n");
    apply_stability(int(stability_option.value));
    apply_graphics_preset(0);   // the compatibility column: a first run's values
    build_skin_lists();
    // Defaults such as this one are set before read_config, so that values from the configuration
    // can replace them.
    scene_lighting = default_lighting;
    read_config();
    track_folder = nullptr;
    track_name = nullptr;
    for (EngineSound& sound : engine_sounds) sound.voice = nullptr;
    demo_rider_count = 0;
    derive_graphics_settings();
    char errors[ERROR_TEXT_BYTES];
    int status = parse_command_line(argc, argv, errors, sizeof errors);
    // Printed whether or not the game goes on, and to stderr because standard output is kept for
    // the video stream.
    fputs(errors, stderr);
    // A status of 0 or more ends the program with it; a negative one lets the start-up go on.
    if (status >= 0) {
        if (command_line.open_home) open_home_folder();
        return status;
    }
    take_loop_settings();
    // With a server to join the named track is dropped, so preselect_track uses the configured
    // one.
    if (connect_host) track_folder = nullptr;

    if (!build_track_list(list_data_files())) {
        fputs("No tracks found\n", stderr);
        return 1;
    }
    build_demo_list(list_data_files());
    read_series_list();   // a series that doesn't read is left out
    startup_state.lists = 1;
    preselect_track();
    if (!open_window()) return 1;
    open_sound();
    // Installed once window and sound have been opened, so that running out of memory can close
    // both and still show its message.
    out_of_memory_close_sound = close_sound_for_exit;
    out_of_memory_destroy_window = destroy_window_for_exit;
    out_of_memory_message_box = message_box_for_exit;
    set_track_events(&game_track_events);
    race_seams = &game_race_seams;
    net_seams = &game_net_seams;
    // This failure comes after the window and the lists exist, so it leaves through
    // shut_down_game.
    if (!first_frame()) return shut_down_game(1);
    // Every key code starts at 0, so a name the platform doesn't know binds
    // nothing.
    resolve_bindings(game_window);
    startup_state.axes = 1;

    grow_array_init(&camera_keys, sizeof(CameraKeyframe));
    current_terrain = &terrain_store;
    init_physics_world();
    startup_state.world = 1;

    // The race start opens the demo again; here it only names the track.
    if (demo_argument && open_demo()) {
        track_folder = demo_reader.track;
        close_played_demo();
    }
    empty_rider_slots();
    if (track_folder) {
        // Only whether track_folder was set counts here. A folder from --track has already become
        // track_option.selected, and start_race finds track_folder empty.
        track_folder = nullptr;
        start_race(next_lineup, demo_argument != nullptr, 0, 0, BACKDROP_LAPS, skill_option.selected);
    }
    // Cleared only now, because empty_rider_slots and the start_race call above still test it.
    demo_argument = nullptr;
    view_mode = VIEW_RIDER;
    viewport_size[0] = window_width;
    viewport_size[1] = window_height;
    menu_screen = connect_host ? MENU_CLOSED : MENU_MAIN;
    enter_main_loop();
    return STARTUP_DONE;
}
