// Display modes and the switching between windowed and fullscreen
// presentation.  Requests are posted to the window procedure, so they work
// the same with and without a window thread.
#pragma once
#include <cstdint>

struct VelkWindow;

struct VelkDisplayMode {
    int32_t width, height, bits_per_pixel;
};

// The modes of the machine, the desktop's first; ends with {0, 0, 0}.
// Built once; NULL when memory ran out (the next call tries again).
const VelkDisplayMode* velk_display_modes();
// Forgets the list (tests, or a new backend).
void velk_forget_display_modes();

// Posts a switch to fullscreen (flags hold VELK_WINDOW_FULLSCREEN) or to a
// window of the given client size; 0 x 0 means the desktop's size.
int velk_set_display(VelkWindow* window, int width, int height, int flags);

// The desktop size; 0 when it could not be read and 640 x 480 was given.
int velk_desktop_size(int* width, int* height);

// The fullscreen size for a request: among the listed modes at least as
// large, the one with the least excess (the first of equals, bits per pixel
// not compared); 0 x 0, no fitting mode or no list gives the desktop size.
// Returns 1 when the result is the desktop size.
int velk_choose_fullscreen_size(const VelkDisplayMode* modes, int width, int height, int desktop_width,
                                int desktop_height, int* out_width, int* out_height);

// Run by the window procedure: the display requests and the teardown.
void velk_enter_fullscreen(VelkWindow* window, int width, int height);
void velk_enter_windowed(VelkWindow* window, int width, int height);
void velk_restore_desktop_mode(VelkWindow* window);
