// The seam between the platform layer and the system services under it:
// display modes, the keyboard layout's key names, the pointer and the
// controller roll call.  The SDL2 backend is the default; tests install
// their own table.
#pragma once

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
