// The HUD drawn in the game's window over a race on the sample track with a
// local bike: the needle along its angle, each gear's digit cell, the map
// dots and the map scale, the start caption's fade, the lean wedge's
// warning, a slot without a bike, and a frame of the race with HUD and
// overlay.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <ode/ode.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/png_files.h"
#include "frontend/gl_state.h"
#include "frontend/hud.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/overlay.h"
#include "frontend/views.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/sample_race.h"
#include "tests/support/started_gl_window.h"
#include "track/terrain.h"
#include "track/track_loader.h"

namespace {

// Each test puts the bike, the race clock or the options into a known state, draws, and compares
// pixels read back from the window with the places and colours expected there. The fixture starts
// a one-rider race on the sample track before a test and ends it afterwards. Its draw() clears the
// window, draws the HUD and hands back a Frame, which is looked up in overlay coordinates with the
// origin in the middle of the window and y upward. Options, race clock and riders are globals, so
// a test has to set them before it draws.
const int WIDTH = 1280, HEIGHT = 720;
// The bike keeps its engine speed in radians per second: 3000 rpm divided by this factor of about
// 9.55 is about 314.
const double RPM_PER_RADIAN_PER_SECOND = 30 / M_PI;
const int NO_BIKE = 100;

// A static object, so its constructor runs before main and thus before the first SetUp opens a
// window.
struct Environment {
    Environment() { use_started_gl_environment("hud.log"); }
} environment;

// Three bytes per pixel, bottom row first, as glReadPixels delivers them. The lookups rely on rows
// without padding, which holds because a row of 1280 * 3 = 3840 bytes is a multiple of every pack
// alignment GL allows.
struct Frame {
    std::vector<unsigned char> rgb;
    // The pixel under the overlay point (x, y).
    const unsigned char* at(double x, double y) const {
        // Maps -extent..extent to 0..WIDTH and 0..HEIGHT, so the point (0, 0) lands on pixel (640,
        // 360). The right edge itself would give 1280, one past the last column, hence the
        // clamping below.
        int px = int((x / overlay_extent[0] + 1) / 2 * WIDTH), py = int((y / overlay_extent[1] + 1) / 2 * HEIGHT);
        px = px < 0 ? 0 : px >= WIDTH ? WIDTH - 1 : px;
        py = py < 0 ? 0 : py >= HEIGHT ? HEIGHT - 1 : py;
        return &rgb[(size_t(py) * WIDTH + px) * 3];
    }
    // Takes window pixels counted from the bottom left and does not clamp, so the caller has to
    // stay inside the window.
    const unsigned char* pixel(int px, int py) const { return &rgb[(size_t(py) * WIDTH + px) * 3]; }
};

bool needle_red(const unsigned char* p) { return p[0] > 175 && p[0] < 205 && p[1] < 20 && p[2] < 20; }
// The narrow limits leave out the blended pixels at a dot's rim and the greens of the map picture.
bool pure_green(const unsigned char* p) { return p[1] > 230 && p[0] < 40 && p[2] < 40; }

struct HudDrawing : StartedGLWindow {
    BikeInstance* bike = nullptr;
    // GoogleTest calls TearDown even when SetUp skips or fails, so end_session also runs when no
    // race was started.
    void SetUp() override {
        begin_with_gl("hud", WIDTH, HEIGHT);
        // A skip or failure inside begin_with_gl only ends that function, so it has to be checked
        // here before anything uses the window.
        if (IsSkipped() || HasFailure()) return;
        if (!sample_track_present()) GTEST_SKIP() << "no sample track";
        viewport_size[0] = WIDTH;
        viewport_size[1] = HEIGHT;
        open_sample_race(DV_TEST_TMP_DIR "user");
        set_art_services(&game_art_services);
        race_tick = 0;
        std::vector<int> l = line_up({LINEUP_HUMAN});
        start_race(l.data(), 0, 0, 0, 3, 2);
        track_folder = "sample";
        bike = riders[0];
        ASSERT_NE(bike, nullptr);
        // Without these textures the pixel checks below would say nothing about the HUD's layout,
        // so the test stops here.
        ASSERT_NE(map_texture, 0);
        ASSERT_NE(hud_textures[0], 0);
        ASSERT_NE(hud_textures[1], 0);
        update_standings();
        // A plain baseline: no lean wedge, no suspension graph, map at its normal size. Tests
        // switch on just what they measure.
        lean_indicator_option.selected = 0;
        telemetry_enabled = 0;
        hud_map_scale = 1;
        set_projection(WIDTH, HEIGHT, 90);
    }
    void TearDown() override {
        end_session();
        hud_map_scale = 1;
        lean_indicator_option.selected = 0;
        StartedGLWindow::TearDown();
    }
    // The HUD of the slot alone, over a plain background.
    Frame draw(int slot, float grey = 0) {
        // Set anew for each drawing, since a test may have drawn with another field of view.
        set_projection(WIDTH, HEIGHT, 90);
        glClearColor(grey, grey, grey, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_hud(slot);
        return read();
    }
    static Frame read() {
        Frame f;
        f.rgb.resize(size_t(WIDTH) * HEIGHT * 3);
        glFinish();
        // Reads from the bottom left corner upward, which is why Frame needs no flip to match
        // overlay coordinates.
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        return f;
    }
    // The dial's centre in overlay units.
    static void dial_centre(double* x, double* y) {
        // S is half the side of the dial's square, which sits in the bottom right corner, so the
        // centre lies S away from both edges.
        double S = overlay_extent[1] * HUD_GAUGE_SCALE;
        *x = overlay_extent[0] - S;
        *y = -overlay_extent[1] + S;
    }
    // Centroid and count of the pure green pixels within r pixels of the
    // overlay point.
    static int green_near(const Frame& f, double x, double y, int r, double* cx, double* cy) {
        // The same mapping as Frame::at but without clamping; the loop skips pixels outside the
        // window instead, so that edge pixels are not counted twice.
        int px = int((x / overlay_extent[0] + 1) / 2 * WIDTH), py = int((y / overlay_extent[1] + 1) / 2 * HEIGHT);
        int n = 0;
        double sx = 0, sy = 0;
        for (int j = py - r; j <= py + r; j++)
            for (int i = px - r; i <= px + r; i++)
                if (i >= 0 && j >= 0 && i < WIDTH && j < HEIGHT && pure_green(f.pixel(i, j))) {
                    n++;
                    // Half a pixel is added because the centroid is compared with continuous
                    // coordinates, in which pixel i covers i to i + 1.
                    sx += i + 0.5;
                    sy += j + 0.5;
                }
        if (n) {
            *cx = sx / n;
            *cy = sy / n;
        }
        // With a count of 0 the centroid is left as the caller set it, so the count has to be
        // checked first.
        return n;
    }
};

}  // namespace

TEST_F(HudDrawing, TheNeedleLiesAlongTheAngleOfTheEngineSpeed) {
    if (IsSkipped()) return;
    for (float rpm : {3000.0f, 12000.0f}) {
        bike->engine_speed = float(rpm / RPM_PER_RADIAN_PER_SECOND);
        Frame f = draw(0);
        double cx, cy, S = overlay_extent[1] * HUD_GAUGE_SCALE;
        dial_centre(&cx, &cy);
        // needle_turns gives a fraction of a full turn. With sine for x and cosine for y the angle
        // runs clockwise from straight up: a quarter turn points right.
        double angle = needle_turns(rpm) * 2 * M_PI;
        // Several radii along the needle must be red, while points 0.35 radians (about 20 degrees)
        // to either side must not be. A needle at a wrong angle or a red area over the whole dial
        // therefore fails.
        for (double r : {0.45, 0.5, 0.55, 0.6}) {
            EXPECT_TRUE(needle_red(f.at(cx + r * S * sin(angle), cy + r * S * cos(angle)))) << rpm << " rpm, r " << r;
            for (double off : {-0.35, 0.35})
                EXPECT_FALSE(needle_red(f.at(cx + r * S * sin(angle + off), cy + r * S * cos(angle + off))))
                    << rpm << " rpm, off by " << off;
        }
    }
}

TEST_F(HudDrawing, EachGearShowsTheCellOfItsDigit) {
    if (IsSkipped()) return;
    unsigned char* atlas = nullptr;
    int aw = 0, ah = 0, channels = 0;
    char* text = nullptr;
    ASSERT_TRUE(read_png("@shifter.png", &atlas, &aw, &ah, &channels, &text));
    free(text);
    ASSERT_EQ(aw, 384);
    ASSERT_EQ(ah, 384);
    ASSERT_EQ(channels, 4);
    // Tells whether a cell of the 3 x 3 atlas is opaque white at the fraction (fx, fy) from its
    // top left. Cells count row by row: cell 4 starts at x = 128, y = 128.
    auto atlas_white = [&](int cell, double fx, double fy) {
        int x = (cell % 3) * 128 + int(fx * 128), y = (cell / 3) * 128 + int(fy * 128);
        x = x < 0 ? 0 : x > 383 ? 383 : x;
        y = y < 0 ? 0 : y > 383 ? 383 : y;
        const unsigned char* p = atlas + (size_t(y) * 384 + x) * 4;
        return p[3] > 160 && p[0] > 180 && p[1] > 180 && p[2] > 180;
    };
    // Keeps the needle at one angle for all gears, so that only the digit differs between the
    // frames.
    bike->engine_speed = 0;
    for (int gear = 0; gear < 6; gear++) {
        bike->gear = gear;
        Frame f = draw(0);
        double cx, cy, S = overlay_extent[1] * HUD_GAUGE_SCALE;
        dial_centre(&cx, &cy);
        // The digit's pixels against each cell of the atlas.
        double best_score = -1, scores[6];
        int best = -1;
        for (int cell = 0; cell < 6; cell++) {
            int both = 0, either = 0;
            for (double fy = 0.02; fy < 1; fy += 0.02)
                for (double fx = 0.02; fx < 1; fx += 0.02) {
                    // The digit's square is 2S/3 wide and centred on the dial. The sign of y is
                    // turned because atlas rows run downward and overlay y runs upward.
                    const unsigned char* p = f.at(cx + (fx - 0.5) * 2 * S / 3, cy - (fy - 0.5) * 2 * S / 3);
                    bool drawn = p[0] > 180 && p[1] > 180 && p[2] > 180;
                    bool expected = atlas_white(cell, fx, fy);
                    both += drawn && expected;
                    // The score is the overlap divided by the union: 300 samples white in both and
                    // 400 white in either give 0.75. Extra white on the screen lowers it as much
                    // as missing white does.
                    either += drawn || expected;
                }
            // A cell without white on either side scores 0 instead of dividing by zero.
            scores[cell] = either ? double(both) / either : 0;
            if (scores[cell] > best_score) best_score = scores[cell], best = cell;
        }
        // Gears count from 0 in the bike, so gear 0 has to match the cell of the digit 1. Being
        // the best match is not enough; the next check also asks for a close one.
        EXPECT_EQ(best, gear) << "gear " << gear + 1;
        EXPECT_GT(scores[gear], 0.7) << "gear " << gear + 1;
    }
    free(atlas);
}

TEST_F(HudDrawing, MapDotsSitAtTheirPlaceAndKeepTheirSizeAtAnyMapScale) {
    if (IsSkipped()) return;
    const float E = current_terrain->world_size;
    ASSERT_GT(E, 0);
    const dReal* p = dBodyGetPosition(frame_body(bike));
    // Puts the bike a quarter of the way along x and halfway along z, at its old height. Unequal
    // fractions make swapped axes show up.
    dBodySetPosition(frame_body(bike), 0.25 * E, p[1], 0.5 * E);
    // The race clock runs at 128 ticks a second, so this is 4 s in, when the start caption has
    // faded out.
    race_tick = 4 * 128;
    int counts[2];
    for (int k = 0; k < 2; k++) {
        hud_map_scale = k == 0 ? 1.0f : 2.0f;
        // A slot without a bike: no arrow over the leader's green dot.
        Frame f = draw(NO_BIKE);
        // The map is a square of side m in the top right corner. A quarter along x is therefore
        // 0.75 m left of the window's right edge, and halfway along z is 0.5 m below its top.
        double m = hud_map_scale * overlay_extent[1] * HUD_MAP_SCALE;
        double x = overlay_extent[0] + m * (0.25 - 1), y = overlay_extent[1] - m * 0.5, cx = 0, cy = 0;
        counts[k] = green_near(f, x, y, 10, &cx, &cy);
        ASSERT_GT(counts[k], 0) << "map scale " << hud_map_scale;
        double px = (x / overlay_extent[0] + 1) / 2 * WIDTH, py = (y / overlay_extent[1] + 1) / 2 * HEIGHT;
        EXPECT_NEAR(cx, px, 1.5) << "map scale " << hud_map_scale;
        EXPECT_NEAR(cy, py, 1.5) << "map scale " << hud_map_scale;
    }
    // A dot drawn at the map's own size would cover four times the pixels.
    EXPECT_LE(counts[1], counts[0] * 2 + 2);
    // Together the two limits allow about a factor of two either way for rasterising: after 20
    // pixels at scale 1, scale 2 may give 9 to 42, but not 80.
    EXPECT_GE(counts[1] * 2 + 2, counts[0]);
}

TEST_F(HudDrawing, ASlotWithoutABikeDrawsOnlyTheMapAndTheCaption) {
    if (IsSkipped()) return;
    for (int slot : {0, NO_BIKE}) {
        Frame f = draw(slot);
        double S = overlay_extent[1] * HUD_GAUGE_SCALE, B = overlay_extent[1] * HUD_BOARD_SCALE, cx, cy;
        dial_centre(&cx, &cy);
        const double w = overlay_extent[0], h = overlay_extent[1];
        const unsigned char* board = f.at(-w + 0.9 * B, -h + 0.2 * B);
        // Half of S below the centre is clear of the gear digit, which reaches only S/3 from it.
        const unsigned char* dial = f.at(cx, cy - 0.5 * S);
        bool with_bike = slot == 0;
        // Comparing the colour test with with_bike checks both directions in one line: the part
        // has to be there for slot 0 and absent for the other slot.
        EXPECT_EQ(board[0] > 200 && board[1] > 200, with_bike) << "pit board face, slot " << slot;
        EXPECT_EQ(dial[0] > 5 || dial[1] > 5, with_bike) << "dial face, slot " << slot;
        // The map's middle and the caption, either way.
        const unsigned char* map = f.at(w - 0.5 * h * HUD_MAP_SCALE, h - 0.5 * h * HUD_MAP_SCALE);
        EXPECT_GT(map[0] + map[1] + map[2], 30) << "map, slot " << slot;
        // Counts sample points rather than pixels, so one bright pixel may count more than once.
        int caption = 0;
        for (double x = -1; x <= 1; x += 0.005)
            for (double y = 0.005; y < 0.2; y += 0.01) caption += f.at(x, y)[0] > 200;
        EXPECT_GT(caption, 20) << "caption, slot " << slot;
    }
}

TEST_F(HudDrawing, TheCaptionFadesAndSteepGroundTurnsTheWedgeRed) {
    if (IsSkipped()) return;
    // Brightest caption pixel at 0 s, 2.5 s and 3 s, black behind.
    int brightest[3];
    // At 128 ticks a second, 320 ticks are 2.5 s and 384 are 3 s. The brightness expected is full,
    // about half, and none.
    const int ticks[3] = {0, 320, 384};
    for (int k = 0; k < 3; k++) {
        race_tick = ticks[k];
        Frame f = draw(NO_BIKE);
        brightest[k] = 0;
        for (double x = -1; x <= 1; x += 0.003)
            for (double y = -0.15; y < 0.2; y += 0.003) {
                const unsigned char* p = f.at(x, y);
                // The smaller of red and green, so that a strongly coloured pixel does not pass
                // for bright caption text.
                int v = p[0] < p[1] ? p[0] : p[1];
                if (v > brightest[k]) brightest[k] = v;
            }
    }
    EXPECT_GE(brightest[0], 240);
    EXPECT_NEAR(brightest[1], 128, 12);
    EXPECT_LT(brightest[2], 10);

    // The wedge over grey: 40 degrees across the bike is a warning in red,
    // 20 degrees a dark shade.
    race_tick = 4 * 128;
    lean_indicator_option.selected = 1;
    // The sample angles run clockwise from straight up, so negative ones lie to the left. Each
    // point sits half the lean above the horizontal: -90 + 40 / 2 = -70 and -90 + 20 / 2 = -80.
    const double L = overlay_extent[1] * HUD_LEAN_SCALE;
    struct Case {
        double degrees, sample_degrees;
        bool red;
    } cases[] = {{40, -70, true}, {20, -80, false}};
    for (const Case& c : cases) {
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, c.degrees * M_PI / 180);
        dBodySetRotation(frame_body(bike), R);
        Frame f = draw(0, 0.5f);
        double a = c.sample_degrees * M_PI / 180;
        const unsigned char* p = f.at(0.9 * L * sin(a), 0.9 * L * cos(a));
        if (c.red) {
            EXPECT_GT(p[0] - p[1], 25) << c.degrees;
        } else {
            // Nearly equal red and green mean a neutral shade, and a value below 120 is darker
            // than the background, which is cleared to about 127.
            EXPECT_LE(abs(p[0] - p[1]), 4) << c.degrees;
            EXPECT_LT(p[0], 120) << c.degrees;
        }
    }
}

