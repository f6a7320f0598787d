/*
 * Builds and caches the list of usable display modes, and moves a window between windowed and
 * fullscreen presentation through SDL. velk_set_display only posts a message;
 * velk_enter_fullscreen and velk_enter_windowed do the actual switch on the window. Entering
 * fullscreen reads the desktop size, picks a size from the cached list, then either keeps the
 * desktop's mode or asks SDL for another one. The list is shared by the whole process and stays
 * until velk_forget_display_modes drops it.
 */
#include "platform/display_modes.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/internal/velk_internal.h"
#include "platform/log_options.h"
#include "platform/window.h"

namespace {

VelkDisplayMode* mode_list = nullptr;

bool usable_bits(int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Size and depth are compared but not the refresh rate, so 800x600x32 at 60 Hz and at 75 Hz become
// one entry.
bool listed(const VelkDisplayMode* list, int n, const VelkModeInfo& m) {
    for (int i = 0; i < n; i++)
        if (list[i].width == m.width && list[i].height == m.height && list[i].bits_per_pixel == m.bits_per_pixel)
            return true;
    return false;
}

}  // namespace

const VelkDisplayMode* velk_display_modes() {
    if (mode_list) return mode_list;
    int count = velk_backend->mode_count ? velk_backend->mode_count() : 0;
    if (count < 0) count = 0;
    // Two entries more than the backend counts: one for the desktop mode and one for the
    // terminator. Even with a count of 0 the desktop still fits.
    VelkDisplayMode* list = (VelkDisplayMode*)calloc(count + 2, sizeof(VelkDisplayMode));
    if (!list) return nullptr;
    int n = 0;
    VelkModeInfo m;
    if (velk_backend->desktop_mode && velk_backend->desktop_mode(&m)) {
        if (usable_bits(m.bits_per_pixel)) {
            velk_log("Registry mode is %dx%dx%d@%dhz\n", m.width, m.height, m.bits_per_pixel, m.refresh_rate);
            list[n++] = {m.width, m.height, m.bits_per_pixel};
        } else {
            velk_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits_per_pixel,
                     m.refresh_rate);
        }
    }
    for (int i = 0; i < count; i++) {
        // A failed read ends the scan, and the modes gathered so far are kept.
        if (!velk_backend->mode_at(i, &m)) break;
        if (!usable_bits(m.bits_per_pixel)) {
            velk_log("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits_per_pixel, m.refresh_rate);
            continue;
        }
        if (listed(list, n, m)) continue;
        list[n++] = {m.width, m.height, m.bits_per_pixel};
        velk_log("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits_per_pixel, m.refresh_rate);
    }
    list[n] = {0, 0, 0};
    mode_list = list;
    return mode_list;
}

void velk_forget_display_modes() {
    // Pointers handed out earlier by velk_display_modes are invalid from here on; the next call
    // builds a new list.
    free(mode_list);
    mode_list = nullptr;
}

int velk_desktop_size(int* width, int* height) {
    VelkModeInfo m;
    if (velk_backend->desktop_mode && velk_backend->desktop_mode(&m) && m.width > 0 && m.height > 0) {
        *width = m.width;
        *height = m.height;
        return 1;
    }
    *width = 640;
    *height = 480;
    return 0;
}

int velk_choose_fullscreen_size(const VelkDisplayMode* modes, int width, int height, int desktop_width,
                                int desktop_height, int* out_width, int* out_height) {
    int best_w = desktop_width, best_h = desktop_height;
    if (width > 0 && height > 0 && modes) {
        long best_excess = -1;
        // The terminator's zero width ends the walk. For a request of 800x600, 1024x768 has an
        // excess of 224 + 168 = 392 and 1280x720 one of 480 + 120 = 600, so 1024x768 wins.
        for (const VelkDisplayMode* m = modes; m->width; m++) {
            if (m->width < width || m->height < height) continue;
            long excess = long(m->width - width) + long(m->height - height);
            if (best_excess < 0 || excess < best_excess) {
                best_excess = excess;
                best_w = m->width;
                best_h = m->height;
            }
        }
    }
    *out_width = best_w;
    *out_height = best_h;
    return best_w == desktop_width && best_h == desktop_height;
}

int velk_set_display(VelkWindow* window, int width, int height, int flags) {
    velk_post_window_message(window, (flags & VELK_WINDOW_FULLSCREEN) ? VELK_MSG_FULLSCREEN : VELK_MSG_WINDOWED,
                             width, height);
    return 1;
}

// The window switches: SDL changes the display mode together with the
// window's presentation.
void velk_enter_fullscreen(VelkWindow* w, int width, int height) {
    if (!(w->flags & VELK_FLAG_RESIZABLE) || !w->native) return;
    w->flags &= ~VELK_FLAG_FULLSCREEN;
    int dw, dh;
    int real = velk_desktop_size(&dw, &dh);
    int fw, fh;
    int desktop = velk_choose_fullscreen_size(velk_display_modes(), width, height, dw, dh, &fw, &fh);
    w->fullscreen_width = fw;
    w->fullscreen_height = fh;
    // Matching the desktop size counts only when that size was really read. With the 640x480
    // fallback the match says nothing about the screen, so a mode is requested explicitly.
    if (desktop && real) {
        SDL_SetWindowFullscreen(w->native, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_DisplayMode want{}, got{};
        want.w = fw;
        want.h = fh;
        int display = SDL_GetWindowDisplayIndex(w->native);
        // A negative index means SDL could not tell the display, so display 0 is used. The mode is
        // set before the switch because SDL applies it on entering SDL_WINDOW_FULLSCREEN.
        if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got)) SDL_SetWindowDisplayMode(w->native, &got);
        SDL_SetWindowFullscreen(w->native, SDL_WINDOW_FULLSCREEN);
    }
    SDL_RaiseWindow(w->native);
    w->flags |= VELK_FLAG_FULLSCREEN;
}

void velk_enter_windowed(VelkWindow* w, int width, int height) {
    w->flags &= ~VELK_FLAG_FULLSCREEN;
    if (!(w->flags & VELK_FLAG_RESIZABLE) || !w->native) return;
    SDL_SetWindowFullscreen(w->native, 0);
    // One missing dimension replaces both. Fullscreen has been left by now, so the bounds are not
    // those of a temporary mode.
    if (width <= 0 || height <= 0) {
        SDL_Rect r;
        int display = SDL_GetWindowDisplayIndex(w->native);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &r) == 0) {
            width = r.w;
            height = r.h;
        } else {
            velk_desktop_size(&width, &height);
        }
    }
    SDL_SetWindowSize(w->native, width, height);
    SDL_SetWindowPosition(w->native, 0, 0);
    SDL_ShowWindow(w->native);
}

void velk_restore_desktop_mode(VelkWindow* w) {
    if (w->native) SDL_SetWindowFullscreen(w->native, 0);
}
