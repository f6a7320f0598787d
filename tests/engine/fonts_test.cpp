// Cutting font images, measuring and laying out text, and the digit blit,
// all on the processor.
#include "engine/fonts.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/png_files.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/image_fixtures.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const unsigned char KEY[4] = {255, 0, 255, 255};

std::string tmp(const std::string& name) { return std::string(DV_TEST_TMP_DIR) + name; }

void put(Bytes& px, int w, int x, int y, const unsigned char* c, int channels) {
    memcpy(&px[((size_t)y * w + x) * channels], c, channels);
}

std::string write_png(const std::string& name, const Bytes& px, int w, int h, int channels) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(encode_png(px.data(), w, h, channels, &bytes, &size), 1);
    std::string path = tmp(name);
    EXPECT_TRUE(write_fixture_file(path, std::string((const char*)bytes, size)));
    free(bytes);
    return path;
}

const char* last_message() { return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES]; }

// The example image: 40 x 20, key pixels at columns 0, 10 and 25 of row 0
// and nowhere else in column 0.
std::string example_font(int channels) {
    Bytes px((size_t)40 * 20 * channels, 0);
    const unsigned char grey[4] = {128, 128, 128, 200};
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++) put(px, 40, x, y, grey, channels);
    for (int x : {0, 10, 25}) put(px, 40, x, 0, KEY, channels);
    return write_png(channels == 4 ? "example.png" : "example-rgb.png", px, 40, 20, channels);
}

void expect_cell(const FontRecord& f, unsigned char c, float s0, float t0, float s1, float t1) {
    const float* uv = f.glyph_uv[c];
    EXPECT_FLOAT_EQ(uv[0], s0) << c;
    EXPECT_FLOAT_EQ(uv[1], t0) << c;
    EXPECT_FLOAT_EQ(uv[2], s1) << c;
    EXPECT_FLOAT_EQ(uv[3], t1) << c;
}

TEST(ParseFont, CellsWrapToTheFirstRowWhenTheRowsRunOut) {
    for (int channels : {4, 3}) {
        static FontRecord f;
        parse_font(&f, example_font(channels).c_str(), "ab-");
        ASSERT_NE(f.pixels, nullptr);
        EXPECT_EQ(f.width, 40);
        EXPECT_EQ(f.height, 20);
        expect_cell(f, 'a', 0, 0, 10 / 40.0f, 1);
        expect_cell(f, 'b', 10 / 40.0f, 0, 25 / 40.0f, 1);
        // Columns 25..40 are no cell: "-" starts the next row, row 0 again.
        expect_cell(f, '-', 0, 0, 10 / 40.0f, 1);
        EXPECT_FLOAT_EQ(f.advance['a'], 10 / 20.0f);
        EXPECT_FLOAT_EQ(f.advance['b'], 15 / 20.0f);
        EXPECT_FLOAT_EQ(f.advance[' '], f.advance['-']);
        EXPECT_FLOAT_EQ(f.advance['z'], 2 / 3.0f);
        // Key pixels are transparent white, the rest untouched.
        for (int x : {0, 10, 25}) {
            const unsigned char* p = f.pixels + x * 4;
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 255);
            EXPECT_EQ(p[2], 255);
            EXPECT_EQ(p[3], 0);
        }
        EXPECT_EQ(f.pixels[(5 * 40 + 5) * 4 + 3], channels == 4 ? 200 : 255);
        free(f.pixels);
    }
}

TEST(ParseFont, AnImageWithoutFurtherKeyPixelsGivesEveryCharacterTheWholeImage) {
    Bytes px((size_t)16 * 8 * 4, 0);
    put(px, 16, 0, 0, KEY, 4);
    static FontRecord f;
    parse_font(&f, write_png("nokeys.png", px, 16, 8, 4).c_str(), "0123456789");
    ASSERT_NE(f.pixels, nullptr);
    for (char c = '0'; c <= '9'; c++) expect_cell(f, c, 0, 0, 1, 1);
    EXPECT_FLOAT_EQ(f.advance[' '], 2 / 3.0f);  // no "-" in the list
    free(f.pixels);
}

