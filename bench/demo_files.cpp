// Demo files on the sample track with robot races: the cost per tick of
// recording forty riders and the size of their demo, reading a demo ahead
// into the history rings, seeking 10 s back and forth in a ten-minute
// forty-rider demo, and eighty robots racing while an eighty-rider demo
// plays in the other gates.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bench/bench_sample.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/streams.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "platform/clock.h"
#include "race/demo_files.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

static std::string demo_path;

static void start(int robots, int use_demo, int record) {
    std::vector<int> kinds(MAX_RIDERS, LINEUP_EMPTY);
    for (int i = 0; i < robots; i++) kinds[i] = LINEUP_ROBOT;
    race_tick = 0;
    start_race(kinds.data(), use_demo, record, 0, 3, 2);
}

static long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

int main() {
    std::string user = open_bench_sample("demo_files");
    demo_path = user + "/Dirtvale/demos/default.dvdemo";

    // Forty robots off the line for ten seconds, recorded; then ten minutes
    // of their recording alone, timed: one call a tick, as the race step
    // makes it.
    const int FIELD = 40;
    start(FIELD, 0, 1);
    if (!track_folder || !riders[FIELD - 1] || !demo_writer) {
        fprintf(stderr, "demo_files: no sample track\n");
        return 1;
    }
    race_tick = race_start_tick;
    for (int t = 0; t < 10 * 128; t++) step_race();
    const long before = ftell(demo_writer->file);
    const int MINUTES = 10, TICKS = MINUTES * 60 * 128;
    int64_t spent = 0;
    for (int t = 0; t < TICKS; t++) {
        race_tick++;
        const int64_t t0 = velk_time_us();
        record_demo_states(0);
        spent += velk_time_us() - t0;
    }
    const long recorded = ftell(demo_writer->file) - before;
    stop_demo_recording();
    printf("demo_record_40_riders: %.2f us\n", spent / (double)TICKS);
    printf("demo_size_40_riders: %.2f MB/min\n", recorded / 1e6 / MINUTES);

    // Reading it all ahead into the rings, the clock moved on a tick at a
    // time (no race step).
    start(0, 1, 0);
    const int last = race_tick + 12 * 60 * 128;
    spent = 0;
    while (race_tick < last && !demo_reader.ended) {
        race_tick++;
        const int64_t t0 = velk_time_us();
        read_demo_ahead();
        spent += velk_time_us() - t0;
    }
    printf("demo_read: %.0f MB/s\n", file_size(demo_path) / 1e6 / (spent * 1e-6));

    // At the end of the ten minutes: 10 s back, five times, then 10 s on.
    const int SEEKS = 5;
    int64_t t0 = velk_time_us();
    for (int i = 0; i < SEEKS; i++) seek_demo(-10);
    printf("demo_seek_back_10s: %.2f ms\n", (velk_time_us() - t0) / 1000.0 / SEEKS);
    t0 = velk_time_us();
    seek_demo(10);
    printf("demo_seek_forward_10s: %.1f ms\n", (velk_time_us() - t0) / 1000.0);

    // Eighty robots recorded for two seconds from the drop, then eighty
    // robots racing while that demo plays in the gates behind them.
    const int HALF = 80, MEASURED = 160;
    start(HALF, 0, 1);
    race_tick = race_start_tick;
    for (int t = 0; t < MEASURED + 128; t++) step_race();
    stop_demo_recording();
    start(HALF, 1, 0);
    if (!riders[2 * HALF - 1]) {
        fprintf(stderr, "demo_files: the demo riders did not all start\n");
        return 1;
    }
    race_tick = race_start_tick;
    read_demo_ahead();
    t0 = velk_time_us();
    for (int t = 0; t < MEASURED; t++) step_race();
    const double seconds = (velk_time_us() - t0) * 1e-6;
    printf("race_against_demo_160_ticks: %.0f ticks/s\n", MEASURED / seconds);
    printf("race_against_demo_160_ticks_realtime: %.2f x\n", MEASURED / seconds / 128.0);
    end_session();
    return 0;
}
