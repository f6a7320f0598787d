// The game's start-up and shutdown as a player meets them, on an X server of
// its own (1280 x 720), from a fresh user folder each time:
//   startup_to_title             start until the title picture is on the screen
//   startup_to_first_race_frame  start with --track sample until the first
//                                video frame of the race is out
//   shutdown                     SIGINT until the process ended (with its
//                                one-second pause)
//   loop_overhead                one frame of 16 fixed steps with no race and
//                                nothing drawn, in process
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "frontend/bindings.h"
#include "frontend/main_loop.h"
#include "frontend/menus.h"
#include "platform/velk.h"
#include "tests/support/game_runs.h"
#include "track/track_settings.h"

#include <SDL2/SDL.h>

namespace {

const std::string SCRATCH = "/tmp/dv-bench-startup-" + std::to_string(getpid()) + "/";
const std::string GAME = DV_GAME_BINARY;

double shut_down(game_runs::GameRun& run) {
    run.signal(SIGINT);
    double asked = game_runs::now_seconds();
    if (!run.wait_end() || run.status != 0) return -1;
    return (run.ended - asked) * 1000;
}

int64_t fake_us = 0;
int64_t fake_clock() { return fake_us; }

// Frames of 16 steps in a window that shows nothing (hidden), on a fake
// clock that owes 0.125 s every frame.
double loop_overhead_us(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
    setenv("VELK_LOGFILE", "/dev/null", 1);
    game_window = velk_gl_window_create("dirtvale-bench-loop", 640, 480, 32, 0, 24, 0, 0);
    if (!game_window) return -1;
    SDL_HideWindow(velk_get_native_window(game_window));
    resolve_bindings(game_window);
    menu_screen = MENU_CLOSED;
    fake_us = 1000000;
    velk_set_clock_source(fake_clock);
    enter_main_loop();
    const int frames = 2000;
    double start = game_runs::now_seconds();
    for (int i = 0; i < frames; i++) {
        fake_us += 125000;
        run_frame();
    }
    double per_frame = (game_runs::now_seconds() - start) / frames * 1e6;
    velk_set_clock_source(nullptr);
    release_binding_axes();
    velk_gl_window_destroy(game_window);
    game_window = nullptr;
    return per_frame;
}

}  // namespace

int main() {
    system(("mkdir -p '" + SCRATCH + "'").c_str());
    game_runs::OwnDisplay display(1280, 720, SCRATCH);
    if (display.name.empty()) {
        fprintf(stderr, "startup: Xvfb could not start\n");
        return 1;
    }
    std::vector<std::string> env = {"DISPLAY=" + display.name};

    game_runs::GameRun title;
    title.folder = SCRATCH + "title/";
    title.start(GAME, {"--nosound"}, env);
    std::string screen = SCRATCH + "Xvfb_screen0";
    if (game_runs::wait_until([&] { return game_runs::picture_on_screen(screen, 1280, 720); }, 60))
        printf("startup_to_title: %.0f ms\n", (game_runs::now_seconds() - title.started) * 1000);
    else
        fprintf(stderr, "startup: the title never showed\n");
    double title_shutdown = shut_down(title);

    game_runs::GameRun race;
    race.folder = SCRATCH + "race/";
    race.start(GAME, {"--track", "sample", "--lock-fps", "32", "--record-video", "--nosound"}, env);
    const long first_frame = 1280 * 720 * 3 + 15;
    if (game_runs::wait_until([&] { return game_runs::file_size(race.out_path()) >= first_frame; }, 60))
        printf("startup_to_first_race_frame: %.0f ms\n", (game_runs::now_seconds() - race.started) * 1000);
    else
        fprintf(stderr, "startup: no race frame came\n");
    double race_shutdown = shut_down(race);
    printf("shutdown: %.0f ms\n", race_shutdown > title_shutdown ? race_shutdown : title_shutdown);

    printf("loop_overhead: %.1f us/frame\n", loop_overhead_us(display.name));
    system(("rm -rf '" + SCRATCH + "'").c_str());
    return 0;
}
