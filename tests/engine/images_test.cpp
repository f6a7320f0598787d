// Images in memory (mip chains) and the PPM, PGM and Z6/Z7 readers.
#include "engine/images.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/streams.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/image_fixtures.h"

namespace {

typedef std::vector<unsigned char> Bytes;

std::string tmp_path(const std::string& name) {
    std::string dir = DV_TEST_TMP_DIR;
    for (size_t i = 1; i < dir.size(); i++)
        if (dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0777);
    return std::string(DV_TEST_TMP_DIR) + name;
}

void write_file(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(write_fixture_file(path, bytes)) << path;
}

const char* last_message() {
    return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES];
}

// The result of one reader call on a file's bytes.
struct ReadResult {
    int ok = 0;
    int width = 0, height = 0;
    Bytes pixels;   // level 0 and the chain (chain_channels), or grey level 0
};

enum Reader { RGB_IMAGE, PGM, PREDICTIVE3, PREDICTIVE4 };

ReadResult read_with(Reader reader, const std::string& bytes) {
    // One file per test, so tests of this program may run side by side.
    std::string path =
        tmp_path(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 ".bin");
    write_file(path, bytes);
    ReadResult r;
    image_error[0] = 0;
    Stream* s = open_stream(path.c_str(), "rb");
    EXPECT_TRUE(s != NULL);
    if (!s) return r;
    unsigned char* px = NULL;
    size_t size = 0;
    if (reader == RGB_IMAGE) {
        r.ok = read_rgb_image(s, &px, &r.width, &r.height);
        if (r.ok) size = mip_chain_pixels(r.width, r.height) * 3;
    } else if (reader == PGM) {
        r.ok = read_pgm(s, &px, &r.width, &r.height);
        if (r.ok) size = (size_t)r.width * r.height;
    } else {
        char magic[16] = "";
        scan_formatted(s, "%15s", magic);
        int c = reader == PREDICTIVE3 ? 3 : 4;
        r.ok = read_predictive_image(magic, s, &px, &r.width, &r.height, c);
        if (r.ok) size = mip_chain_pixels(r.width, r.height) * c;
    }
    close_stream(s);
    if (r.ok) {
        r.pixels.assign(px, px + size);
        free(px);
    }
    return r;
}

