// The lap time of the scripted test rider on the generated sample track:
// three laps from a rolling start at the finish line on "yz250f(2016)" with
// the test rider's setup (the tests' course rider), in race ticks.  The
// figure is the mean of the three laps; a crash is reported and fails.
#include <stdio.h>

#include <string>

#include "physics/bike_instance.h"
#include "tests/support/course_ride.h"

int main() {
    std::string tmp = std::string(DV_BENCH_DATA_DIR) + "../bench-tmp/";
    if (!course_ride_load(DV_BENCH_DATA_DIR, tmp.c_str())) {
        fprintf(stderr, "sample_lap: no sample track in %s\n", DV_BENCH_DATA_DIR);
        return 1;
    }
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    rider_setup(bike, 1);
    LapRun run = ride_course_laps(bike, 3, 3 * 180.0);
    free_bike(bike);
    course_ride_unload();
    if (run.crashes || run.lap_seconds.size() != 3) {
        fprintf(stderr, "sample_lap: the rider went down at %.0f ft after %.1f s\n", run.crash_s, run.seconds);
        return 1;
    }
    double sum = 0;
    for (float s : run.lap_seconds) sum += s;
    printf("sample_lap_scripted: %.2f seconds\n", sum / run.lap_seconds.size());
    return 0;
}
