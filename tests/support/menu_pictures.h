// What the menu drawing tests share: the game's fonts loaded once per
// process, the open screen drawn over black into a w x h view and read back
// top row first, a pixel's grey, the picture saved as a PNG for a look at
// the layout, and whether two row rectangles overlap.
#pragma once
#include <GL/gl.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/png_files.h"
#include "engine/widgets.h"
#include "frontend/gl_state.h"
#include "frontend/menus.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/gl_window.h"

namespace menu_test {

// The game data and its fonts, the first time a test asks.
inline void load_menu_fonts_once(const std::string& tmp) {
    static bool loaded = false;
    if (!loaded) {
        use_game_data(DV_TEST_DATA_DIR, tmp + "xdg");
        load_fonts();
    }
    loaded = true;
}

// Draws the open screen over black into a w x h view; its RGBA pixels, top
// row first (the rectangles' rows).
inline std::vector<unsigned char> draw_menu_picture(int w, int h) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewport_size[0] = w;
    viewport_size[1] = h;
    set_projection(w, h, 90);
    glDepthFunc(GL_ALWAYS);
    draw_menu();
    glDepthFunc(GL_LESS);
    std::vector<unsigned char> up = GLWindowTest::read_pixels(0, 0, w, h), down(up.size());
    for (int y = 0; y < h; y++) memcpy(&down[size_t(y) * w * 4], &up[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
    return down;
}

// The mean of a pixel's red, green and blue in a picture w pixels wide.
inline int picture_grey(const std::vector<unsigned char>& f, int w, int x, int y) {
    const unsigned char* p = &f[(size_t(y) * w + x) * 4];
    return (p[0] + p[1] + p[2]) / 3;
}

// The picture (top row first) as an RGB PNG at the path.
inline void save_menu_picture(const std::vector<unsigned char>& f, int w, int h, const std::string& path) {
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) rgb[(size_t(h - 1 - y) * w + x) * 3 + c] = f[(size_t(y) * w + x) * 4 + c];
    write_png_rgb(path.c_str(), rgb.data(), w, h);
}

inline bool rects_overlap(const WidgetRect& a, const WidgetRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace menu_test
