// The sample track's ground as the player sees it, drawn with OpenGL under
// Xvfb: the ground textures each method composes (read back with
// glGetTexImage), the ground from the trackside cameras, textures after
// ruts against a fresh load of the saved track, the framebuffer-error
// fallback and the renderer-string workaround.  Skips without a display.
#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/gl_extensions.h"
#include "engine/png_files.h"
#include "frontend/gl_startup.h"
#include "frontend/ground_gl.h"
#include "tests/support/game_window.h"
#include "tests/support/ground_view.h"
#include "track/art_services.h"
#include "track/decals.h"
#include "track/ground_textures.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

namespace {

// Size of the window and of the frames read back from it; holes_below_ground and write_screenshot
// index pixels by it, so a frame of another size must not be passed to them.
const int WIDTH = 1280, HEIGHT = 720;

// A ground method with or without per-pixel lighting.
struct GroundSetup {
    // 1 composes on the processor, 2 copies from the back buffer, 3 draws through a framebuffer
    // object.
    int method;
    bool per_pixel;
    std::string name() const { return "method" + std::to_string(method) + (per_pixel ? "_lit" : ""); }
};
// The order matters to the camera test: method 2 comes before method 3 with the same lighting, and
// baked method 3 before lit method 3, because each later frame is compared with an earlier one.
// Method 1 is tried with baked shading only.
const GroundSetup SETUPS[] = {{1, false}, {2, false}, {3, false}, {2, true}, {3, true}};

using ground_view::compare_textures;
using ground_view::Difference;
using ground_view::Textures;
using ground_view::within_one;

struct GroundDrawing : GameWindowTest<WIDTH, HEIGHT> {
    void SetUp() override {
        GameWindowTest::SetUp();
        // The incomplete-framebuffer test leaves this at 1. Cleared here, so that a later test
        // asking for method 3 does not start with the failure already noted.
        ground_framebuffer_failed = 0;
        no_vertex_arrays = 0;
    }
    // Loads the sample track for the setup with textures of size x size.
    Terrain* load(const GroundSetup& s, int size) {
        Terrain* t = ground_view::load_sample_ground(s.method, s.per_pixel, size);
        if (!t) return nullptr;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_EQ(t->texture_method, s.method);
        EXPECT_EQ(t->per_pixel_lighting, s.per_pixel ? 1 : 0);
        EXPECT_EQ(t->texture_size, size);
        return t;
    }
    static ground_view::View first_view(const Terrain* t) { return ground_view::camera_view(t, 0); }
    static Textures read(const Terrain* t, int kind) { return ground_view::ground_textures(t, kind); }
    static std::vector<Textures> composed(const GroundSetup& s, int size) {
        return ground_view::sample_ground_textures(s.method, s.per_pixel, size);
    }
    // Method 3's textures, composed once per program and lighting.
    const std::vector<Textures>& reference(bool per_pixel) {
        // Static, so the textures outlive the test that first asked for them. Adding the second
        // entry to a std::map leaves references to the first one valid. Whatever the GL state is
        // at the first call gets cached, so that call must come while framebuffers work.
        static std::map<bool, std::vector<Textures>> cache;
        if (!cache.count(per_pixel)) cache[per_pixel] = composed({3, per_pixel}, REFERENCE_SIZE);
        return cache[per_pixel];
    }
    static const int REFERENCE_SIZE = 128;
};

TEST_F(GroundDrawing, CopyAndFramebufferMethodsComposeTheSameTextures) {
    for (bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "per-pixel lighting" : "baked shading");
        // The baked pass has already run by now; skipping here gives up only the lit one.
        if (lit && !shaders_active) GTEST_SKIP() << "no shader programs";
        std::vector<Textures> copy = composed({2, lit}, REFERENCE_SIZE);
        const std::vector<Textures>& framebuffer = reference(lit);
        ASSERT_EQ(copy.size(), lit ? 3u : 1u);
        ASSERT_EQ(framebuffer.size(), copy.size());
        for (size_t kind = 0; kind < copy.size(); kind++) {
            Difference d = compare_textures(copy[kind], framebuffer[kind]);
            EXPECT_TRUE(within_one(d)) << "kind " << kind << ": " << d.off_by_more << " off by up to " << d.most;
        }
    }
}

TEST_F(GroundDrawing, ProcessorCompositionLooksLikeTheCards) {
    std::vector<Textures> processor = composed({1, false}, REFERENCE_SIZE);
    const std::vector<Textures>& card = reference(false);
    ASSERT_EQ(processor.size(), 1u);
    ASSERT_EQ(card.size(), 1u);
    Difference d = compare_textures(processor[0], card[0]);
    // Nearest texels of the tile images and 8.8 shading on the processor,
    // filtered texels and blending on the card: measured mean 2.18 levels,
    // PSNR 38.8 dB.
    EXPECT_LE(d.mean, 3.0);
    EXPECT_GE(d.psnr, 35.0);
}

