// The TV view's running order and lap box with five riders on the sample
// track, read back from the window: the glyphs each cell draws (taken from
// GL feedback and matched to the font's glyph cells) and the lap box's
// pixels.  Skips without a display.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "frontend/gl_state.h"
#include "frontend/views.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/timing.h"
#include "tests/support/sample_race.h"
#include "tests/support/started_gl_window.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

const int WIDTH = 640, HEIGHT = 360;
const float LINES = 40, CELL = 21.5f;     // the ticker's text frame and cell width
const float UNIT = float(HEIGHT) / LINES; // pixels per text line

struct Environment {
    Environment() { use_started_gl_environment("ticker.log"); }
} environment;

// What one ticker cell shows.
struct Cell {
    std::string place, number, gap;
    bool operator==(const Cell& o) const { return place == o.place && number == o.number && gap == o.gap; }
};
std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "{" << c.place << " | " << c.number << " | " << c.gap << "}";
}

struct Glyph {
    char c;
    float x, y;   // window pixels of the glyph box's lower left corner
};

// The glyphs drawn by `draw`, from GL feedback: each textured quad is matched
// to the main font's glyph cell with the same texture coordinates.
template <class F>
std::vector<Glyph> drawn_glyphs(F draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    std::vector<Glyph> out;
    const int VERTEX = 3 + 4 + 4;
    for (int i = 0; i < n;) {
        const int token = (int)buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            const int count = (int)buffer[i++];
            float x0 = 1e9f, y0 = 1e9f, s0 = 1e9f, t0 = 1e9f, s1 = -1e9f, t1 = -1e9f;
            for (int v = 0; v < count; v++, i += VERTEX) {
                const float* p = &buffer[i];
                x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]);
                s0 = std::min(s0, p[7]), s1 = std::max(s1, p[7]);
                t0 = std::min(t0, p[8]), t1 = std::max(t1, p[8]);
            }
            if (s1 - s0 < 1e-6f) continue;   // untextured boxes
            int best = -1;
            float best_error = 1e-4f;
            for (int c = 33; c < 127; c++) {
                const float* uv = main_font.glyph_uv[c];
                const float e = fabsf(std::min(uv[0], uv[2]) - s0) + fabsf(std::max(uv[0], uv[2]) - s1) +
                                fabsf(std::min(uv[1], uv[3]) - t0) + fabsf(std::max(uv[1], uv[3]) - t1);
                if (e < best_error) best = c, best_error = e;
            }
            if (best < 0) continue;
            // A quad comes as two triangles with the same box.
            bool seen = false;
            for (const Glyph& g : out) seen |= g.c == best && fabsf(g.x - x0) < 0.5f && fabsf(g.y - y0) < 0.5f;
            if (!seen) out.push_back({(char)best, x0, y0});
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 2 * VERTEX;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += VERTEX;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "feedback token " << token;
            break;
        }
    }
    return out;
}

// The first three cells, which the 16:9 window shows whole, read from the
// glyphs: the place in the first 3 units, the number in the next 3 (the
// top line), the gap on the line below.
std::vector<Cell> read_cells(std::vector<Glyph> glyphs) {
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    float top = -1e9f;
    for (const Glyph& g : glyphs) top = std::max(top, g.y);
    std::vector<Cell> cells(3);
    for (const Glyph& g : glyphs) {
        const float u = g.x / UNIT;
        const int cell = int(u / CELL);
        if (cell < 0 || cell >= 3) continue;
        const float in = u - cell * CELL;
        const bool top_line = g.y > top - 0.5f * UNIT;
        Cell& c = cells[cell];
        if (!top_line)
            c.gap += g.c;
        else if (in < 3)
            c.place += g.c;
        else if (in < 6)
            c.number += g.c;
    }
    return cells;
}

// Pixels of the box x0..x1, y0..y1 (window pixels from the lower left) that
// are near black, near white and near green.
struct Shades {
    int black = 0, white = 0, green = 0, all = 0;
};
Shades shades(const std::vector<uint8_t>& rgb, int x0, int y0, int x1, int y1) {
    Shades s;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &rgb[(size_t(y) * WIDTH + x) * 3];
            s.all++;
            if (p[0] < 30 && p[1] < 30 && p[2] < 30) s.black++;
            if (p[0] > 225 && p[1] > 225 && p[2] > 225) s.white++;
            if (p[0] < 30 && p[1] > 225 && p[2] < 30) s.green++;
        }
    return s;
}

struct Ticker : StartedGLWindow {
    void SetUp() override {
        begin_with_gl("ticker", WIDTH, HEIGHT);
        if (IsSkipped() || HasFailure()) return;
        if (!sample_track_present()) GTEST_SKIP() << "no sample track";
        viewport_size[0] = WIDTH;
        viewport_size[1] = HEIGHT;
        open_sample_race(DV_TEST_TMP_DIR "user");
        race_tick = 0;
        std::vector<int> l = line_up(std::vector<int>(5, LINEUP_ROBOT));
        start_race(l.data(), 0, 0, 0, 3, 2);
        for (int i = 0; i < 5; i++) ASSERT_NE(riders[i], nullptr);
    }
    void TearDown() override {
        results_final = 0;
        remote_riders[5].name = nullptr;
        remote_riders[5].number[0] = 0;
        end_session();
        StartedGLWindow::TearDown();
    }
    // The ticker over a grey frame at the game time t.
    void draw(double t) {
        game_time = t;
        set_projection(WIDTH, HEIGHT, 90);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_ticker_and_lap_box();
    }
};

