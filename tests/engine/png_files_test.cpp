// PNG reading (colour with text and side files, 16-bit grey), writing
// (16-bit grey, RGB from a bottom-up buffer) and bad files.
#include "engine/png_files.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/images.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Creates each parent folder of the test directory by cutting the path at its slashes. The scan
// starts at 1 because cutting at a leading slash would give an empty name. The result of mkdir is
// ignored, so folders that already exist do no harm. The name is appended directly, so
// DV_TEST_TMP_DIR has to end with a slash, and folders inside the name itself are not made.
std::string tmp_path(const std::string& name) {
    std::string dir = DV_TEST_TMP_DIR;
    for (size_t i = 1; i < dir.size(); i++)
        if (dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0777);
    return dir + name;
}

// An ASSERT in a void helper leaves only the helper, not the calling test, so the caller goes on
// after a failure here. Empty input still creates a file of 0 bytes, which the truncation test
// needs for its cut at 0.
void write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != NULL) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

// A missing file and an empty file both give an empty result. The 16-bit test uses this to check
// that the temporary file is gone.
Bytes file_bytes(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((unsigned char)c);
    fclose(f);
    return out;
}

// The newest line is in the slot before message_head. Adding MESSAGE_RING_LINES first keeps the
// sum from going below zero: with the head at 0 the index becomes MESSAGE_RING_LINES - 1, the last
// slot.
const char* last_message() {
    return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES];
}

// A PNG made with libpng itself, for the kinds our writers don't make.
struct PngLayout {
    // The defaults describe a one-pixel, 8-bit RGB image, so a test sets only the fields that
    // differ. The rows have no default and must be filled to match the size, depth and colour
    // type.
    int width = 1, height = 1, bit_depth = 8, colour_type = PNG_COLOR_TYPE_RGB;
    Bytes rows;                            // packed rows, PNG byte order
    std::vector<png_color> palette;
    Bytes trns;                            // palette alpha values
    std::vector<std::string> text_before, text_after;
};

bool write_layout_png(const std::string& path, const PngLayout& layout) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    // The first pass through setjmp gives 0 and goes on. With no error handler given, libpng
    // reports an error in a later call by jumping back here with a nonzero value, and then the
    // writer and the file are released in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette, its transparency and the leading text must be set before png_write_info, which
    // writes the chunks that stand ahead of the image data.
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), (int)layout.palette.size());
    if (!layout.trns.empty())
        png_set_tRNS(png, info, layout.trns.data(), (int)layout.trns.size(), NULL);
    std::vector<png_text> texts(layout.text_before.size());
    for (size_t i = 0; i < texts.size(); i++) {
        texts[i] = png_text();
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // The png_text entries only point into the strings of the layout, so the layout must stay
        // unchanged until png_set_text has been called. The cast is needed because the key field
        // is not const.
        texts[i].key = (png_charp) "Comment";
        texts[i].text = (png_charp)layout.text_before[i].c_str();
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), (int)texts.size());
    png_write_info(png, info);
    // The row length comes from the data, not from the colour type: 16 bytes over 2 rows give 8
    // bytes a row for a 2 x 2 RGBA image. The height must not be 0, and the rows must divide
    // evenly.
    size_t stride = layout.rows.size() / layout.height;
    for (int y = 0; y < layout.height; y++)
        png_write_row(png, (png_const_bytep)&layout.rows[stride * y]);
    std::vector<png_text> after(layout.text_after.size());
    for (size_t i = 0; i < after.size(); i++) {
        after[i] = png_text();
        after[i].compression = PNG_TEXT_COMPRESSION_zTXt;
        after[i].key = (png_charp) "Comment";
        after[i].text = (png_charp)layout.text_after[i].c_str();
    }
    // Text attached to a second info struct and passed to png_write_end lands after the image
    // data. It is compressed (zTXt) while the leading text is plain (tEXt), so a reader has to
    // handle both kinds of chunk and both places.
    png_infop end = png_create_info_struct(png);
    if (!after.empty()) png_set_text(png, end, after.data(), (int)after.size());
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may only reach the disk in fclose, so its result decides whether the file
    // counts as written.
    return fclose(f) == 0;
}