// The ground far away shows the mip levels: each method's textures must
// carry levels made from what was composed, not the placeholder's.
TEST_F(GroundDrawing, ComposedTexturesCarryTheirOwnMipLevels) {
    for (int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        Terrain* t = load({method, false}, 64);
        ASSERT_NE(t, nullptr);
        ground_view::complete_ground(t, first_view(t));
        // One block texture and two level textures from different levels, so both kinds of ground
        // texture are looked at.
        int squares[] = {t->block_textures[0], t->level_textures[0][5], t->level_textures[5][10]};
        for (int texture : squares) {
            int w, h, w1, h1;
            std::vector<uint8_t> top = ground_view::texture_pixels(texture, &w, &h);
            std::vector<uint8_t> next = ground_view::texture_pixels(texture, &w1, &h1, 1);
            ASSERT_EQ(w1, w / 2);
            int most = 0;
            for (int y = 0; y < h1; y++)
                for (int x = 0; x < w1; x++)
                    for (int k = 0; k < 3; k++) {
                        // Reads one of the four top-level texels that lie under texel (x, y) of
                        // the next level; a texel is four bytes, of which the loop compares the
                        // first three.
                        auto at = [&](int dx, int dy) {
                            return (int)top[((size_t)(2 * y + dy) * w + 2 * x + dx) * 4 + k];
                        };
                        // Adding 2 before dividing rounds to nearest: 10, 11, 11, 11 sum to 43,
                        // and 45 / 4 gives 11 where plain division would give 10.
                        int mean = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4;
                        most = std::max(most, abs(mean - (int)next[((size_t)y * w1 + x) * 4 + k]));
                    }
            // Two levels of slack leave room for a driver that rounds or filters a little
            // differently.
            EXPECT_LE(most, 2) << "texture " << texture;
        }
        free_track();
    }
}

// A driver whose framebuffer objects come out incomplete.
GLenum incomplete_framebuffer(GLenum) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT; }

// Counts lines, not occurrences: a line that holds the text twice counts once.
int messages_holding(const char* text) {
    int n = 0;
    for (const auto& line : message_ring)
        if (strstr(line, text)) n++;
    return n;
}

TEST_F(GroundDrawing, AnIncompleteFramebufferIsPostedOnceAndTheCopyBuildsInstead) {
    // Fetched before the status function is replaced. Composed afterwards, the reference would
    // itself come from the fallback, and the test would compare the copy with a copy.
    const std::vector<Textures>& expected = reference(false);
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC real = gl_procs.glCheckFramebufferStatusEXT;
    gl_procs.glCheckFramebufferStatusEXT = incomplete_framebuffer;
    clear_message_ring();
    std::vector<Textures> fallen_back = composed({3, false}, REFERENCE_SIZE);
    // Put back before any check, since a failing ASSERT leaves the test at once and would leave
    // the fake in place.
    gl_procs.glCheckFramebufferStatusEXT = real;
    EXPECT_EQ(ground_framebuffer_failed, 1);
    // 8cd6 is GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT in hexadecimal, the status the fake
    // returns.
    EXPECT_EQ(messages_holding("Framebuffer error 8cd6"), 1);
    ASSERT_EQ(fallen_back.size(), 1u);
    Difference d = compare_textures(fallen_back[0], expected[0]);
    EXPECT_TRUE(within_one(d)) << d.off_by_more << " off by up to " << d.most;
}

// Counts the decal quads drawn on the card, then draws them.
int decal_quads_drawn, largest_decal_draw;
// Keeps the total over all calls and the most quads in a single call; the second tells a decal cut
// into pieces from many decals drawn whole.
void counting_decal_quads(int texture, const float (*corners)[2], const float (*texcoords)[2], int quads) {
    decal_quads_drawn += quads;
    if (quads > largest_decal_draw) largest_decal_draw = quads;
    draw_decal_quads_gl(texture, corners, texcoords, quads);
}