TEST(ParseFont, AMissingImageLeavesAnEmptyRecord) {
    static FontRecord f;
    f.texture = 5;
    parse_font(&f, tmp("missing.png").c_str(), "abc");
    EXPECT_EQ(f.pixels, nullptr);
    EXPECT_EQ(f.texture, 0);
    EXPECT_NE(strstr(last_message(), "Can't open font '"), nullptr) << last_message();
    expect_cell(f, 'a', 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(f.advance['a'], 2 / 3.0f);
}

// A main font of equal advances for layout cases.
struct Layout : ::testing::Test {
    void SetUp() override {
        saved = main_font;
        for (int c = 0; c < 256; c++) {
            main_font.advance[c] = 0.5f;
            main_font.glyph_uv[c][0] = c / 256.0f;
        }
        main_font.advance['W'] = 1.0f;
        main_font.texture = 1;
    }
    void TearDown() override { main_font = saved; }
    FontRecord saved;
};

TEST_F(Layout, WidthOfTheLastLineWithTabsAndEscapes) {
    struct Row {
        const char* text;
        float width;
    } rows[] = {
        {"a\t", 4.0f},                   // tab to 8 space widths
        {"a\tb", 4.5f},
        {"aaaaaaaa\t", 8.0f},            // eight letters of a space width: on to 16
        {"ab\ncd", 1.0f},
        {"abW\rc", 0.5f},
        {"\033[31mab\033[0m", 1.0f},
        {"\033[1;31;44;1000000000000000000000mW", 1.0f},
        {"a\033[", 0.5f},                // an escape cut off by the end
        {"a\033", 0.5f},
        {" a", 1.0f},
        {"", 0.0f},
    };
    for (const Row& r : rows) EXPECT_FLOAT_EQ(text_width(r.text), r.width) << r.text;
}

struct Captured {
    int batches = 0;
    std::vector<int> counts;
    std::vector<std::vector<float>> colours;  // per glyph
    std::vector<float> x;                     // left edge per glyph
};
Captured captured;

void capture(int count, const float* positions, const float*, const unsigned int* indices, const float* colours) {
    captured.batches++;
    captured.counts.push_back(count);
    for (int i = 0; i < count; i++) {
        captured.colours.push_back(std::vector<float>(colours + i * 16, colours + i * 16 + 4));
        captured.x.push_back(positions[i * 12]);
    }
    EXPECT_EQ(indices[0], 2u);
    EXPECT_EQ(indices[5], 1u);
}

void layout(float r, float g, float b, float a, const char* text, int flags) {
    captured = Captured();
    queue_text_glyphs(r, g, b, a, text, flags, capture);
}

void expect_colour(int glyph, float r, float g, float b, float a) {
    ASSERT_LT(glyph, (int)captured.colours.size());
    const std::vector<float>& c = captured.colours[glyph];
    EXPECT_FLOAT_EQ(c[0], r) << glyph;
    EXPECT_FLOAT_EQ(c[1], g) << glyph;
    EXPECT_FLOAT_EQ(c[2], b) << glyph;
    EXPECT_FLOAT_EQ(c[3], a) << glyph;
}

TEST_F(Layout, EscapesChooseColours) {
    layout(0.2f, 0.4f, 0.6f, 0.5f, "a\033[31mrd\033[0mb", TEXT_CALLER_COLOUR);
    ASSERT_EQ(captured.colours.size(), 4u);
    expect_colour(0, 0.2f, 0.4f, 0.6f, 0.5f);
    expect_colour(1, 0.75f, 0, 0, 0.5f);
    expect_colour(2, 0.75f, 0, 0, 0.5f);
    expect_colour(3, 0.2f, 0.4f, 0.6f, 0.5f);

    layout(1, 1, 1, 1, "\033[1;31mx", TEXT_CALLER_COLOUR);
    expect_colour(0, 1, 0, 0, 1);

    // The shadow pass ignores the text colours and takes the backgrounds.
    layout(0, 0, 0, 0.5f, "a\033[31mb\033[44mc", TEXT_CALLER_COLOUR | TEXT_SHADOW_PASS);
    expect_colour(0, 0, 0, 0, 0.5f);
    expect_colour(1, 0, 0, 0, 0.5f);
    expect_colour(2, 0, 0, 0.75f, 0.5f);

    layout(0.9f, 0.5f, 0, 1, "x", TEXT_CALLER_COLOUR | TEXT_BRIGHT);
    expect_colour(0, 1, 0.75f, 0.25f, 1);

    // Skipped escapes change nothing.
    layout(0.2f, 0.2f, 0.2f, 1, "\033[31mx", TEXT_CALLER_COLOUR | TEXT_SKIP_ESCAPES);
    expect_colour(0, 0.2f, 0.2f, 0.2f, 1);

    // More than 64 parameters: the rest are ignored, nothing overflows.
    std::string many = "\033[";
    for (int i = 0; i < 100; i++) many += "1;";
    many += "32mx";
    layout(0.2f, 0.2f, 0.2f, 1, many.c_str(), TEXT_CALLER_COLOUR);
    // Only the first 64 (all 1) count: the caller's colour, brightened.
    expect_colour(0, 0.45f, 0.45f, 0.45f, 1);
}

TEST_F(Layout, SpacesAndTabsMoveTheNextGlyph) {
    layout(1, 1, 1, 1, " a", TEXT_CALLER_COLOUR);
    ASSERT_EQ(captured.x.size(), 1u);
    EXPECT_FLOAT_EQ(captured.x[0], 0.5f);
    layout(1, 1, 1, 1, "a\tb", TEXT_CALLER_COLOUR);
    ASSERT_EQ(captured.x.size(), 2u);
    EXPECT_FLOAT_EQ(captured.x[1], 4.0f);
    layout(1, 1, 1, 1, "  ", TEXT_CALLER_COLOUR);
    EXPECT_EQ(captured.batches, 0);
}

TEST_F(Layout, GlyphsGoInBatchesOf256) {
    std::string text(300, 'x');
    layout(1, 1, 1, 1, text.c_str(), TEXT_CALLER_COLOUR);
    ASSERT_EQ(captured.batches, 2);
    EXPECT_EQ(captured.counts[0], 256);
    EXPECT_EQ(captured.counts[1], 44);
    // Every byte value is safe, an escape at the end included.
    std::string all;
    for (int c = 1; c < 256; c++) all += (char)c;
    all += "\033";
    layout(1, 1, 1, 1, all.c_str(), TEXT_CALLER_COLOUR);
    EXPECT_GT(captured.batches, 0);
}

// Digit fonts of 10 opaque black cells with a one-pixel white rim.
struct Blit : ::testing::Test {
    void SetUp() override {
        saved_normal = numbers_font;
        saved_condensed = numbers_condensed_font;
        make_test_digits(&numbers_font, 16, 20, 1, normal);
        make_test_digits(&numbers_condensed_font, 8, 20, 1, condensed);
    }
    void TearDown() override {
        numbers_font = saved_normal;
        numbers_condensed_font = saved_condensed;
    }
    // The plate's pixels with an opaque pixel: the columns covered.
    static void covered(const Bytes& plate, int w, int h, int* x0, int* x1, int* y0, int* y1) {
        *x0 = w, *x1 = -1, *y0 = h, *y1 = -1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (plate[((size_t)y * w + x) * 4 + 3]) {
                    *x0 = std::min(*x0, x), *x1 = std::max(*x1, x);
                    *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
                }
    }
    static Bytes clear_plate(int w, int h) {
        Bytes p((size_t)w * h * 4, 255);
        for (size_t i = 3; i < p.size(); i += 4) p[i] = 0;
        return p;
    }
    FontRecord saved_normal, saved_condensed;
    Bytes normal, condensed;
};

TEST_F(Blit, CentresClipsAndCondenses) {
    struct Row {
        const char* text;
        int plate;
        int x0, x1;  // covered columns
    } rows[] = {
        {"7", 64, 24, 39},        // 16 wide: 32 - 8
        {"123", 64, 8, 55},       // 48 wide: 9 x 64 / 8 = 72 fits
        {"12345", 64, 12, 51},    // 80 wide > 72: condensed 40 wide
        {"1234567890", 64, 0, 63},  // condensed 80: clipped at both edges
    };
    for (const Row& r : rows) {
        Bytes plate = clear_plate(r.plate, r.plate);
        blit_number_text(plate.data(), r.plate, r.plate, 1, 1, 1, 1, r.text);
        int x0, x1, y0, y1;
        covered(plate, r.plate, r.plate, &x0, &x1, &y0, &y1);
        EXPECT_EQ(x0, r.x0) << r.text;
        EXPECT_EQ(x1, r.x1) << r.text;
        EXPECT_EQ(y0, 22) << r.text;
        EXPECT_EQ(y1, 41) << r.text;
    }
    // Without condensed digits the normal ones are used however wide.
    numbers_condensed_font.pixels = nullptr;
    Bytes plate = clear_plate(64, 64);
    blit_number_text(plate.data(), 64, 64, 1, 1, 1, 1, "12345");
    int x0, x1, y0, y1;
    covered(plate, 64, 64, &x0, &x1, &y0, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 63);
    // A plate smaller than a digit and bytes outside the font are safe.
    Bytes tiny = clear_plate(3, 2);
    blit_number_text(tiny.data(), 3, 2, 1, 1, 1, 1, "8x\033[1m9");
    EXPECT_EQ(tiny[3], 255);
}

TEST_F(Blit, BlendsEachPixelByTheFormula) {
    // One black pixel of alpha 255 and one white rim pixel over a plate
    // pixel (0, 0, 0, 0), at half strength.
    Bytes plate((size_t)16 * 20 * 4, 0);
    blit_number_text(plate.data(), 16, 20, 1, 1, 1, 0.5f, "0");
    const unsigned char* rim = &plate[0];
    const unsigned char* inside = &plate[((size_t)5 * 16 + 5) * 4];
    // 255 x (1 x 1 x 0.5 + 0) = 127.5; alpha 255 x 0.5 x 0.5 = 63.75.
    EXPECT_EQ(rim[0], 127);
    EXPECT_EQ(rim[3], 63);
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[3], 63);
    // Over white, opaque: 255 x (0 + 1 x 0.5) for the black inside.
    Bytes white((size_t)16 * 20 * 4, 255);
    blit_number_text(white.data(), 16, 20, 1, 1, 1, 0.5f, "0");
    inside = &white[((size_t)5 * 16 + 5) * 4];
    EXPECT_EQ(inside[0], 127);
    EXPECT_EQ(inside[3], 191);  // 255 x (0.25 + 0.5)
    // No numbers font: nothing happens.
    numbers_font.pixels = nullptr;
    Bytes untouched((size_t)16 * 20 * 4, 7);
    blit_number_text(untouched.data(), 16, 20, 1, 1, 1, 1, "0");
    EXPECT_EQ(untouched, Bytes((size_t)16 * 20 * 4, 7));
}

}  // namespace