// An owned copy of what read_png returns, so tests can leave early without freeing anything. When
// ok is 0 the pixels and the text stay empty.
struct Colour {
    int ok = 0, width = 0, height = 0, channels = 0;
    Bytes pixels;   // level 0 and the chain
    std::string text;
    bool has_text = false;
};

Colour read_colour(const std::string& name) {
    Colour c;
    unsigned char* px = NULL;
    char* text = NULL;
    c.ok = read_png(name.c_str(), &px, &c.width, &c.height, &c.channels, &text);
    if (c.ok) {
        // The buffer from read_png holds level 0 followed directly by the smaller levels. For a 2
        // x 2 RGB image that is 4 + 1 pixels, so 15 bytes are copied. The pixels and the text are
        // separate allocations and both are freed here.
        c.pixels.assign(px, px + mip_chain_pixels(c.width, c.height) * c.channels);
        free(px);
        // A NULL text means no text was found. has_text keeps that apart from an empty string.
        if (text) {
            c.has_text = true;
            c.text = text;
            free(text);
        }
    }
    return c;
}

// Goes through the in-memory encoder and a plain write, so reading tests don't depend on the file
// writers. The encoder hands over a buffer that the caller frees. The returned path lets a test
// add a side file next to the image.
std::string encoded_file(const std::string& name, const Bytes& px, int w, int h, int c) {
    unsigned char* bytes = NULL;
    size_t size = 0;
    EXPECT_TRUE(encode_png(px.data(), w, h, c, &bytes, &size));
    std::string path = tmp_path(name);
    write_file(path, Bytes(bytes, bytes + size));
    free(bytes);
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colour reading

TEST(PngRead, EightBitKindsReadAsRgbOrRgba) {
    // RGB, RGBA, grey and grey with alpha, encoded by our in-memory writer.
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    Colour r = read_colour(encoded_file("rgb.png", rgb, 2, 2, 3));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channels, 3);
    EXPECT_FALSE(r.has_text);   // no chunks and no side file: NULL
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 12), rgb);
    // The 1 x 1 level is the mean of the four pixels, rounded down: red (255 + 10) / 4 = 66, green
    // (255 + 20) / 4 = 68, blue (255 + 30) / 4 = 71.
    EXPECT_EQ(Bytes(r.pixels.begin() + 12, r.pixels.end()), (Bytes{66, 68, 71}));

    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    r = read_colour(encoded_file("rgba.png", rgba, 3, 1, 4));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channels, 4);
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 12), rgba);

    r = read_colour(encoded_file("grey.png", {0, 128, 255}, 1, 3, 1));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channels, 3);
    // Grey is repeated into three channels, so callers only have to deal with 3 or 4 channels.
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 9),
              (Bytes{0, 0, 0, 128, 128, 128, 255, 255, 255}));

    r = read_colour(encoded_file("grey_alpha.png", {200, 0, 100, 255}, 2, 1, 2));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channels, 4);
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 8),
              (Bytes{200, 200, 200, 0, 100, 100, 100, 255}));
    // The transparent pixel does not darken the mip level.
    EXPECT_EQ(Bytes(r.pixels.begin() + 8, r.pixels.end()), (Bytes{100, 100, 100, 127}));
}

