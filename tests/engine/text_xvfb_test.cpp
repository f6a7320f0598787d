// Text and number plates drawn in a real game window and read back.
// Skips without a display.
#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/texture_manager.h"
#include "engine/widgets.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/gl_window.h"
#include "tests/support/image_fixtures.h"

namespace {

// Pixel buffers here hold four bytes per pixel, red, green, blue, alpha, in rows with no padding.
typedef std::vector<unsigned char> Bytes;

std::string tmp(const std::string& name) { return std::string(DV_TEST_TMP_DIR) + name; }

// A main font of 94 opaque white cells, 8 x 16 pixels, in one glyph row.
void load_block_font() {
    // Later calls return at once, so the tests of one run share main_font and its texture.
    static bool done = false;
    if (done) return;
    done = true;
    const int W = 1024, H = 16;
    Bytes px((size_t)W * H * 4, 255);
    // Magenta pixels in the top row mark where cells begin. There are 95 marks for 94 cells: the
    // last, at x = 94 * 8 = 752, closes the final cell, and the rest of the 1024-pixel row stays
    // unused.
    for (int c = 0; c <= 94; c++) {
        unsigned char* p = &px[(size_t)c * 8 * 4];
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    unsigned char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(encode_png(px.data(), W, H, 4, &bytes, &size), 1);
    // The length is passed along because PNG data contains zero bytes, at which a plain C string
    // would end.
    ASSERT_TRUE(write_fixture_file(tmp("block-font.png"), std::string((const char*)bytes, size)));
    free(bytes);
    char glyphs[95];
    // The cells stand for '!' (33) to '~' (126) in ASCII order, which is 94 characters. Space is
    // not among them.
    for (int i = 0; i < 94; i++) glyphs[i] = (char)('!' + i);
    glyphs[94] = 0;
    parse_font(&main_font, tmp("block-font.png").c_str(), glyphs);
    ASSERT_NE(main_font.pixels, nullptr);
    main_font.texture = make_texture(main_font.pixels, main_font.width, main_font.height, 4);
    free(main_font.pixels);
    // The texture now holds the image, so the pointer is cleared to leave no reference to freed
    // memory.
    main_font.pixels = nullptr;
}

struct Text : GLWindowTest {
    void SetUp() override {
        GLWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be tested here before any GL call is made.
        if (IsSkipped() || HasFatalFailure()) return;
        load_block_font();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // As the game's projection: extents 1 and 0.75 at depth 1, near 0.25.
        glFrustum(-0.25, 0.25, -0.1875, 0.1875, 0.25, 10);
        glMatrixMode(GL_MODELVIEW);
        // These repeat the frustum's half extents divided by its near distance: 0.25 / 0.25 = 1
        // and 0.1875 / 0.25 = 0.75. Change them together with the glFrustum call.
        overlay_extent[0] = 1;
        overlay_extent[1] = 0.75f;
        viewport_size[0] = width();
        viewport_size[1] = height();
    }
    // The frame top row first.
    static Bytes frame() {
        Bytes up = read_pixels(0, 0, width(), height()), down(up.size());
        // OpenGL returns the bottom row first, so rows are copied in reverse. With 480 rows, row 0
        // of the result comes from row 479.
        for (int y = 0; y < height(); y++)
            memcpy(&down[(size_t)y * width() * 4], &up[(size_t)(height() - 1 - y) * width() * 4], width() * 4);
        return down;
    }
    static const unsigned char* at(const Bytes& f, int x, int y) { return &f[((size_t)y * width() + x) * 4]; }
    // Bounding box of the pixels that are not the clear colour.
    static void inked(const Bytes& f, int* x0, int* y0, int* x1, int* y1) {
        *x0 = width(), *y0 = height(), *x1 = -1, *y1 = -1;
        // The box is half-open: x1 and y1 lie one past the last inked pixel, so a single pixel at
        // (5, 7) gives 5, 7, 6, 8. A frame without ink leaves x0 at the width and x1 at -1. Alpha
        // is not looked at.
        for (int y = 0; y < height(); y++)
            for (int x = 0; x < width(); x++) {
                const unsigned char* p = at(f, x, y);
                if (p[0] | p[1] | p[2]) {
                    *x0 = std::min(*x0, x), *x1 = std::max(*x1, x + 1);
                    *y0 = std::min(*y0, y), *y1 = std::max(*y1, y + 1);
                }
            }
    }
};

// text_width counts in line heights, so it is multiplied by the pixel height of a line. One pixel
// of tolerance absorbs rounding at the edges.
TEST_F(Text, CoversItsMeasuredBox) {
    begin_text_frame(20);
    draw_text_white("Dirtvale");
    end_frame();
    Bytes f = frame();
    int x0, y0, x1, y1;
    inked(f, &x0, &y0, &x1, &y1);
    float line = height() / 20.0f;  // 24 pixels
    EXPECT_NEAR(x0, 0, 1);
    EXPECT_NEAR(y0, 0, 1);
    EXPECT_NEAR(x1, text_width("Dirtvale") * line, 1);
    EXPECT_NEAR(y1, line, 1);
    // White text on black: the inside is white.
    const unsigned char* mid = at(f, (int)(text_width("Dirtvale") * line / 2), 12);
    EXPECT_EQ(mid[0], 255);
    EXPECT_EQ(mid[2], 255);
}

TEST_F(Text, ColourEscapesColourExactlyTheirGlyphs) {
    begin_text_frame(20);
    draw_text_white("ab\033[31mcd\033[0mef");
    end_frame();
    Bytes f = frame();
    float line = height() / 20.0f, advance = main_font.advance['a'] * line;
    // One table serves two channels: 255 stands for a white glyph, whose green is also 255, and
    // 191 for a red one, whose green is 0.
    const int expected_red[6] = {255, 255, 191, 191, 255, 255};
    for (int i = 0; i < 6; i++) {
        // Samples the middle of glyph i. The escapes must take no width, or the later samples
        // would land on the wrong letters.
        const unsigned char* p = at(f, (int)(advance * (i + 0.5f)), 12);
        EXPECT_NEAR(p[0], expected_red[i], 1) << i;
        EXPECT_NEAR(p[1], expected_red[i] == 255 ? 255 : 0, 1) << i;
    }
}

TEST_F(Text, ShadowLiesASixteenthOfALineAwayAtHalfAlpha) {
    // A dark shadow shows only on a light background, so the frame is cleared to white first and
    // the clear colour then goes back to zero.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    begin_text_frame(2);  // 240-pixel lines: the shadow is 15 pixels off
    draw_text_shadowed(1, 1, 1, 1, "W");
    end_frame();
    Bytes f = frame();
    int w = (int)(main_font.advance['W'] * 240);
    // Black at half alpha over white gives about 128. The points 7 pixels below and right of the
    // glyph lie within the 15-pixel shadow, while 20 pixels to the right is past it. The glyph's
    // middle must be white, so the shadow may not cover the glyph.
    const unsigned char* below = at(f, w / 2, 240 + 7);
    const unsigned char* right = at(f, w + 7, 120);
    const unsigned char* beyond = at(f, w + 20, 120);
    const unsigned char* inside = at(f, w / 2, 120);
    EXPECT_NEAR(below[0], 128, 2);
    EXPECT_NEAR(right[0], 128, 2);
    EXPECT_EQ(beyond[0], 255);
    EXPECT_EQ(inside[0], 255);
    // This point is below the glyph but at x = 7, left of where the shifted shadow begins at x =
    // 15.
    const unsigned char* left_of_shadow = at(f, 7, 240 + 7);
    EXPECT_EQ(left_of_shadow[0], 255);
}

TEST_F(Text, ThreeHundredGlyphsAreTwoDraws) {
    // The counter keeps running across tests, so the difference is what counts. Two draws for 300
    // glyphs mean that a batch holds at least 150 and fewer than 300.
    int before = glyph_batches_drawn;
    begin_text_frame(200);
    draw_text_white(std::string(300, 'x').c_str());
    end_frame();
    EXPECT_EQ(glyph_batches_drawn - before, 2);
}

TEST_F(Text, BlankTextChangesNoState) {
    GLuint other = 0;
    glGenTextures(1, &other);
    // A foreign texture is bound and blending and texturing are off, so any state set up for
    // drawing would show in the checks below.
    glBindTexture(GL_TEXTURE_2D, other);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    int before = glyph_batches_drawn;
    draw_text_white("  \t\r\n ");
    draw_text_white("");
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, other);
    EXPECT_EQ(glyph_batches_drawn, before);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);
}