namespace {

// The fonts the generator baked into the game data.
TEST(GeneratedFonts, CutIntoTheirCells) {
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", DV_TEST_TMP_DIR "no-home", 1);
    reset_file_system_for_tests();
    char glyphs[95];
    for (int i = 0; i < 94; i++) glyphs[i] = (char)('!' + i);
    glyphs[94] = 0;
    static FontRecord f;
    parse_font(&f, "@font.png", glyphs);
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.width, 1024);
    EXPECT_EQ(f.height, 256);
    // 94 different cells, none reused by wrapping to the first row.
    for (int c = '!'; c <= '~'; c++) {
        const float* uv = f.glyph_uv[c];
        EXPECT_GT(uv[2], uv[0]) << (char)c;
        EXPECT_FLOAT_EQ(uv[3] - uv[1], 0.25f) << (char)c;
        if (c > '!') {
            EXPECT_TRUE(uv[0] != f.glyph_uv[c - 1][0] || uv[1] != f.glyph_uv[c - 1][1]) << (char)c;
        }
    }
    EXPECT_NE(f.glyph_uv['~'][1], 0.0f);
    for (int c = 'A'; c <= 'Z'; c++)
        if (c != 'W') {
            EXPECT_GT(f.advance['W'], f.advance[c]) << (char)c;
        }
    EXPECT_FLOAT_EQ(f.advance[' '], f.advance['-']);
    free(f.pixels);

    for (const char* name : {"@numbers.png", "@numbers-condensed.png"}) {
        parse_font(&f, name, "0123456789");
        ASSERT_NE(f.pixels, nullptr) << name;
        EXPECT_EQ(f.height, 96) << name;
        float cell = f.glyph_uv['1'][2] - f.glyph_uv['1'][0];
        for (char c = '0'; c <= '9'; c++) EXPECT_FLOAT_EQ(f.glyph_uv[(int)c][2] - f.glyph_uv[(int)c][0], cell) << name;
        EXPECT_LT(f.glyph_uv['9'][0], f.glyph_uv['9'][2]);
        EXPECT_LE(cell * f.width, std::string(name) == "@numbers.png" ? 42.5f : 25.5f) << name;
        free(f.pixels);
    }
    reset_file_system_for_tests();
}

}  // namespace