TEST(PngRead, PaletteWithTransparencyAndSixteenBitColour) {
    PngLayout pal;
    pal.width = 4;
    pal.colour_type = PNG_COLOR_TYPE_PALETTE;
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    pal.trns = {255, 0};   // entry 1 transparent, entry 2 opaque by default
    // One byte for each pixel, as the bit depth is still the default 8. The values are indices
    // into the palette.
    pal.rows = {0, 1, 2, 1};
    std::string path = tmp_path("palette.png");
    ASSERT_TRUE(write_layout_png(path, pal));
    Colour r = read_colour(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channels, 4);
    // Because the palette has transparency the result has 4 channels. Index 1 keeps its green with
    // alpha 0, and index 2, which has no alpha entry, reads as 255.
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 16),
              (Bytes{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 255, 0, 0}));

    PngLayout deep;
    deep.width = 2;
    deep.bit_depth = 16;
    // Two pixels of three samples, two bytes a sample with the high byte first: 0x1234, 0xABCD,
    // 0xFFFF, then 0x0001, 0x8000, 0x7FFF.
    deep.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00, 0x7F, 0xFF};
    path = tmp_path("rgb16.png");
    ASSERT_TRUE(write_layout_png(path, deep));
    r = read_colour(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.channels, 3);
    // A 16-bit sample is reduced to its high byte, so 0xABCD becomes 0xAB and 0x0001 becomes 0.
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 6),
              (Bytes{0x12, 0xAB, 0xFF, 0x00, 0x80, 0x7F}));
}

TEST(PngRead, TextChunksThenSideFileAndTheirTags) {
    // Chunks before and after the image data, then the side file.
    PngLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.colour_type = PNG_COLOR_TYPE_RGBA;
    // One opaque white pixel and three fully transparent black ones. The mean alpha and the
    // largest alpha then differ clearly, 63 against 255.
    layout.rows = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    layout.text_before = {"a"};
    layout.text_after = {"b"};
    std::string path = tmp_path("text.png");
    ASSERT_TRUE(write_layout_png(path, layout));
    // The side file is the full image name with ".info" added, not a replaced extension.
    write_file(path + ".info", {'c'});
    Colour r = read_colour(path);
    ASSERT_TRUE(r.ok);
    // The three sources are joined in a fixed order with nothing between them: chunks before the
    // image, chunks after it, then the side file.
    EXPECT_EQ(r.text, "abc");
    // Level 0 takes 2 x 2 x 4 = 16 bytes, so index 16 + 3 is the alpha of the 1 x 1 level: 255 / 4
    // = 63.
    EXPECT_EQ(r.pixels[16 + 3], 255 / 4);   // mean alpha

    // "[mip_max_alpha]" from a chunk keeps the one opaque pixel's alpha.
    layout.text_before = {"x [mip_max_alpha] y"};
    layout.text_after = {};
    path = tmp_path("maxalpha.png");
    ASSERT_TRUE(write_layout_png(path, layout));
    r = read_colour(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "x [mip_max_alpha] y");
    // Alpha is now the maximum of the four, 255. The colour is still pure white because the
    // transparent black pixels have no weight in it. This image gets no side file, so the tag can
    // only come from the chunk.
    EXPECT_EQ(Bytes(r.pixels.begin() + 16, r.pixels.end()), (Bytes{255, 255, 255, 255}));
}