TEST_F(HudDrawing, ARaceFrameShowsTheHudAndTheOverlay) {
    if (IsSkipped()) return;
    bike->engine_speed = float(6000 / RPM_PER_RADIAN_PER_SECOND);
    bike->gear = 2;
    lean_indicator_option.selected = 1;
    show_fps = 1;
    frame_time_max = 1.0 / 60;
    show_message("Hud test message");
    set_projection(WIDTH, HEIGHT, (float)fov_option.value);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render_chase_view(0);
    // Taken before the HUD is drawn over the same picture, so any pixel that differs later comes
    // from the HUD or the overlay.
    Frame world = read();
    draw_hud(0);
    draw_overlay(0);
    Frame f = read();
    show_fps = 0;
    // Kept for a look at the frame.
    write_png_rgb(DV_TEST_TMP_DIR "hud_race.png", f.rgb.data(), WIDTH, HEIGHT);

    const double w = overlay_extent[0], h = overlay_extent[1], B = h * HUD_BOARD_SCALE;
    double cx, cy, S = h * HUD_GAUGE_SCALE;
    dial_centre(&cx, &cy);
    const unsigned char* board = f.at(-w + 0.9 * B, -h + 0.2 * B);
    EXPECT_TRUE(board[0] > 200 && board[1] > 200 && board[2] > 150) << "the pit board's face";
    const unsigned char* dial = f.at(cx, cy - 0.5 * S);
    EXPECT_LT(dial[0] + dial[1] + dial[2], 120) << "the dial's dark face";
    // The map and the overlay's lines change the world's pixels there.
    auto changed = [&](double x0, double y0, double x1, double y1) {
        // memcmp returns any nonzero value for a difference; comparing with 0 makes each differing
        // sample count as one.
        int n = 0;
        for (double x = x0; x < x1; x += 0.01)
            for (double y = y0; y < y1; y += 0.01) n += memcmp(f.at(x, y), world.at(x, y), 3) != 0;
        return n;
    };
    EXPECT_GT(changed(w - 0.4 * h, h - 0.4 * h, w - 0.1 * h, h - 0.1 * h), 500) << "map";
    // The strip is the top fiftieth of the window, 14.4 pixels high.
    EXPECT_GT(changed(-w, h - 2 * h / 50, -w + 0.15, h), 5) << "FPS line";
}