// A tiny deterministic generator for test pixels.
unsigned next_random(unsigned* state) {
    *state = *state * 1103515245u + 12345u;
    return (*state >> 16) & 0x7fff;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mip chains

TEST(MipChain, SizesOfEveryLevelDownToOnePixel) {
    struct Case { int w, h; std::vector<std::pair<int, int>> levels; };
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {256, 256, {{256, 256}, {128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8},
                    {4, 4}, {2, 2}, {1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {7, 1, {{7, 1}, {3, 1}, {1, 1}}},
        {1, 9, {{1, 9}, {1, 4}, {1, 2}, {1, 1}}},
        {8, 2, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        size_t expected = 0;
        for (auto& l : c.levels) expected += (size_t)l.first * l.second;
        EXPECT_EQ(mip_chain_pixels(c.w, c.h), expected) << c.w << "x" << c.h;
        // Each level is the average of the one before: fill level 0 with a
        // constant and every level of the chain must hold it, and the
        // builder must stay inside a buffer of exactly the chain's size.
        for (int channels : {3, 4}) {
            size_t bytes = expected * channels;
            unsigned char* px = (unsigned char*)malloc(bytes + 1);
            memset(px, 0, bytes);
            px[bytes] = 0xAB;   // guard byte after the chain
            for (size_t i = 0; i < (size_t)c.w * c.h * channels; i++)
                px[i] = (unsigned char)(i % channels == 3 ? 255 : 40 + i % channels);
            make_mip_chain(px, c.w, c.h, channels, 0);
            for (size_t i = 0; i < bytes; i++)
                ASSERT_EQ(px[i], i % channels == 3 ? 255 : 40 + i % channels)
                    << c.w << "x" << c.h << " channels " << channels << " byte " << i;
            EXPECT_EQ(px[bytes], 0xAB);
            free(px);
        }
    }
    EXPECT_EQ(mip_chain_pixels(256, 256) * 3, 3u * 87381);
}

TEST(MipChain, RgbaBlockIsWeightedByAlphaAndOddEdgesDrop) {
    // 5 x 3 RGBA: pixel (x, y) has red = 10 * x + 100 * y; the 2 x 1 level
    // uses the blocks at columns 0-1 and 2-3 of rows 0-1 only.
    const int w = 5, h = 3;
    Bytes px(mip_chain_pixels(w, h) * 4, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            p[0] = (unsigned char)(10 * x + 100 * y);
            p[3] = 255;
        }
    // A transparent black pixel in the second block must not darken it.
    unsigned char* t = &px[((size_t)1 * w + 3) * 4];
    t[0] = 0;
    t[3] = 0;
    make_rgba_mips(px.data(), w, h);
    const unsigned char* l1 = &px[w * h * 4];
    EXPECT_EQ(l1[0], (0 + 10 + 100 + 110) / 4);
    EXPECT_EQ(l1[3], 255);
    EXPECT_EQ(l1[4], (20 + 30 + 120) / 3);   // colour over the three opaque pixels
    EXPECT_EQ(l1[7], 3 * 255 / 4);
    const unsigned char* l2 = l1 + 2 * 4;
    EXPECT_EQ(l2[0], (l1[0] * 255 + l1[4] * 191) / (255 + 191));
    EXPECT_EQ(l2[3], (255 + 191) / 2);
}

TEST(MipChain, PairAndBlockAveragesWithAndWithoutMaxAlpha) {
    struct Case {
        Bytes a, b;
        int flags;
        Bytes expected;
    };
    const Case cases[] = {
        {{255, 0, 0, 255}, {0, 0, 255, 0}, 0, {255, 0, 0, 127}},
        {{255, 0, 0, 255}, {0, 0, 255, 0}, MIP_MAX_ALPHA, {255, 0, 0, 255}},
        {{200, 100, 50, 0}, {100, 50, 0, 0}, 0, {150, 75, 25, 0}},       // sum 0
        {{200, 100, 50, 255}, {101, 50, 0, 255}, 0, {150, 75, 25, 255}},  // sum 510
        {{90, 0, 0, 30}, {0, 0, 0, 90}, 0, {22, 0, 0, 60}},
    };
    for (const Case& c : cases) {
        // As a 2 x 1 line.
        Bytes line(12, 0);
        memcpy(&line[0], c.a.data(), 4);
        memcpy(&line[4], c.b.data(), 4);
        make_mip_level(line.data(), 2, 1, 4, c.flags);
        EXPECT_EQ(Bytes(line.begin() + 8, line.end()), c.expected);
        // As a 2 x 2 block of two such columns the result is the same.
        Bytes block(20, 0);
        memcpy(&block[0], c.a.data(), 4);
        memcpy(&block[4], c.b.data(), 4);
        memcpy(&block[8], c.a.data(), 4);
        memcpy(&block[12], c.b.data(), 4);
        make_mip_level(block.data(), 2, 2, 4, c.flags);
        EXPECT_EQ(Bytes(block.begin() + 16, block.end()), c.expected);
    }
    // Three channels: plain averages of blocks and of pairs along a line.
    Bytes rgb = {10, 20, 30, 20, 40, 60, 30, 60, 91, 40, 80, 121, 0, 0, 0};
    make_mip_level(rgb.data(), 2, 2, 3, 0);
    EXPECT_EQ(Bytes(rgb.begin() + 12, rgb.end()), (Bytes{25, 50, 75}));
    Bytes col = {0, 0, 0, 9, 9, 9, 0, 0, 0};
    make_mip_level(col.data(), 1, 2, 3, 0);
    EXPECT_EQ(Bytes(col.begin() + 6, col.end()), (Bytes{4, 4, 4}));
}

// ---------------------------------------------------------------------------
// PPM and PGM

TEST(PnmFiles, BinaryAndTextImagesWithCommentsAndScaling) {
    // P6 2 x 2 with comments before every number.
    std::string p6 = "P6\n# made by hand\n2 # width\n#height next\n 2\n255\n";
    const unsigned char rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    p6.append((const char*)rgb, 12);
    ReadResult r = read_with(RGB_IMAGE, p6);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    ASSERT_EQ(r.pixels.size(), 15u);
    EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + 12), Bytes(rgb, rgb + 12));
    EXPECT_EQ(Bytes(r.pixels.begin() + 12, r.pixels.end()), (Bytes{66, 66, 66}));

    // P3 with maximum value 15: 15 -> 255, 7 -> 119.
    r = read_with(RGB_IMAGE, "P3 1 1 15\n15 7 0\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (Bytes{255, 119, 0}));

    // P6 with 16-bit samples (maximum value above 255), big-endian.
    std::string p6w = "P6 1 1 65535\n";
    const unsigned char wide[6] = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0xFF};
    p6w.append((const char*)wide, 6);
    r = read_with(RGB_IMAGE, p6w);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (Bytes{255, 127, 0}));

    // P5 and P2 grey, no chain; maximum value 100 scales 50 to 127.
    std::string p5 = "P5 3 1 # comment\n100\n";
    p5 += std::string("\x00\x32\x64", 3);
    r = read_with(PGM, p5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.pixels, (Bytes{0, 127, 255}));
    r = read_with(PGM, "P2\n2 2\n255\n# rows\n1 2\n# next\n3 255\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 255}));
}

// ---------------------------------------------------------------------------
// Z6 / Z7

TEST(PredictiveImages, KnownVectorsAndChannelConversions) {
    // 2 x 2 Z6 with red differences 10, 5, 3, 1 decodes to 10, 15, 13, 19.
    std::string z6 = "Z6 # comment\n2\n# another\n2\n";
    const unsigned char d[12] = {10, 0, 0, 5, 0, 0, 3, 0, 0, 1, 0, 0};
    z6.append((const char*)d, 12);
    ReadResult r = read_with(PREDICTIVE3, z6);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pixels.size(), 15u);
    EXPECT_EQ(r.pixels[0], 10);
    EXPECT_EQ(r.pixels[3], 15);
    EXPECT_EQ(r.pixels[6], 13);
    EXPECT_EQ(r.pixels[9], 19);
    EXPECT_EQ(r.pixels[12], (10 + 15 + 13 + 19) / 4);
    // Read with four channels, a Z6 image is opaque.
    r = read_with(PREDICTIVE4, z6);
    ASSERT_TRUE(r.ok);
    for (int i = 0; i < 4; i++) EXPECT_EQ(r.pixels[i * 4 + 3], 255);
    EXPECT_EQ(r.pixels[4], 15);

    // All-zero differences give all-zero pixels; read_rgb_image takes Z6 too.
    r = read_with(PREDICTIVE4, "Z7 3 2\n" + std::string(3 * 2 * 4, '\0'));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, Bytes(mip_chain_pixels(3, 2) * 4, 0));
    r = read_with(RGB_IMAGE, z6);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[9], 19);
}