// Standings by hand: the leader in slot 2; a rider level with him, riders
// a gate and many gates behind (timed at the gate both passed), one not
// timed there and one known only from the network.
TEST_F(Ticker, FiveRidersShowPlacesNumbersAndGapsThenABlankCell) {
    if (HasFailure()) return;
    const char* numbers[5] = {"7", "123", "45", "9", "88"};
    for (int i = 0; i < 5; i++) snprintf(riders[i]->number, sizeof riders[i]->number, "%s", numbers[i]);
    // slot, gates passed, last gate tick; gate times (position, tick) of each.
    struct Row {
        int slot, passed, last;
        int gate, tick;
    } rows[] = {
        {2, 10, 5000, 8, 4800},   // the leader: at gate 8 on tick 4800
        {0, 10, 5128, -1, 0},     // level: 128 ticks behind at the same gate
        {4, 9, 4900, 8, 5120},    // a gate behind: 320 ticks at gate 8
        {1, 9, 4950, -1, 0},      // a gate behind, gate 8 never timed
        {3, 3, 1500, 2, 1064},    // seven behind: 64 ticks at gate 2
    };
    set_gate_time(riders[2], 2, 1000);
    standings_count = 0;
    for (const Row& r : rows) {
        standings[standings_count++] = {r.slot, r.passed, r.last};
        riders[r.slot]->gates_passed = r.passed;
        if (r.gate >= 0) set_gate_time(riders[r.slot], r.gate, r.tick);
    }
    const std::vector<Cell> want[2] = {
        {{"1", "45", ""}, {"2", "7", "1.000"}, {"3", "88", "2.500"}},
        {{"4", "123", ""}, {"5", "9", "0.500"}, {"", "", ""}},
    };
    // Two seconds a cell: at 0 s the first three, at 6 s the last two and
    // the blank cell before the leader comes round again.
    const double times[2] = {0, 6};
    for (int frame = 0; frame < 2; frame++) {
        std::vector<Glyph> glyphs = drawn_glyphs([&] { draw(times[frame]); });
        EXPECT_EQ(read_cells(glyphs), want[frame]) << "at " << times[frame] << " s";
        draw(times[frame]);
        std::vector<uint8_t> rgb = read_window_rgb(WIDTH, HEIGHT);
        // The ticker's top line: a white number box in every rider's cell,
        // none in the blank one.
        const int y0 = HEIGHT - int(1.5f * UNIT), y1 = HEIGHT - int(0.5f * UNIT);
        for (int c = 0; c < 3; c++) {
            const int x0 = int((c * CELL + 3.2f) * UNIT), x1 = int((c * CELL + 5.8f) * UNIT);
            const bool blank = frame == 1 && c == 2;
            Shades s = shades(rgb, x0, y0, x1, y1);
            if (blank)
                EXPECT_EQ(s.black, s.all) << "the blank cell";
            else
                EXPECT_GT(s.white, s.all / 2) << "cell " << c << " at " << times[frame] << " s";
        }
        velk_end_frame(window());
        in_frame = xvfb::begin_frame_soon(window());
        ASSERT_TRUE(in_frame);
    }

    // A rider known only from the network, a gate behind: his number from
    // the server's record, no gap (no gate times here), and no crash.
    snprintf(remote_riders[5].number, sizeof remote_riders[5].number, "%s", "314");
    standings[1] = {5, 9, 4900};
    std::vector<Glyph> glyphs = drawn_glyphs([&] { draw(0); });
    std::vector<Cell> cells = read_cells(glyphs);
    EXPECT_EQ(cells[1], (Cell{"2", "314", ""}));
}

// The lap box: "Lap n" on green, white on the last lap, chequered once the
// leader has finished.
TEST_F(Ticker, TheLapBoxTurnsWhiteOnTheLastLapAndChequeredAfterTheFinish) {
    if (HasFailure()) return;
    ASSERT_TRUE(track_has_laps());
    // The leader has completed two laps.
    const int passed = first_lap_length + normal_lap_length;
    ASSERT_EQ(laps_from_passed(passed), 2);
    standings_count = 1;
    standings[0] = {0, passed, 5000};
    struct Case {
        int finish;
        const char* text;   // "" for the chequered flag
        bool green, white, chequered;
    } cases[] = {
        {5, "Lap3", true, false, false},
        {3, "Lap3", false, true, false},
        {2, "", false, false, true},
    };
    const float box_x0 = WIDTH / UNIT - 5;   // the box's left edge in units
    for (const Case& c : cases) {
        finish_lap = c.finish;
        std::vector<Glyph> glyphs = drawn_glyphs([&] { draw(0); });
        std::string text;
        std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
        for (const Glyph& g : glyphs)
            if (g.x / UNIT >= box_x0 - 0.1f) text += g.c;
        EXPECT_EQ(text, c.text) << "finish lap " << c.finish;
        draw(0);
        std::vector<uint8_t> rgb = read_window_rgb(WIDTH, HEIGHT);
        // The box's second line, away from the text.
        const int x0 = int((box_x0 + 0.1f) * UNIT), x1 = WIDTH - 1;
        const int y0 = HEIGHT - int(2.2f * UNIT), y1 = HEIGHT - int(1.3f * UNIT);
        Shades s = shades(rgb, x0, y0, x1, y1);
        EXPECT_EQ(s.green > s.all / 2, c.green) << "finish lap " << c.finish;
        EXPECT_EQ(s.white > s.all / 2, c.white) << "finish lap " << c.finish;
        EXPECT_EQ(s.black > s.all / 4 && s.white > s.all / 4, c.chequered) << "finish lap " << c.finish;
        velk_end_frame(window());
        in_frame = xvfb::begin_frame_soon(window());
        ASSERT_TRUE(in_frame);
    }
    finish_lap = LAP_OPEN;
}

}  // namespace
