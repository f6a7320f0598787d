// The platform layer, as one header: the clock, the log file and options,
// the window and frames, input events, names and devices, display modes and
// the sound drivers.  Every function of the layer carries the prefix velk_.
#pragma once
#include "platform/clock.h"
#include "platform/log_options.h"
#include "platform/sound_driver.h"
#include "platform/window.h"
#include "platform/events.h"
#include "platform/input_names.h"
#include "platform/input_devices.h"
#include "platform/display_modes.h"
