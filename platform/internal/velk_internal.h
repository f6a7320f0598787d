// The platform layer's internals, for its own files and its tests only:
// the backend seam to the system services under it, the SDL2 side, and the
// keyboard scan codes.  Everything else uses the public headers beside this
// folder (platform/velk.h and the others).
#pragma once
#include <cstdint>

// ---- The backend ------------------------------------------------------------
// The seam between the platform layer and the system services under it:
// display modes, the keyboard layout's key names, the pointer and the
// controller roll call.  The SDL2 backend is the default; tests install
// their own table.

struct VelkWindow;

struct VelkModeInfo {
    int width, height, bits_per_pixel, refresh_rate;
};

struct VelkBackend {
    // The desktop's (registry) display mode; 0 when it cannot be read.
    int (*desktop_mode)(VelkModeInfo* mode);
    int (*mode_count)();
    int (*mode_at)(int index, VelkModeInfo* mode);
    // The current layout's name of a key (scan code, extended + 0x100), or
    // NULL / empty when the system has none.
    const char* (*key_name)(int scan_code);
    // The pointer in the window's client coordinates; 0 when unknown.
    int (*cursor_position)(VelkWindow* window, int* x, int* y);
    // Finds the controllers and hands each to velk_add_device; all kinds
    // of device when sticks_only is 0.
    void (*roll_call)(VelkWindow* window, int sticks_only);
};

extern const VelkBackend velk_sdl_backend;
extern const VelkBackend* velk_backend;

// Installs a backend (NULL: the SDL one) and forgets what was built from the
// previous one (the key-name cache and the display-mode list).
void velk_set_backend(const VelkBackend* backend);

// ---- SDL2 -------------------------------------------------------------------
// Starting SDL's subsystems, its event times on the platform clock, and the
// controller sources fed from SDL's joystick and mouse events.

union SDL_Event;

// SDL_InitSubSystem without SDL's own signal handlers; 1 on success.
int velk_sdl_start(uint32_t subsystems);
// An SDL event time (milliseconds of SDL's counter) on the platform clock,
// in milliseconds; never later than the clock.
uint32_t velk_sdl_event_ms(uint32_t sdl_ticks);
// Hands SDL joystick and mouse events to the controller sources; 1 when one
// of them took the event.
int velk_sdl_device_event(const SDL_Event* event);

// ---- Scan codes -------------------------------------------------------------
// SDL's key positions translated to the set-1 scan codes of the key events
// (extended keys + 0x100), so that key codes and names read the same on
// every keyboard driver.

// The scan code of an SDL scancode, or 0 when the key has none.
int velk_scan_code_from_sdl(int sdl_scancode);
// The SDL scancode of a scan code (0..0x1ff), or 0 (unknown) when none.
int velk_sdl_from_scan_code(int scan_code);
