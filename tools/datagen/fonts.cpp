// The game's three bitmap fonts, baked with FreeType from DejaVu Sans Bold
// and DejaVu Sans Condensed Bold: "font.png" (the 94 characters "!" to "~",
// white with the glyph coverage as alpha), "numbers.png" and
// "numbers-condensed.png" (black digits with a white rim, opaque).
//
// Layout: opaque magenta key pixels mark each glyph row at its top-left
// pixel and, on that top row, every border between cells and once after
// the last cell.  Every other pixel is transparent white or glyph.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datagen.h"
#include "glyphs.h"

namespace {

const char* const LICENCE_FILE = "/usr/share/doc/fonts-dejavu-core/copyright";

struct Canvas {
    int w, h;
    std::vector<unsigned char> px;  // RGBA
    Canvas(int width, int height) : w(width), h(height), px((size_t)width * height * 4) {
        for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255, px[i + 3] = 0;
    }
    unsigned char* at(int x, int y) { return &px[((size_t)y * w + x) * 4]; }
    void key(int x, int y) {
        unsigned char* p = at(x, y);
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
};

bool add_png(const char* name, const Canvas& c) { return add_png_member(name, c.px.data(), c.w, c.h, 4); }

// The main font: four glyph rows of 64-pixel cells in 1024 x 256, em 46.
bool bake_main_font(FT_Library library) {
    FT_Face face;
    if (!open_face(library, "DejaVuSans-Bold.ttf", &face)) return false;
    FT_Set_Pixel_Sizes(face, 0, 46);
    const int W = 1024, H = 256, ROW = 64, MARGIN = 2;
    int baseline = MARGIN + (int)lround(face->size->metrics.ascender / 64.0);
    // Cell widths first, so the glyphs can be spread over all four rows
    // (the last glyph row reaches the bottom of the image).
    struct Cell {
        Coverage g;
        int shift, width;
    };
    std::vector<Cell> cells;
    int total = 0;
    for (int ch = '!'; ch <= '~'; ch++) {
        Cell k;
        int advance = 0;
        if (!render_glyph(face, library, ch, 0, &k.g, &advance)) return false;
        // The cell holds the advance and any ink beyond it.
        k.shift = std::max(0, -k.g.left);
        k.width = std::max(advance + k.shift, k.shift + k.g.left + k.g.w);
        total += k.width;
        cells.push_back(k);
    }
    int rows = H / ROW, per_row = (total + rows - 1) / rows;
    Canvas c(W, H);
    int row = 0, x = 0;
    c.key(0, 0);
    for (const Cell& k : cells) {
        if (x >= per_row && row + 1 < rows) {
            row++;
            x = 0;
            c.key(0, row * ROW);
        }
        if (x + k.width >= W) {
            fprintf(stderr, "datagen: the main font does not fit its image\n");
            return false;
        }
        int top = row * ROW;
        const Coverage& g = k.g;
        for (int y = 0; y < g.h; y++) {
            int py = top + baseline - g.top + y;
            if (py < top + MARGIN || py >= top + ROW - MARGIN) continue;  // ink stays clear of the row edges
            for (int gx = 0; gx < g.w; gx++) {
                int px = x + k.shift + g.left + gx;
                if (px >= x && px < x + k.width) c.at(px, py)[3] = std::max(c.at(px, py)[3], g.at(gx, y));
            }
        }
        x += k.width;
        c.key(x, top);  // closes this cell, opens the next
    }
    FT_Done_Face(face);
    return add_png("font.png", c);
}

// Digits of `cell` x `height` pixels: black with a white rim of `rim`
// pixels, squeezed sideways to fit.
bool bake_digits(FT_Library library, const char* file, const char* name, int cell, int height, double rim) {
    FT_Face face;
    if (!open_face(library, file, &face)) return false;
    const int MARGIN = 2;
    // Height first: the grown digits must fit the cell's height.
    int pixels = 140;
    double squeeze = 1.0;
    Coverage g;
    for (int pass = 0; pass < 2; pass++) {
        for (;; pixels--) {
            FT_Set_Pixel_Sizes(face, 0, pixels);
            FT_Matrix m = {(FT_Fixed)lround(squeeze * 65536), 0, 0, 65536};
            FT_Set_Transform(face, &m, nullptr);
            int tallest = 0, widest = 0;
            for (int d = '0'; d <= '9'; d++) {
                if (!render_glyph(face, library, d, rim, &g, nullptr)) return false;
                tallest = std::max(tallest, g.h);
                widest = std::max(widest, g.w);
            }
            if (tallest <= height - 2 * MARGIN) {
                if (pass == 0) squeeze = std::min(1.0, (cell - 2.0 - 2 * rim) / (widest - 2 * rim));
                break;
            }
        }
    }
    int top_most = 0;
    for (int d = '0'; d <= '9'; d++) {
        render_glyph(face, library, d, rim, &g, nullptr);
        top_most = std::max(top_most, g.top);
    }
    Canvas c(10 * cell + 1, height);
    for (int d = 0; d < 10; d++) {
        Coverage grown, fill;
        render_glyph(face, library, '0' + d, rim, &grown, nullptr);
        render_glyph(face, library, '0' + d, 0, &fill, nullptr);
        int x0 = d * cell + (cell - grown.w) / 2, y0 = MARGIN + top_most - grown.top;
        for (int y = 0; y < grown.h; y++)
            for (int x = 0; x < grown.w; x++) {
                int px = x0 + x, py = y0 + y;
                if (px <= d * cell || px >= (d + 1) * cell || py < 1 || py >= height) continue;
                int f = fill.at(x + grown.left - fill.left, y - (fill.top - grown.top));
                int a = std::max<int>(grown.at(x, y), f);
                unsigned char* p = c.at(px, py);
                unsigned char v = (unsigned char)(255 - f);
                p[0] = p[1] = p[2] = v;
                p[3] = (unsigned char)a;
            }
        c.key(d * cell, 0);
    }
    c.key(10 * cell, 0);
    FT_Done_Face(face);
    return add_png(name, c);
}

std::string read_text(const char* path) {
    std::string out;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        fclose(f);
    }
    return out;
}

bool write_fonts(const std::string& data_dir) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        fprintf(stderr, "datagen: FreeType can't start\n");
        return false;
    }
    bool ok = bake_main_font(library) &&
              bake_digits(library, "DejaVuSans-Bold.ttf", "numbers.png", 42, 96, 4.5) &&
              bake_digits(library, "DejaVuSansCondensed-Bold.ttf", "numbers-condensed.png", 25, 96, 4.0);
    FT_Done_FreeType(library);
    // The fonts' licence travels with what is made from them.
    std::string licence = read_text(LICENCE_FILE);
    if (licence.empty()) {
        fprintf(stderr, "datagen: can't read %s\n", LICENCE_FILE);
        return false;
    }
    add_archive_member("fonts-licence.txt", licence);
    return ok && write_data_file(data_dir, "fonts-licence.txt", licence.data(), licence.size());
}

}  // namespace

DATAGEN_STEP("fonts", 25, write_fonts);