TEST_F(HudDrawing, TheOverlayLinesStartBesideTheResultsTable) {
    if (IsSkipped()) return;
    const double line = HEIGHT / double(OVERLAY_LINES);    // pixels per text line
    int leftmost[2];
    for (int table = 0; table < 2; table++) {
        bike->finished = table;     // a finished leader brings the table up
        Frame frames[2];
        // The two frames differ only in show_fps, so their differing pixels belong to the
        // frame-rate line, whether or not the table is up.
        for (int fps = 0; fps < 2; fps++) {
            show_fps = fps;
            frame_time_max = 1.0 / 60;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            draw_overlay(0);
            frames[fps] = read();
        }
        show_fps = 0;
        // The first line's pixels that the frame-rate line changes.
        leftmost[table] = WIDTH;
        // Rows count from the bottom, so the last int(line) rows are the top text line. The inner
        // loop ends at the leftmost column found so far; if nothing differs the value stays WIDTH
        // and the checks below fail.
        for (int py = HEIGHT - int(line); py < HEIGHT; py++)
            for (int px = 0; px < leftmost[table]; px++)
                if (memcmp(frames[0].pixel(px, py), frames[1].pixel(px, py), 3) != 0) leftmost[table] = px;
    }
    EXPECT_LT(leftmost[0], 0.5 * line);
    // One pixel of slack for rounding the text's start to whole pixels.
    EXPECT_GE(leftmost[1], OVERLAY_BESIDE_TABLE * line - 1);
    EXPECT_LT(leftmost[1], (OVERLAY_BESIDE_TABLE + 0.5) * line);
}