TEST(PredictiveImages, RoundTripOfNoisyImagesWithClamping) {
    // Noise and hard edges drive the gradient prediction past 0 and 255.
    unsigned seed = 7;
    for (int c : {3, 4}) {
        const int w = 13, h = 9;
        Bytes px((size_t)w * h * c);
        for (size_t i = 0; i < px.size(); i++)
            px[i] = (unsigned char)((next_random(&seed) & 1) ? 255 : next_random(&seed) & 15);
        std::string file = encode_predictive(px, w, h, c);
        ReadResult r = read_with(c == 3 ? PREDICTIVE3 : PREDICTIVE4, file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + px.size()), px);
        // A Z7 image read with three channels drops alpha but keeps colour.
        if (c == 4) {
            r = read_with(PREDICTIVE3, file);
            ASSERT_TRUE(r.ok);
            for (int i = 0; i < w * h; i++)
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(r.pixels[i * 3 + k], px[i * 4 + k]) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Bad files

TEST(ImageReaders, BadFilesFailWithAClearMessage) {
    struct Case {
        Reader reader;
        std::string bytes;
        const char* message;   // part of image_error and the posted message
    };
    const std::string nine(9, 'x');
    const Case cases[] = {
        {RGB_IMAGE, "P6 0 4 255\n" + nine, "Bad PPM size 0x4"},
        {RGB_IMAGE, "P6 4 0 255\n" + nine, "Bad PPM size 4x0"},
        {RGB_IMAGE, "P6 100000 100000 255\n" + nine, "Bad PPM size 100000x100000"},
        {RGB_IMAGE, "P3 16384 16384 255\n1 2 3", "Bad PPM size 16384x16384"},
        {RGB_IMAGE, "P6 1 1 0\n" + nine, "Bad PPM maximum value 0"},
        {RGB_IMAGE, "P6 1 1 70000\n" + nine, "Bad PPM maximum value 70000"},
        {RGB_IMAGE, "P6 -2 1 255\n" + nine, "Can't get PPM dimensions"},
        {RGB_IMAGE, "P6 abc", "Can't get PPM dimensions"},
        {RGB_IMAGE, "P6 2 2 255\nxxxxx", "PPM pixel data end early (5 of 12 bytes)"},
        {RGB_IMAGE, "P6 1 1 65535\nxxxx", "PPM pixel data end early (4 of 6 bytes)"},
        {RGB_IMAGE, "P3 1 1 255\n1 2", "Can't read PPM sample 3 of 3"},
        {RGB_IMAGE, "P3 1 1 255\n1 2 -3", "Can't read PPM sample 3 of 3"},
        {RGB_IMAGE, "GIF89a", "Unknown image format 'GIF89a'"},
        {RGB_IMAGE, "", "Unknown image format ''"},
        {RGB_IMAGE, "Z6 2\n", "Can't get Z6 dimensions"},
        {RGB_IMAGE, "Z6 0 5\n", "Bad Z6 size 0x5"},
        {RGB_IMAGE, "Z6 2 2\nabcdefghi", "Z6 pixel data end early (row 1 of 2)"},
        {PREDICTIVE4, "Z7 1 1\nabc", "Z7 pixel data end early (row 0 of 1)"},
        {PREDICTIVE4, "P6 1 1 255\nabc", "Can't parse predictive image header"},
        {PGM, "P6 1 1 255\nabc", "Can't parse PGM header"},
        {PGM, "P5 3 3 255\nab", "PGM pixel data end early (2 of 9 bytes)"},
        {PGM, "P2 2 1 9\n3", "Can't read PGM sample 2 of 2"},
        {PGM, "P5 1 1 0\na", "Bad PGM maximum value 0"},
        {PGM, "P5 20000 1 255\na", "Bad PGM size 20000x1"},
    };
    for (const Case& c : cases) {
        image_error[0] = 0;
        ReadResult r = read_with(c.reader, c.bytes);
        EXPECT_FALSE(r.ok) << c.bytes;
        EXPECT_NE(strstr(image_error, c.message), nullptr)
            << "file '" << c.bytes << "' gave '" << image_error << "'";
        EXPECT_NE(strstr(last_message(), c.message), nullptr) << last_message();
    }
    // read_ppm itself checks the token it is given.
    std::string path = tmp_path("p5.bin");
    write_file(path, " 1 1 255\nabc");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_TRUE(s != NULL);
    unsigned char* px = NULL;
    int w = 0, h = 0;
    EXPECT_FALSE(read_ppm("P5", s, &px, &w, &h));
    EXPECT_STREQ(image_error, "Can't parse PPM header");
    close_stream(s);
}

TEST(ImageReaders, TruncatedAndMutatedFilesNeverCrash) {
    std::string p6 = "P6\n# c\n3 2\n255\n";
    for (int i = 0; i < 18; i++) p6 += (char)(i * 13);
    std::string p5 = "P5 4 2 200\n";
    for (int i = 0; i < 8; i++) p5 += (char)(i * 25);
    Bytes z(5 * 3 * 4);
    for (size_t i = 0; i < z.size(); i++) z[i] = (unsigned char)(i * 37);
    const struct { Reader reader; std::string bytes; } files[] = {
        {RGB_IMAGE, p6},
        {RGB_IMAGE, "P3 2 1 255\n# x\n1 2 3 4 5 6"},   // no final line end:
        {PGM, p5},
        {PGM, "P2 2 2 9\n1 2\n3 4"},                // every cut is short
        {RGB_IMAGE, encode_predictive(Bytes(z.begin(), z.begin() + 45), 5, 3, 3)},
        {PREDICTIVE4, encode_predictive(z, 5, 3, 4)},
    };
    const unsigned char values[] = {0, '#', ' ', '\n', '-', '0', '9', 0x7f, 0xff};
    for (const auto& f : files) {
        ASSERT_TRUE(read_with(f.reader, f.bytes).ok) << f.bytes;
        // Every cut is short data: it must fail.
        for (size_t cut = 0; cut < f.bytes.size(); cut++) {
            ReadResult r = read_with(f.reader, f.bytes.substr(0, cut));
            EXPECT_FALSE(r.ok) << "cut at " << cut << " of " << f.bytes;
        }
        // Every byte changed: either a clean failure or a sane image.
        for (size_t at = 0; at < f.bytes.size(); at++)
            for (unsigned char v : values) {
                std::string m = f.bytes;
                m[at] = (char)v;
                ReadResult r = read_with(f.reader, m);
                if (r.ok) {
                    EXPECT_TRUE(image_size_ok(r.width, r.height));
                } else {
                    EXPECT_NE(image_error[0], 0);
                }
            }
    }
}