TEST_F(GroundDrawing, TheRadeonWorkaroundIsLoggedOnceAndCutsLargeDecals) {
    with_models.draw_decal_quads = counting_decal_quads;
    Terrain* t = load({3, false}, 64);
    ASSERT_NE(t, nullptr);
    ASSERT_GT(t->decal_list.count, 0);
    // A copy, so that changing its place and size leaves the track's own first decal as it was.
    Decal big = *grow_array_item<Decal>(&t->decal_list, 0);
    big.x = big.z = t->world_size / 2;
    big.size = 600, big.aspect = 1;
    ASSERT_EQ(insert_decal(t, t->decal_list.count, &big), 1);
    int b = terrain_blocks_per_side(t);
    // Blocks are numbered row by row: with 8 per side this is 4 * 8 + 4 = 36.
    int block = (b / 2) * b + b / 2;   // holds the middle of the field
    // Resets both counters and rebuilds this one texture directly, so quads drawn for other blocks
    // do not count.
    auto quads_in_block = [&] {
        decal_quads_drawn = largest_decal_draw = 0;
        EXPECT_EQ(art_build_ground_texture(t, t->block_textures[block], GROUND_COLOUR, 64 * (b / 2), 64 * (b / 2), 64),
                  1);
        return decal_quads_drawn;
    };
    ground_view::update_ground(t, first_view(t));
    ASSERT_EQ(radeon_x1270_workaround, 0);   // llvmpipe
    int whole = quads_in_block();
    EXPECT_EQ(largest_decal_draw, 1);

    const char* real = gl_info.gl_renderer;
    gl_info.gl_renderer = "ATI Radeon X1270";
    // -1 stands for not yet decided: the next update has to look at the renderer string again.
    radeon_x1270_workaround = -1;
    long logged = 0;
    // Remembers how long the log is now, so that only lines added from here on are counted;
    // without a log file it stays 0.
    if (FILE* f = fopen(DV_TEST_TMP_DIR "game.log", "rb")) fseek(f, 0, SEEK_END), logged = ftell(f), fclose(f);
    // Three updates, because a message written on each of them would show up as three lines.
    for (int k = 0; k < 3; k++) ground_view::update_ground(t, first_view(t));
    EXPECT_EQ(radeon_x1270_workaround, 1);
    int pieces = quads_in_block();
    gl_info.gl_renderer = real;
    // Undecided again, so the next update judges by the real renderer string.
    radeon_x1270_workaround = -1;
    EXPECT_EQ(largest_decal_draw, 16);          // 600 ft: 4 x 4 pieces of 150 ft
    // Only the large decal is cut: its one quad becomes 16, which adds 15, and the block's other
    // decals still take as many as before.
    EXPECT_EQ(pieces - whole, 15);
    std::string tail;
    if (FILE* f = fopen(DV_TEST_TMP_DIR "game.log", "rb")) {
        fseek(f, logged, SEEK_SET);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) tail.append(buffer, n);
        fclose(f);
    }
    int lines = 0;
    for (size_t at = tail.find("Working around ATI Radeon X1270 bug"); at != std::string::npos;
         at = tail.find("Working around ATI Radeon X1270 bug", at + 1))
        lines++;
    EXPECT_EQ(lines, 1);
}

// Magenta pixels under the highest ground pixel of their column: cracks
// and holes in the mesh.
int holes_below_ground(const std::vector<uint8_t>& rgb, int* ground_pixels) {
    int holes = 0;
    *ground_pixels = 0;
    for (int x = 0; x < WIDTH; x++) {
        bool ground = false;
        // Walks down from the top of the picture, the last row in the buffer. Magenta met before
        // any ground is sky; after ground it is a hole. A column of sky, sky, ground, sky, ground
        // has two ground pixels and one hole.
        for (int y = HEIGHT - 1; y >= 0; y--) {
            const uint8_t* p = &rgb[((size_t)y * WIDTH + x) * 3];
            bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
            if (!magenta) ground = true, (*ground_pixels)++;
            else if (ground) holes++;
        }
    }
    return holes;
}

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) sum += abs((int)a[i] - (int)b[i]);
    // 256 is more than two bytes can differ by, so a missing or wrongly sized frame fails every
    // limit instead of passing as equal.
    return a.size() == b.size() && !a.empty() ? sum / a.size() : 256;
}

// As above, a size mismatch gives 256; here two empty buffers count as equal.
int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) most = std::max(most, abs((int)a[i] - (int)b[i]));
    return a.size() == b.size() ? most : 256;
}

void write_screenshot(const std::string& name, const std::vector<uint8_t>& rgb) {
    if (system("mkdir -p '" DV_TEST_TMP_DIR "screens'") != 0) perror("mkdir");
    std::string path = std::string(DV_TEST_TMP_DIR) + "screens/" + name + ".png";
    EXPECT_EQ(write_png_rgb(path.c_str(), rgb.data(), WIDTH, HEIGHT), 1) << path;
}