TEST_F(HudDrawing, TheSuspensionGraphTracesItsRingsInTheirBoxes) {
    if (IsSkipped()) return;
    race_tick = 4 * 128;
    telemetry_enabled = 1;
    // Flat traces: fork position 0.5 (white), fork speed 2 at scale -0.25
    // with share 0 (green, at -0.5); swingarm -0.5 (white), shock speed
    // -0.8 at scale -1 with share 1 (red, at 0.8).
    const float values[TELEMETRY_RINGS] = {0.5f, 2, 0, -0.5f, -0.8f, 1};
    // Each ring is filled from end to end, so the trace is flat wherever the drawing starts in it.
    for (int r = 0; r < TELEMETRY_RINGS; r++)
        for (float& v : telemetry_rings[r]) v = values[r];
    telemetry_index = 0;
    Frame f = draw(0);
    telemetry_enabled = 0;
    const double S = overlay_extent[1] * HUD_GAUGE_SCALE;
    struct Case {
        const char* what;
        // In units of S: box_x is the box's middle measured from the window's right edge, and y
        // the trace's height measured from a line S above the bottom.
        double box_x, y;
        int r, g, b;
    } cases[] = {
        {"fork position", -7, 0.5, 255, 255, 255},  {"fork speed", -7, -0.5, 0, 255, 0},
        {"swingarm position", -4, -0.5, 255, 255, 255}, {"shock speed", -4, 0.8, 255, 0, 0},
    };
    for (const Case& c : cases) {
        // The trace is a line one pixel wide: look a pixel up and down.
        int found = 0;
        for (double x : {-0.5, 0.0, 0.5})
            for (int dy = -1; dy <= 1; dy++) {
                double pixel = 2.0 * overlay_extent[1] / HEIGHT;
                const unsigned char* p =
                    f.at(overlay_extent[0] + S * (c.box_x + x), -overlay_extent[1] + S * (1 + c.y) + dy * pixel);
                found += abs(p[0] - c.r) < 40 && abs(p[1] - c.g) < 40 && abs(p[2] - c.b) < 40;
            }
        // Nine points are sampled, three heights at each of three places along the trace. A line
        // one pixel high hits one height per place, hence at least 3.
        EXPECT_GE(found, 3) << c.what;
    }
}

