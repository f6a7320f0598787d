// The SDL2 side of the platform layer: starting SDL's subsystems, its
// event times on the platform clock, and the controller sources fed from
// SDL's joystick and mouse events.
#pragma once
#include <cstdint>

union SDL_Event;

// SDL_InitSubSystem without SDL's own signal handlers; 1 on success.
int velk_sdl_start(uint32_t subsystems);
// An SDL event time (milliseconds of SDL's counter) on the platform clock,
// in milliseconds; never later than the clock.
uint32_t velk_sdl_event_ms(uint32_t sdl_ticks);
// Hands SDL joystick and mouse events to the controller sources; 1 when one
// of them took the event.
int velk_sdl_device_event(const SDL_Event* event);
