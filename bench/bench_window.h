// A game window with its first frame begun, for the benchmarks that draw
// (run them under a display such as Xvfb).
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include "engine/gl_extensions.h"
#include "platform/velk.h"

// The window with a frame begun and the GL extensions read, or NULL (said
// on stderr) when no window or context could be had.
inline VelkWindow* open_bench_window(const char* title, int width, int height) {
    setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
    setenv("VELK_LOGFILE", "/dev/null", 1);
    VelkWindow* w = velk_gl_window_create(title, width, height, 32, 0, 24, 0, 0);
    VelkFrame* f = nullptr;
    for (int i = 0; w && !f && i < 200; i++) {
        f = velk_begin_frame(w);
        int code, pressed;
        if (!f) velk_next_event(w, &code, &pressed), velk_sleep(0, 20000);
    }
    if (!f) {
        fprintf(stderr, "%s: no OpenGL window (run under a display)\n", title);
        return nullptr;
    }
    init_gl_extensions();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return w;
}