TEST_F(GroundDrawing, TheSampleTrackFromItsTracksideCamerasHasNoHoles) {
    const float magenta[3] = {1, 0, 1};
    // Per lighting and camera: the frame of method 2, to hold method 3's to;
    // per camera, method 3's frame with baked shading.
    std::map<std::pair<bool, int>, std::vector<uint8_t>> copied;
    // Kept across setups, as the lit frames of method 3 are compared with these after the baked
    // track has been freed.
    std::map<int, std::vector<uint8_t>> baked;
    for (const GroundSetup& s : SETUPS) {
        SCOPED_TRACE(s.name());
        if (s.per_pixel && !shaders_active) continue;
        Terrain* t = load(s, 256);
        ASSERT_NE(t, nullptr);
        ASSERT_GE(track_cameras.count, 8);
        for (int c = 0; c < 8; c++) {
            SCOPED_TRACE(c);
            ground_view::View v = ground_view::camera_view(t, c);
            // Textures still waiting to be built would show in the frame and make the methods
            // differ, so everything is finished before drawing.
            ground_view::complete_ground(t, v);
            ASSERT_FALSE(ground_view::ground_pending(t));
            std::vector<uint8_t> frame = ground_view::draw_ground(t, v, WIDTH, HEIGHT, magenta);
            EXPECT_GT(t->ground_polygons, 0);
            int ground = 0;
            EXPECT_EQ(holes_below_ground(frame, &ground), 0);
            // More than 307200 of the 921600 pixels must be ground; an empty picture has no holes
            // either and would otherwise pass.
            EXPECT_GT(ground, WIDTH * HEIGHT / 3);
            write_screenshot(s.name() + "_camera" + std::to_string(c), frame);
            if (s.method == 2) copied[{s.per_pixel, c}] = frame;
            if (s.method == 3) {
                EXPECT_LE(largest_difference(frame, copied[{s.per_pixel, c}]), 1);
                // Lit per pixel from the same sun, the ground looks as its
                // baked shading does (measured: 0.41-0.45 levels apart).
                if (!s.per_pixel) baked[c] = frame;
                else EXPECT_LE(mean_difference(frame, baked[c]), 1.5);
                // Draws the same view again without vertex arrays, which must give the same
                // picture to the last bit. The flag goes back to 0 before the next camera.
                no_vertex_arrays = 1;
                std::vector<uint8_t> immediate = ground_view::draw_ground(t, v, WIDTH, HEIGHT, magenta);
                no_vertex_arrays = 0;
                EXPECT_EQ(largest_difference(frame, immediate), 0);
            }
        }
        free_track();
    }
}

TEST_F(GroundDrawing, AfterRutsEveryTextureMatchesAFreshLoadOfTheSavedTrack) {
    for (const GroundSetup& s : SETUPS) {
        SCOPED_TRACE(s.name());
        if (s.per_pixel && !shaders_active) continue;
        // Each setup saves its rutted track under this folder; left there, it would be loaded in
        // place of the unrutted one by the next setup.
        ASSERT_EQ(system(("rm -rf '" + user_folder() + "'").c_str()), 0);
        Terrain* t = load(s, 64);
        ASSERT_NE(t, nullptr);
        ground_view::View v = first_view(t);
        ground_view::complete_ground(t, v);
        // Ruts around the camera, where the finest windows are, and over
        // the whole field.
        uint32_t seed = 12345;
        // A small generator with a fixed seed, so a failure can be repeated. The unsigned product
        // wraps at 32 bits, and the upper 24 bits over 2^24 give a fraction from 0 up to but not
        // including 1.
        auto uniform = [&](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
        };
        for (int k = 0; k < 200; k++) {
            // Odd k lands anywhere on the field, even k within 60 of the camera: a hundred ruts of
            // each.
            float x = k % 2 ? uniform(0, t->world_size) : v.eye[0] + uniform(-60, 60);
            float z = k % 2 ? uniform(0, t->world_size) : v.eye[2] + uniform(-60, 60);
            deform_terrain(t, x, z, uniform(1, 3), -uniform(0.05f, 0.4f));
        }
        // Without work outstanding here, the ruts would have touched no texture and the comparison
        // below would prove nothing.
        ASSERT_TRUE(ground_view::ground_pending(t));
        int frames = ground_view::settle_ground(t, v);
        ASSERT_FALSE(ground_view::ground_pending(t)) << frames << " frames";
        std::vector<Textures> rutted;
        int kinds = s.per_pixel ? GROUND_KINDS : 1;
        // Read back into memory now, because free_track comes before the second load.
        for (int kind = 0; kind < kinds; kind++) rutted.push_back(read(t, kind));
        ASSERT_EQ(save_terrain(t), 1);
        free_track();

        t = load(s, 64);
        ASSERT_NE(t, nullptr);
        // The same view as before the ruts, so that both sets of textures cover the same ground.
        ground_view::complete_ground(t, v);
        for (int kind = 0; kind < kinds; kind++) {
            Difference d = compare_textures(rutted[kind], read(t, kind));
            EXPECT_LE(d.most, 1) << "kind " << kind << ", mean " << d.mean;
        }
        free_track();
    }
    // Leaves no rutted track behind for whatever loads the sample next.
    ASSERT_EQ(system(("rm -rf '" + user_folder() + "'").c_str()), 0);
}

}  // namespace