TEST_F(Text, NumberPlatesMapTheDigitsToTheirColours) {
    // The records are replaced by test digits below and put back at the end for the tests that
    // follow.
    FontRecord saved = numbers_font, saved_condensed = numbers_condensed_font;
    Bytes normal, condensed;
    make_test_digits(&numbers_font, 40, 96, 4, normal);  // black, a white rim of 4
    make_test_digits(&numbers_condensed_font, 24, 96, 4, condensed);
    const uint8_t background[3] = {250, 240, 10}, foreground[3] = {20, 30, 200};
    // Three normal digits take 3 * 40 = 120 of the 128 pixels. Five would take 200, so the
    // condensed font is expected there, at 5 * 24 = 120.
    struct Row {
        const char* text;
        int cell, count;
    } rows[] = {{"7", 40, 1}, {"123", 40, 3}, {"12345", 24, 5}};
    for (const Row& r : rows) {
        int before = texture_memory;
        int t = make_number_texture(r.text, 128, 128, background, foreground);
        ASSERT_NE(t, 0);
        // A full chain of levels from 128 x 128 down to 1 x 1 has 21845 pixels, at 4 bytes each
        // 87380.
        EXPECT_EQ(texture_memory - before, 87380) << r.text;
        Bytes px(128 * 128 * 4);
        glBindTexture(GL_TEXTURE_2D, t);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // The digits are centred: "123" starts at 64 - 120 / 2 = 4 and "7" at 64 - 20 = 44.
        int x0 = 64 - r.cell * r.count / 2;
        auto pixel = [&](int x, int y) { return &px[((size_t)y * 128 + x) * 4]; };
        for (int d = 0; d < r.count; d++) {
            // The cell's middle is black in the source and must become the foreground. One pixel
            // in from its left side lies the 4-pixel white rim, which must become the background.
            const unsigned char* fill = pixel(x0 + d * r.cell + r.cell / 2, 64);
            const unsigned char* rim = pixel(x0 + d * r.cell + 1, 64);
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(fill[c], foreground[c], 1) << r.text << " digit " << d;
                EXPECT_NEAR(rim[c], background[c], 1) << r.text << " digit " << d;
            }
            EXPECT_EQ(fill[3], 255);
            EXPECT_EQ(rim[3], 255);
        }
        EXPECT_EQ(pixel(64, 10)[3], 0) << r.text;  // above the digits: clear
        // Every level's edge rows and columns are transparent white.
        for (int level = 0, w = 128; w >= 1; level++, w /= 2) {
            Bytes lv((size_t)w * w * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, lv.data());
            // For each i the four indices are a pixel of the top row, bottom row, left column and
            // right column. At w = 1 they are all 0, so the smallest level must be wholly
            // transparent.
            for (int i = 0; i < w; i++)
                for (int k : {i, (w - 1) * w + i, i * w, i * w + w - 1}) {
                    const unsigned char* p = &lv[(size_t)k * 4];
                    ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0)
                        << r.text << " level " << level << " pixel " << k;
                }
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        int memory = texture_memory;
        delete_texture(t);
        texture_memory = memory;
    }
    numbers_font = saved;
    numbers_condensed_font = saved_condensed;
}

}  // namespace
