#include "frontend/shutdown.h"

#include "engine/core_utils.h"
#include "frontend/bindings.h"
#include "frontend/camera_keys.h"
#include "frontend/config_file.h"
#include "frontend/engine_sound.h"
#include "frontend/gl_startup.h"
#include "frontend/main_loop.h"
#include "frontend/recording.h"
#include "frontend/startup.h"
#include "net/client.h"
#include "platform/velk.h"
#include "race/race_start.h"
#include "race/series_files.h"
#include "track/track_settings.h"

namespace {

// The pause before the process ends, so a player sees the window go.
const int EXIT_PAUSE_SECONDS = 1;

}  // namespace

int shut_down_game(int status) {
    // A network session says goodbye first.
    leave_server();
    if (startup_state.world) {
        // The race, the lines, the riders, the demos, the track (with its
        // cameras), the world and ODE itself.
        end_session();
        startup_state.world = 0;
    }
    if (startup_state.lists) {
        grow_array_free(&camera_keys);
        grow_array_free(&demo_paths);
        grow_array_free(&demo_base_names);
        free_series_list();
        startup_state.lists = 0;
    }
    if (startup_state.axes) {
        release_binding_axes();
        startup_state.axes = 0;
    }
    release_window_state();
    if (sound_device) velk_sound_close(sound_device);
    sound_device = nullptr;
    if (!close_audio_recording()) velk_log("The audio recording could not be written whole\n");
    if (startup_state.window) {
        velk_gl_window_destroy(game_window);
        game_window = nullptr;
        startup_state.window = 0;
    }
    out_of_memory_close_sound = nullptr;
    out_of_memory_destroy_window = nullptr;
    free_engine_sound_tables();
    write_config();
    velk_close_log();
    shutdown_sockets();
    velk_sleep(EXIT_PAUSE_SECONDS, 0);
    return status;
}