TEST(PngRead, CustomMipLevelsFromTheImage) {
    // 64 x 96: level 0 the top 64 x 64, level 1 (32 x 32) at (0, 64),
    // level 2 (16 x 16) at (32, 64), level 3 (8 x 8) below it at (32, 80).
    const int W = 64, H = 96;
    Bytes px((size_t)W * H * 3, 0);
    // Only the red byte of each pixel is set, and the check below looks at red alone. The stride
    // is W pixels of 3 bytes.
    auto fill = [&](int x0, int y0, int w, int h, unsigned char v) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) px[((size_t)y * W + x) * 3] = v;
    };
    fill(0, 0, 64, 64, 10);
    fill(0, 64, 32, 32, 20);
    fill(32, 64, 16, 16, 30);
    fill(32, 80, 8, 8, 40);
    // Level 4 (4 x 4) continues the column: each level from 2 on starts where the one above it
    // ends, at rows 64, 64 + 16 = 80 and 80 + 8 = 88.
    fill(32, 88, 4, 4, 50);
    std::string path = encoded_file("custom.png", px, W, H, 3);
    write_file(path + ".info", Bytes{'[', 'm', 'i', 'p', '_', 'c', 'u', 's', 't', 'o', 'm', ']'});
    Colour r = read_colour(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 64);
    // The lower third holds the smaller levels, so the reported height is 64 and not the 96 stored
    // in the file.
    EXPECT_EQ(r.height, 64);
    ASSERT_EQ(r.pixels.size(), mip_chain_pixels(64, 64) * 3);
    // Walks the chain with a byte offset that grows by side x side x 3 while the side halves: 64,
    // 32, 16, 8, 4. The distinct values show that a level was taken from its own rectangle and not
    // averaged from the one above. The 2 x 2 and 1 x 1 levels are not compared.
    size_t at = 0;
    const int expected[] = {10, 20, 30, 40, 50};
    int side = 64;
    for (int level = 0; level < 5; level++) {
        for (int i = 0; i < side * side; i++)
            ASSERT_EQ(r.pixels[at + (size_t)i * 3], expected[level]) << "level " << level;
        at += (size_t)side * side * 3;
        side /= 2;
    }

    // 64 x 100 cannot hold the layout: warning, whole image, ordinary chain.
    px.assign((size_t)64 * 100 * 3, 77);
    path = encoded_file("custom_bad.png", px, 64, 100, 3);
    write_file(path + ".info", Bytes{'[', 'm', 'i', 'p', '_', 'c', 'u', 's', 't', 'o', 'm', ']'});
    r = read_colour(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.height, 100);
    EXPECT_NE(strstr(last_message(), "Warning: Invalid height for custom MIP map in '"),
              nullptr) << last_message();
    // The last byte belongs to the smallest level. Averaging an even 77 gives 77 at any size, so
    // this shows that the ordinary chain was filled to its end.
    EXPECT_EQ(r.pixels.back(), 77);
}