TEST_F(HudDrawing, ARemoteRidersNameShowsNearTheBottomOnlyForARemoteRider) {
    if (IsSkipped()) return;
    race_tick = 4 * 128;
    remote_riders[0].name = "Remote Rider";
    // The name is set in both passes and only the slot's kind changes, so the kind alone has to
    // decide whether the name shows.
    const int saved_kind = rider_kinds[0];
    int white[2];
    for (int remote = 0; remote < 2; remote++) {
        rider_kinds[0] = remote ? SLOT_HISTORY : saved_kind;
        Frame f = draw(0);
        // Line 28 of 30 from the top, in the middle of the window.
        const double line = 2 * overlay_extent[1] / 30, top = overlay_extent[1] - 27 * line;
        // A line is 720 / 30 = 24 pixels high, so the band sampled covers rows 48 to 72 from the
        // bottom.
        white[remote] = 0;
        for (double x = -0.3; x < 0.3; x += 0.004)
            for (double y = top - line; y < top; y += 0.004) {
                const unsigned char* p = f.at(x, y);
                white[remote] += p[0] > 220 && p[1] > 220 && p[2] > 220;
            }
    }
    // Put back before TearDown ends the session, which then finds the slot with the kind it was
    // started with.
    rider_kinds[0] = saved_kind;
    remote_riders[0].name = nullptr;
    EXPECT_EQ(white[0], 0);
    EXPECT_GT(white[1], 50);
}
