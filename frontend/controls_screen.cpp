#include "frontend/controls_screen.h"

#include "engine/game_clock.h"
#include "platform/velk.h"

ControlBinding* watched_binding = nullptr;
const char* captured_key_name = nullptr;
double captured_key_time = 0.0;

// The axes are not watched yet: nothing to look at.
void update_axis_capture() {}

void cancel_axis_capture() {
    watched_binding = nullptr;
    captured_key_name = nullptr;
    if (debug_level >= 1) velk_log("Done watching pots\n");
}