TEST(PngRead, RgbaImageFromRgbPngOrPredictiveFile) {
    const Bytes rgb = {10, 20, 30, 40, 50, 60};
    std::string path = encoded_file("for_rgba.png", rgb, 2, 1, 3);
    unsigned char* px = NULL;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgba_image(path.c_str(), &px, &w, &h));
    // RGB is widened with alpha 255. The next check reads the 1 x 1 level behind it: (10 + 40) / 2
    // = 25, and likewise 35 and 45.
    EXPECT_EQ(Bytes(px, px + 8), (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_EQ(Bytes(px + 8, px + 12), (Bytes{25, 35, 45, 255}));
    make_rgba_mips(px, w, h);   // callers rebuild the chain in place
    free(px);

    std::string z7 = tmp_path("font.z7");
    // A text header that ends at the newline, then four bytes of data. The first pixel is expected
    // to come back exactly as those bytes.
    write_file(z7, Bytes{'Z', '7', ' ', '1', ' ', '1', '\n', 1, 2, 3, 4});
    ASSERT_TRUE(read_rgba_image(z7.c_str(), &px, &w, &h));
    EXPECT_EQ(Bytes(px, px + 4), (Bytes{1, 2, 3, 4}));
    free(px);

    std::string other = tmp_path("other.txt");
    write_file(other, Bytes{'P', '6', ' ', '1'});
    // Content that is neither kind and a file that does not exist both give a false result.
    EXPECT_FALSE(read_rgba_image(other.c_str(), &px, &w, &h));
    EXPECT_FALSE(read_rgba_image(tmp_path("missing.png").c_str(), &px, &w, &h));
}

// ---------------------------------------------------------------------------
// 16-bit grey

TEST(PngGray16, WriteThenReadGivesTheSameSamples) {
    const int w = 5, h = 3;
    // The values include pairs that a byte-order mistake would swap: 255 is 0x00FF and 256 is
    // 0x0100. 4660 is 0x1234 and 43981 is 0xABCD, whose two bytes also differ.
    std::vector<uint16_t> samples = {0, 1, 255, 256, 32896, 65535, 65534, 4660, 43981,
                                     7, 100, 1000, 10000, 60000, 12345};
    std::string path = tmp_path("terrain.png");
    ASSERT_TRUE(write_png_gray16(path.c_str(), samples.data(), w, h));
    EXPECT_FALSE(file_bytes(path + ".tmp").size());   // the temporary is gone
    uint16_t* out = NULL;
    int ow = 0, oh = 0;
    ASSERT_TRUE(read_png_gray16(path.c_str(), &out, &ow, &oh));
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    EXPECT_EQ(std::vector<uint16_t>(out, out + w * h), samples);
    free(out);
    // Stored big-endian as PNG wants: read as colour, the high bytes remain.
    Colour c = read_colour(path);
    ASSERT_TRUE(c.ok);
    // Grey reads back as three equal channels, so sample i starts at byte 3 * i.
    EXPECT_EQ(c.pixels[3 * 5], 255);   // 65535
    EXPECT_EQ(c.pixels[3 * 3], 1);     // 256
    EXPECT_EQ(c.pixels[3 * 2], 0);     // 255
}

TEST(PngGray16, EightBitAndColourImagesWiden) {
    uint16_t* out = NULL;
    int w = 0, h = 0;
    std::string grey = encoded_file("grey8.png", {0, 128, 255}, 3, 1, 1);
    ASSERT_TRUE(read_png_gray16(grey.c_str(), &out, &w, &h));
    // An 8-bit value is widened by 257, which repeats the byte in both halves: 128 * 257 = 32896,
    // and 255 reaches the full 65535. Multiplying by 256 would stop at 65280.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{0, 32896, 65535}));
    free(out);
    // Colour with alpha: alpha dropped, grey white and black kept exact.
    std::string rgba =
        encoded_file("rgba8.png", {255, 255, 255, 0, 0, 0, 0, 255, 9, 9, 9, 9}, 3, 1, 4);
    ASSERT_TRUE(read_png_gray16(rgba.c_str(), &out, &w, &h));
    // The first pixel is white with alpha 0 and still gives 65535, so alpha has no effect on the
    // grey. The last gives 9 * 257 = 2313.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{65535, 0, 9 * 257}));
    free(out);
    // A file that is not a PNG.
    std::string other = tmp_path("not_png.bin");
    write_file(other, Bytes(64, 'x'));
    EXPECT_FALSE(read_png_gray16(other.c_str(), &out, &w, &h));
}

// ---------------------------------------------------------------------------
// Writing RGB

TEST(PngWrite, RgbFromBottomUpBufferIsStoredUpright) {
    // Buffer row 0 is the bottom of the picture: the PNG's first row is the
    // buffer's second row.
    const Bytes buffer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};   // 2 x 2
    std::string path = tmp_path("screenshot000.png");
    ASSERT_TRUE(write_png_rgb(path.c_str(), buffer.data(), 2, 2));
    Colour r = read_colour(path);
    ASSERT_TRUE(r.ok);
    // The second buffer row (7 to 12) comes out first. Only the order of rows changes; the pixels
    // within a row keep theirs.
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 12),
              (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    // Writing again replaces the file.
    const Bytes black(12, 0);
    ASSERT_TRUE(write_png_rgb(path.c_str(), black.data(), 2, 2));
    r = read_colour(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], 0);
}

TEST(PngWrite, FailuresKeepTheOldFileAndSaySo) {
    std::string path = tmp_path("keep.png");
    // Only 12 bytes, enough for 2 x 2. The refused size of 100000 x 1 would need 300000 bytes, so
    // the writers must reject a size before they read any pixels.
    const Bytes px(12, 50);
    ASSERT_TRUE(write_png_rgb(path.c_str(), px.data(), 2, 2));
    Bytes before = file_bytes(path);
    const uint16_t one = 1;
    struct Case { int w, h; };
    for (Case c : {Case{0, 2}, Case{2, 0}, Case{-1, 5}, Case{100000, 1}}) {
        EXPECT_FALSE(write_png_rgb(path.c_str(), px.data(), c.w, c.h));
        EXPECT_NE(strstr(last_message(), "Can't write PNG '"), nullptr);
        EXPECT_FALSE(write_png_gray16(path.c_str(), &one, c.w, c.h));
    }
    EXPECT_EQ(file_bytes(path), before);
    // A file can't be made under a file.
    EXPECT_FALSE(write_png_rgb((path + "/x.png").c_str(), px.data(), 2, 2));
    EXPECT_NE(strstr(last_message(), "Can't write PNG '"), nullptr);
    EXPECT_EQ(file_bytes(path), before);
}

