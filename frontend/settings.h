// Settings and state of the front end.  The front end sets them from the
// configuration, the menus and the command line; the defaults here are the
// game's defaults.  The settings lower layers read are declared with them:
// the clock and debug level in engine/game_clock.h, the message line limit
// in engine/core_utils.h, the texture, shader and window state the engine
// services read in engine/engine_settings.h, the track's in
// track/track_settings.h, the roost's in physics/roost.h and the bike-setup
// options in physics/bike_setup_options.h.  The front end's own option
// records are in frontend/option_records.h.
#pragma once
#include "engine/engine_settings.h"
#include "frontend/option_records.h"