TEST(PngWrite, EncodingIsDeterministicWithoutTimeChunks) {
    Bytes px(16 * 16 * 4);
    // The product is cut to its low byte, so the pattern starts 0, 7, 14 and wraps after 252 to 3.
    for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)(i * 7);
    unsigned char *a = NULL, *b = NULL;
    size_t na = 0, nb = 0;
    ASSERT_TRUE(encode_png(px.data(), 16, 16, 4, &a, &na));
    ASSERT_TRUE(encode_png(px.data(), 16, 16, 4, &b, &nb));
    ASSERT_EQ(na, nb);
    EXPECT_EQ(memcmp(a, b, na), 0);
    // A tIME chunk holds the time of writing and would make equal images differ from run to run.
    EXPECT_EQ(memmem(a, na, "tIME", 4), nullptr);
    free(a);
    free(b);
    // A zero width and a channel count outside 1 to 4 are refused. The earlier buffers are freed
    // first, because the same pointers are passed again.
    EXPECT_FALSE(encode_png(px.data(), 0, 16, 4, &a, &na));
    EXPECT_FALSE(encode_png(px.data(), 16, 16, 5, &a, &na));
}

// ---------------------------------------------------------------------------
// Bad files

namespace {

// Sets a big-endian 32-bit value and fixes the CRC of the chunk at `chunk`
// (offset of its length field).
void patch_chunk(Bytes* png, size_t chunk, size_t offset, uint32_t value) {
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the data starts 8
    // bytes in. The offset counts from there.
    unsigned char* p = png->data() + chunk + 8 + offset;
    p[0] = (unsigned char)(value >> 24);
    p[1] = (unsigned char)(value >> 16);
    p[2] = (unsigned char)(value >> 8);
    p[3] = (unsigned char)value;
    const unsigned char* d = png->data() + chunk;
    uint32_t length = (uint32_t)d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3];
    // The CRC covers the type and the data but not the length field, hence the start at d + 4 and
    // the size length + 4. It must be computed after the new value is stored.
    uint32_t crc = (uint32_t)crc32(0, d + 4, length + 4);
    unsigned char* c = png->data() + chunk + 8 + length;
    c[0] = (unsigned char)(crc >> 24);
    c[1] = (unsigned char)(crc >> 16);
    c[2] = (unsigned char)(crc >> 8);
    c[3] = (unsigned char)crc;
}

}  // namespace

TEST(PngRead, ZeroHugeAndBrokenHeadersFailWithAMessage) {
    Bytes px(4 * 4 * 3, 99);
    std::string good = encoded_file("good.png", px, 4, 4, 3);
    Bytes bytes = file_bytes(good);
    struct Case { uint32_t width, height; };
    for (Case c : {Case{0, 4}, Case{4, 0}, Case{20000, 4}, Case{16384, 16384},
                   Case{0x7fffffff, 1}, Case{0x80000000u, 1}}) {
        Bytes bad = bytes;
        // The first chunk follows the 8-byte signature. In IHDR the width is at data offset 0 and
        // the height at 4. With the CRC corrected, the bad size itself is what the reader meets.
        patch_chunk(&bad, 8, 0, c.width);    // IHDR is the first chunk
        patch_chunk(&bad, 8, 4, c.height);
        std::string path = tmp_path("bad_size.png");
        write_file(path, bad);
        Colour r = read_colour(path);
        // Covers zero sides, a side that is too long, a large area (16384 x 16384 is 2^28 pixels),
        // the largest value PNG allows, and one with the top bit set that PNG does not allow.
        EXPECT_FALSE(r.ok) << c.width << "x" << c.height;
        EXPECT_NE(strstr(last_message(), "Can't read PNG '"), nullptr) << last_message();
        uint16_t* s = NULL;
        int w, h;
        EXPECT_FALSE(read_png_gray16(path.c_str(), &s, &w, &h));
    }
    // Not found, or not a PNG: 0, quietly.
    EXPECT_FALSE(read_colour(tmp_path("nothing.png")).ok);
    std::string text = tmp_path("text.txt");
    write_file(text, Bytes(100, 'a'));
    EXPECT_FALSE(read_colour(text).ok);
}

// Recomputes the CRC of every chunk that lies inside the file, so that a
// mutation reaches the decoder instead of the CRC check.
void fix_crcs(Bytes* png) {
    size_t at = 8;
    // 12 bytes are the length, type and CRC of a chunk with no data, the least that can still
    // follow.
    while (at + 12 <= png->size()) {
        const unsigned char* d = png->data() + at;
        uint32_t length = (uint32_t)d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3];
        // A mutated length may point past the end; then nothing from this chunk on is touched. The
        // loop condition guarantees at + 12 <= size, so the subtraction cannot go below zero,
        // while a sum with a huge length could wrap where size_t has 32 bits.
        if (length > png->size() - at - 12) return;
        uint32_t crc = (uint32_t)crc32(0, d + 4, length + 4);
        unsigned char* c = png->data() + at + 8 + length;
        c[0] = (unsigned char)(crc >> 24);
        c[1] = (unsigned char)(crc >> 16);
        c[2] = (unsigned char)(crc >> 8);
        c[3] = (unsigned char)crc;
        // Steps over the whole chunk: IHDR has 13 data bytes, so from 8 the next chunk is at 8 +
        // 25 = 33.
        at += 12 + length;
    }
}

TEST(PngRead, TruncatedAndMutatedFilesNeverCrash) {
    Bytes px(5 * 3 * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)(i * 29);
    std::string good = encoded_file("mutate.png", px, 5, 3, 4);
    const Bytes bytes = file_bytes(good);
    ASSERT_TRUE(read_colour(good).ok);
    std::string path = tmp_path("mutated.png");
    uint16_t* s = NULL;
    int w, h;
    // Runs over the strict prefixes, from an empty file to one that lacks only its last byte. Both
    // readers must refuse even the longest, whose image data is already complete.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        write_file(path, Bytes(bytes.begin(), bytes.begin() + cut));
        EXPECT_FALSE(read_colour(path).ok) << "cut at " << cut;
        EXPECT_FALSE(read_png_gray16(path.c_str(), &s, &w, &h)) << "cut at " << cut;
    }
    const unsigned char values[] = {0x01, 0x10, 0x7f, 0x80, 0xff};
    for (int with_crc = 0; with_crc < 2; with_crc++)
        for (size_t at = 0; at < bytes.size(); at++)
            for (unsigned char v : values) {
                Bytes m = bytes;
                // The XOR values are nonzero, so the byte changes in every round. The first pass
                // leaves the CRCs wrong, the second repairs them so that the change gets further
                // into decoding.
                m[at] ^= v;
                if (with_crc) fix_crcs(&m);
                write_file(path, m);
                Colour r = read_colour(path);
                // A changed file may still decode, for example with other pixel values. Then only
                // the size limits are required to hold.
                if (r.ok) {
                    EXPECT_TRUE(image_size_ok(r.width, r.height));
                }
                if (read_png_gray16(path.c_str(), &s, &w, &h)) {
                    EXPECT_TRUE(image_size_ok(w, h));
                    free(s);
                }
            }
}

// ---------------------------------------------------------------------------
// Game data

TEST(PngGameData, WhiteImageLoadsAsWhite) {
    // These variables stay set for the rest of the process. They are set before the reset, and the
    // data home points into the temporary folder rather than the user's own.
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", tmp_path("home").c_str(), 1);
    reset_file_system_for_tests();
    Colour r = read_colour("@colors/white.png");
    ASSERT_TRUE(r.ok);
    EXPECT_GE(r.width, 1);
    // Checks the whole chain with any alpha it has: averages of 255 stay 255, so a smaller value
    // at any level is an error.
    for (unsigned char v : r.pixels) ASSERT_EQ(v, 255);
}
