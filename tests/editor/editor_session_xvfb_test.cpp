// The track editor tried as a new user would, in the game binary on an X
// server of its own (1280 x 720) from a fresh user folder, driven by
// xdotool and read from the game's video stream: Tab to the editor view,
// a hill raised with the held button and taken back with Backspace, a
// second hill kept, a timing gate turned by its handle, a statue of the
// track's row of like statues dragged off it, copied with 'd' beyond the
// row's end and the row evened with 'i' (the view moved up with the arrow
// key, where the row stands), a row of billboards laid by dragging, a
// decal stamped and chained with 'd', 's' ("Saved!"), Esc and Exit with
// no warning.  The saved track files hold every change;
// a second start loads them and saves them again unchanged.
//
// Positions come from the editor's view maths (Zoom 1: the window's height
// shows half the field, centred on it) and the panel's layout (64 units
// over the height, rows 1.5 units apart).  The game reads the mouse once a
// frame and its keys in order, so every step waits on the screen for what
// it sent: a move until the panel's cursor line changes, a key or a button
// until a later key ('[' or ']', Strength's value) has shown its effect.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/png_files.h"
#include "tests/platform/window_xvfb_support.h"
#include "tests/support/game_runs.h"
#include "tests/support/game_video.h"

namespace {

using game_video::Frame;

const int W = 1280, H = 720;
const float UNIT = H / 64.0f;   // the panel's unit
const std::string SCRATCH = DV_TEST_TMP_DIR;
const std::string DATA = DV_TEST_DATA_DIR "sample/";

// ---- The track files ----------------------------------------------------------

std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> out;
    std::string text = game_runs::read_file(path), line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
        } else {
            out.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

struct Statue {
    float x, y, z, angle;
    std::string model, texture, shape;
};
struct Billboard {
    float x, y, z, height, ratio;
    std::string name;   // with its colour prefix, if any
};
struct Gate {
    float radius, x, y, z, nx, ny, nz;
};
struct Decal {
    float x, z, angle, size, aspect;
    std::string name;
};

std::vector<Statue> read_statues(const std::string& path) {
    std::vector<Statue> out;
    for (const std::string& l : file_lines(path)) {
        Statue s;
        char m[256], t[256], h[256];
        if (sscanf(l.c_str(), " [ %f %f %f ] %f %255s %255s %255s", &s.x, &s.y, &s.z, &s.angle, m, t, h) != 7)
            continue;
        s.model = m, s.texture = t, s.shape = h;
        out.push_back(s);
    }
    return out;
}

std::vector<Billboard> read_billboards(const std::string& path) {
    std::vector<Billboard> out;
    for (const std::string& l : file_lines(path)) {
        Billboard b;
        char n[256];
        if (sscanf(l.c_str(), " [ %f %f %f ] %f %f %255s", &b.x, &b.y, &b.z, &b.height, &b.ratio, n) != 6) continue;
        b.name = n;
        out.push_back(b);
    }
    return out;
}

// The checkpoints (the starting gates' statues are the other section).
std::vector<Gate> read_gates(const std::string& path, std::vector<Statue>* start_gates) {
    std::vector<Gate> out;
    std::string section;
    for (const std::string& l : file_lines(path)) {
        if (!l.empty() && l.back() == ':') {
            section = l;
            continue;
        }
        Gate g;
        Statue s;
        if (section == "checkpoints:" &&
            sscanf(l.c_str(), " %f [ %f %f %f ] [ %f %f %f ]", &g.radius, &g.x, &g.y, &g.z, &g.nx, &g.ny, &g.nz) == 7)
            out.push_back(g);
        if (section == "startinggate:" && sscanf(l.c_str(), " [ %f %f %f ]", &s.x, &s.y, &s.z) == 3)
            start_gates->push_back(s);
    }
    return out;
}

// A gate's handle: its centre plus its radius along its direction.
bool gate_handle(const Gate& g, float out[2]) {
    float n = hypotf(g.nx, g.nz);
    if (!(n > 0)) return false;
    out[0] = g.x + g.nx / n * g.radius;
    out[1] = g.z + g.nz / n * g.radius;
    return true;
}

std::vector<Decal> read_decals(const std::string& path) {
    std::vector<Decal> out;
    for (const std::string& l : file_lines(path)) {
        Decal d;
        char n[256];
        if (sscanf(l.c_str(), " [ %f %f ] %f %f %f %255s", &d.x, &d.z, &d.angle, &d.size, &d.aspect, n) != 6) continue;
        d.name = n;
        out.push_back(d);
    }
    return out;
}

// Every "[x y z]" of the flaggers file: the flaggers' billboards.
std::vector<std::pair<float, float>> flagger_points(const std::string& path) {
    std::vector<std::pair<float, float>> out;
    std::string text = game_runs::read_file(path);
    for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        float x, y, z;
        if (sscanf(text.c_str() + at, "[ %f %f %f ]", &x, &y, &z) == 3) out.push_back({x, z});
    }
    return out;
}

// Heights of a track folder: terrain.png's samples over terrain.hf's range.
struct Heights {
    int side = 0;
    float cell = 0, step = 0;
    std::vector<float> h;
    float at(float x, float z) const {
        int i = int(lroundf(x / cell)), j = int(lroundf(z / cell));
        return h[size_t(j) * side + i];
    }
};
Heights read_heights(const std::string& folder) {
    Heights out;
    int level;
    float lo, hi;
    if (sscanf(game_runs::read_file(folder + "terrain.hf").c_str(), "%d %f %f %f", &level, &out.cell, &lo, &hi) != 4)
        return out;
    uint16_t* samples = nullptr;
    int w = 0, h = 0;
    if (!read_png_gray16((folder + "terrain.png").c_str(), &samples, &w, &h) || w != h) return out;
    out.side = w;
    out.step = (hi - lo) / 65535;
    for (int k = 0; k < w * h; k++) out.h.push_back(lo + samples[k] * out.step);
    free(samples);
    return out;
}

// ---- The view ---------------------------------------------------------------------

// The editor's view maths at Zoom 1 over a field of `field` feet, centred
// on the field and moved up by `up` feet.
struct View {
    float field = 0, up = 0;
    float span() const { return field / 2; }
    float centre_z() const { return field * 0.5f - up; }
    float world_x(int px) const { return ((float)px - W / 2.0f) / (float)H * span() + field * 0.5f; }
    float world_z(int py) const { return ((float)py - H / 2.0f) / (float)H * span() + centre_z(); }
    int pixel_x(float x) const { return int(lroundf((x - field * 0.5f) / span() * H + W / 2.0f)); }
    int pixel_y(float z) const { return int(lroundf((z - centre_z()) / span() * H + H / 2.0f)); }
    // How far behind an object its turning handle lies: 4 symbol units
    // (1 % of the span each).
    float handle_reach() const { return 4 * fmaxf(span() * 0.01f, 1); }
};

struct Pixel {
    int x, y;
};

// ---- The session ------------------------------------------------------------------

enum { RAISE = 0, TIMING_GATE = 11, BILLBOARDS = 12, STATUES = 13, DECALS = 15 };

// Rows the current mode adds to the panel before the cursor line.
int mode_rows(int mode) {
    switch (mode) {
    case TIMING_GATE:
    case BILLBOARDS: return 3;
    case STATUES: return 2;
    case DECALS: return 4;
    default: return 0;
    }
}

int grey(const Frame& f, int x, int y) {
    const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
    return (p[0] + p[1] + p[2]) / 3;
}

// Text pixels of panel row k (brighter than the shaded panel can be).
std::vector<bool> row_text(const Frame& f, int k) {
    std::vector<bool> out;
    int y0 = int((0.5f + 1.5f * k) * UNIT), y1 = int((1.5f + 1.5f * k) * UNIT) + 1;
    for (int y = y0; y < y1; y++)
        for (int x = int(0.5f * UNIT); x < int(20.5f * UNIT); x++) out.push_back(grey(f, x, y) > 160);
    return out;
}

int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); k++) n += a[k] != b[k];
    return n;
}

// Mean difference of the grey levels of two frames within r of c.
double disc_change(const Frame& a, const Frame& b, Pixel c, int r) {
    double sum = 0;
    int n = 0;
    for (int y = c.y - r; y <= c.y + r; y++)
        for (int x = c.x - r; x <= c.x + r; x++) {
            if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) > r * r) continue;
            sum += abs(grey(a, x, y) - grey(b, x, y));
            n++;
        }
    return n ? sum / n : 0;
}

struct Session {
    game_video::Game game;
    Frame frame;
    std::string window;
    int mode = RAISE;
    bool raised = false;                       // Strength at 3.25, not 3
    std::vector<bool> strength_text[2];        // the row at 3 and at 3.25
    int frames = 0;
    Pixel pointer = {-1, -1};

    Session(const std::string& home, bool keep_home) : game(home, {"--editor"}, "", keep_home) {}

    bool next() {
        frames++;
        return game.next(&frame);
    }
    // Reads frames until the picture shows it; false after 2000 frames
    // (a hung game: the keys of a step arrive within a few frames).
    bool until(const std::function<bool()>& shown) {
        for (int i = 0; i < 2000; i++) {
            if (shown()) return true;
            if (!next()) return false;
        }
        if (shown()) return true;
        // The picture that never came, for a look (PPM).
        if (FILE* f = fopen((SCRATCH + "last_frame.ppm").c_str(), "wb")) {
            fprintf(f, "P6 %d %d 255\n", frame.width, frame.height);
            fwrite(frame.rgb.data(), 1, frame.rgb.size(), f);
            fclose(f);
        }
        return false;
    }
    int xdo(const std::string& args) { return xvfb::xdotool(args); }
    // Out of the start-up menu, Tab to the editor view: the panel's last
    // row shows.
    void enter_editor() {
        for (int i = 0; i < 8; i++) ASSERT_TRUE(next());
        window = xvfb::window_id("Dirtvale");
        ASSERT_NE(window, "");
        ASSERT_EQ(xdo("key --window " + window + " --delay 50 Escape Tab"), 0);
        // Every row from SubMode to the status line holds text, and the
        // gaps between them are dark (a bright sky behind would not be).
        auto panel_shown = [&] {
            for (int k = 16; k <= 25; k++) {
                std::vector<bool> t = row_text(frame, k);
                if (std::count(t.begin(), t.end(), true) < 5) return false;
                int gap = int((1.75f + 1.5f * k) * UNIT);
                for (int x = int(0.5f * UNIT); x < int(20.5f * UNIT); x++)
                    if (grey(frame, x, gap) > 160) return false;
            }
            return true;
        };
        ASSERT_TRUE(until(panel_shown));
        strength_text[0] = row_text(frame, 19);
        // Strength up a quarter: the first change of its row is the new value.
        ASSERT_EQ(xdo("key --window " + window + " bracketright"), 0);
        ASSERT_TRUE(until([&] { return differing(row_text(frame, 19), strength_text[0]) > 0; }));
        strength_text[1] = row_text(frame, 19);
        raised = true;
    }
    // Everything sent so far has been handled: Strength flips between 3
    // and 3.25 and the screen shows the new value.
    void sync() {
        ASSERT_EQ(xdo("key --window " + window + (raised ? " bracketleft" : " bracketright")), 0);
        raised = !raised;
        const std::vector<bool>& want = strength_text[raised];
        const std::vector<bool>& other = strength_text[!raised];
        ASSERT_TRUE(until([&] {
            std::vector<bool> t = row_text(frame, 19);
            return differing(t, want) * 3 < differing(want, other);
        }));
    }
    // The pointer to p, seen by the game: the cursor line shows another place.
    void move(Pixel p) {
        if (p.x == pointer.x && p.y == pointer.y) return;
        pointer = p;
        int line = 24 + mode_rows(mode);
        std::vector<bool> before = row_text(frame, line);
        ASSERT_EQ(xdo("mousemove --window " + window + " " + std::to_string(p.x) + " " + std::to_string(p.y)), 0);
        ASSERT_TRUE(until([&] { return differing(row_text(frame, line), before) > 0; }));
    }
    void button(bool down) {
        ASSERT_EQ(xdo(std::string(down ? "mousedown" : "mouseup") + " --window " + window + " 1"), 0);
        ASSERT_NO_FATAL_FAILURE(sync());
    }
    void key(const std::string& name) {
        ASSERT_EQ(xdo("key --window " + window + " " + name), 0);
        ASSERT_NO_FATAL_FAILURE(sync());
    }
    // Reads frames until the ground within r of c stays the same from one
    // frame to the next: the ground textures around the cursor are done.
    void settle(Pixel c, int r, Frame* settled) {
        settled->rgb.clear();
        ASSERT_TRUE(until([&] {
            bool same = !settled->rgb.empty() && disc_change(*settled, frame, c, r) == 0;
            *settled = frame;
            return same;
        }));
    }
    void drag(const std::vector<Pixel>& path) {
        ASSERT_NO_FATAL_FAILURE(move(path[0]));
        ASSERT_NO_FATAL_FAILURE(button(true));
        for (size_t k = 1; k < path.size(); k++) ASSERT_NO_FATAL_FAILURE(move(path[k]));
        ASSERT_NO_FATAL_FAILURE(button(false));
    }
    // A mode button clicked: it stays highlighted with the pointer back
    // over the view at `then`.
    void choose_mode(int m, Pixel then) {
        if (m == mode) {
            // Already chosen (Raise at the start): its button is lit.
            ASSERT_NO_FATAL_FAILURE(move(then));
            return;
        }
        Pixel b = {int(10.5f * UNIT), int((1.0f + 1.5f * m) * UNIT)};
        ASSERT_NO_FATAL_FAILURE(move(b));
        ASSERT_EQ(xdo("click --window " + window + " 1"), 0);
        // The highlight of the pressed mode's button: its row lighter than
        // an unselected neighbour's.
        auto lit = [&](int k) {
            double sum = 0;
            int y = int((1.0f + 1.5f * k) * UNIT);
            for (int x = int(15 * UNIT); x < int(20 * UNIT); x++) sum += grey(frame, x, y);
            return sum / (5 * UNIT);
        };
        int neighbour = m > 0 ? m - 1 : m + 1;
        ASSERT_TRUE(until([&] { return lit(m) > lit(neighbour) + 20; }));
        mode = m;
        ASSERT_NO_FATAL_FAILURE(move(then));
        ASSERT_NO_FATAL_FAILURE(sync());
    }
};

// The X server's screen (the menus are drawn after the video frame is
// taken): its XWD file as a frame.
Frame screen(const std::string& xwd_file) {
    Frame f;
    std::string xwd = game_runs::read_file(xwd_file);
    f.width = W, f.height = H;
    f.rgb.assign(size_t(W) * H * 3, 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            long p = game_runs::xwd_pixel(xwd, x, y);
            if (p < 0) return Frame();
            uint8_t* q = &f.rgb[(size_t(y) * W + x) * 3];
            q[0] = uint8_t(p >> 16), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p);
        }
    return f;
}

// Menus: the centred 4:3 area 32 units high; the main menu's rows from 4
// units down, 1.375 apart, highlighted in light grey past their texts.
const float MENU_UNIT = H / 32.0f;
const int MENU_X0 = (W - H * 4 / 3) / 2;
int menu_row_y(int row) { return int((4 + 1.375f * row) * MENU_UNIT); }
bool menu_row_lit(const Frame& f, int row) {
    if (f.rgb.empty()) return false;
    int y = menu_row_y(row);
    for (int x = MENU_X0 + int(11.5f * MENU_UNIT); x < MENU_X0 + int(14.7f * MENU_UNIT); x += 3)
        if (grey(f, x, y) < 175 || grey(f, x, y) > 235) return false;
    return true;
}

// The exit screen: its first line ("Dirtvale") 9 to 10 of 25 units down,
// mid-screen.
bool exit_screen_shown(const Frame& f) {
    if (f.rgb.empty()) return false;
    for (int y = H * 9 / 25; y < H * 10 / 25; y++)
        for (int x = W / 2 - W / 16; x < W / 2 + W / 16; x++)
            if (grey(f, x, y) > 200) return true;
    return false;
}

// Red pixels (the exit screen's warning) in the middle of the screen.
int red_pixels(const Frame& f) {
    int n = 0;
    for (int y = H * 9 / 25; y < H * 15 / 25 && !f.rgb.empty(); y++)
        for (int x = W / 4; x < W * 3 / 4; x++) {
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            n += p[0] > 150 && p[1] < 80 && p[2] < 80;
        }
    return n;
}

// Esc, Exit from the main menu: the exit screen shows no warning over a
// whole blink (half a second of 1/32 s frames), and a key ends the game.
void leave_through_exit_screen(Session& s, const std::string& xwd_file, int* warning_pixels) {
    Frame shown;
    auto showing = [&](const std::function<bool()>& what) {
        return s.until([&] {
            shown = screen(xwd_file);
            return what();
        });
    };
    ASSERT_EQ(s.xdo("key --window " + s.window + " Escape"), 0);
    ASSERT_TRUE(showing([&] { return menu_row_lit(shown, 0); }));
    ASSERT_EQ(s.xdo("key --window " + s.window + " --delay 30 Down Down Down Down Down Down Down Down"), 0);
    ASSERT_TRUE(showing([&] { return menu_row_lit(shown, 8); }));
    ASSERT_EQ(s.xdo("key --window " + s.window + " Return"), 0);
    ASSERT_TRUE(showing([&] { return !menu_row_lit(shown, 8) && exit_screen_shown(shown); }));
    *warning_pixels = 0;
    for (int i = 0; i < 24; i++) {
        ASSERT_TRUE(s.next());
        *warning_pixels += red_pixels(screen(xwd_file));
    }
    ASSERT_EQ(s.xdo("key --window " + s.window + " q"), 0);
    EXPECT_EQ(s.game.finish(), 0);
}

// Places on screen clear of every object: each footprint's points at
// least `clear` feet from the track's objects and 80 pixels from the
// points of the footprints placed before it.
struct Planner {
    View view;
    std::vector<std::pair<float, float>> objects;
    std::vector<Pixel> taken;
    float clear = 30;
    bool free_at(Pixel p) const {
        if (p.x < 300 || p.x > W - 40 || p.y < 50 || p.y > H - 40) return false;
        float x = view.world_x(p.x), z = view.world_z(p.y);
        for (const auto& o : objects)
            if (hypotf(o.first - x, o.second - z) < clear) return false;
        for (const Pixel& t : taken)
            if (hypotf(float(t.x - p.x), float(t.y - p.y)) < 80) return false;
        return true;
    }
    // The first grid place where all of the footprint's offsets are free.
    bool place(const std::vector<Pixel>& offsets, Pixel* at) {
        for (int y = 60; y < H - 60; y += 20)
            for (int x = 320; x < W - 60; x += 20) {
                bool ok = true;
                for (const Pixel& o : offsets) ok = ok && free_at({x + o.x, y + o.y});
                if (!ok) continue;
                for (const Pixel& o : offsets) taken.push_back({x + o.x, y + o.y});
                *at = {x, y};
                return true;
            }
        return false;
    }
};

TEST(EditorSession, EveryChangeOfANewUsersSessionIsSavedAndLoadsAgain) {
    const std::string xwd_file = SCRATCH + "screen/Xvfb_screen0";
    ASSERT_EQ(system(("mkdir -p '" + SCRATCH + "screen'").c_str()), 0);
    game_runs::OwnDisplay display(W, H, SCRATCH + "screen/");
    if (display.name.empty()) GTEST_SKIP() << "Xvfb could not start";
    setenv("DISPLAY", display.name.c_str(), 1);
    unsetenv("XAUTHORITY");

    // The sample track as shipped.
    std::vector<Statue> start_gates;
    const std::vector<Gate> gates = read_gates(DATA + "timing_gates", &start_gates);
    const std::vector<Statue> statues = read_statues(DATA + "statues");
    const std::vector<Billboard> billboards = read_billboards(DATA + "billboards");
    const std::vector<Decal> decals = read_decals(DATA + "decals");
    const Heights shipped = read_heights(DATA);
    ASSERT_GT(shipped.side, 1);
    ASSERT_FALSE(gates.empty());
    ASSERT_FALSE(statues.empty());
    ASSERT_FALSE(billboards.empty());
    ASSERT_FALSE(decals.empty());
    Planner plan;
    plan.view.field = shipped.cell * float(shipped.side - 1);
    const View& view = plan.view;
    // Where each tool picks: gate centres and handles, statues (the
    // starting gates' too), billboards (the flaggers' too), decals and
    // their turning handles.
    std::vector<std::pair<float, float>> gate_points, statue_points, billboard_points, decal_points;
    for (const Gate& g : gates) {
        float h[2];
        gate_points.push_back({g.x, g.z});
        if (gate_handle(g, h)) gate_points.push_back({h[0], h[1]});
    }
    for (const Statue& st : statues) statue_points.push_back({st.x, st.z});
    for (const Statue& st : start_gates) statue_points.push_back({st.x, st.z});
    for (const Billboard& b : billboards) billboard_points.push_back({b.x, b.z});
    for (const auto& p : flagger_points(DATA + "flaggers")) billboard_points.push_back(p);
    for (const Decal& d : decals) {
        decal_points.push_back({d.x, d.z});
        decal_points.push_back({d.x - sinf(d.angle) * view.handle_reach(), d.z - cosf(d.angle) * view.handle_reach()});
    }
    for (const auto* points : {&gate_points, &statue_points, &billboard_points, &decal_points})
        plan.objects.insert(plan.objects.end(), points->begin(), points->end());
    auto on_screen = [&](float x, float z) {
        int px = view.pixel_x(x), py = view.pixel_y(z);
        return px > 300 && px < W - 40 && py > 40 && py < H - 40;
    };
    // The point is the only one of its kind within 15 feet.
    auto alone = [](float x, float z, const std::vector<std::pair<float, float>>& others) {
        int n = 0;
        for (const auto& o : others) n += hypotf(o.first - x, o.second - z) < 15;
        return n == 1;
    };

    // What to work on: a gate whose centre and handle no other gate's is
    // near, a statue no other statue is near, a billboard of the file alone
    // at its place; the places of the work on open ground.
    int gate = -1, billboard = -1;
    for (int i = 0; i < int(gates.size()) && gate < 0; i++) {
        const Gate& g = gates[i];
        float h[2];
        if (gate_handle(g, h) && on_screen(g.x, g.z) && on_screen(h[0], h[1]) && alone(g.x, g.z, gate_points) &&
            alone(h[0], h[1], gate_points))
            gate = i;
    }
    // The row: the file's last statues, all of one model and texture.
    int row_first = int(statues.size()) - 1;
    auto like = [&](const Statue& a, const Statue& b) { return a.model == b.model && a.texture == b.texture; };
    while (row_first > 0 && like(statues[row_first - 1], statues.back())) row_first--;
    ASSERT_GE(int(statues.size()) - row_first, 3) << "the track has no row of like statues";
    for (int i = 0; i < int(billboards.size()) && billboard < 0; i++)
        if (on_screen(billboards[i].x, billboards[i].z) && alone(billboards[i].x, billboards[i].z, billboard_points))
            billboard = i;
    ASSERT_GE(gate, 0);
    ASSERT_GE(billboard, 0);
    Pixel hill_taken_back, hill_kept, billboard_row, decal_at;
    const std::vector<Pixel> row = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}};
    const std::vector<Pixel> brush_square = {{0, 0}, {-64, -64}, {64, 64}};
    ASSERT_TRUE(plan.place(brush_square, &hill_taken_back));
    // The next hill well beyond this one's brush: points on a ring around it.
    for (int k = 0; k < 8; k++)
        plan.taken.push_back({hill_taken_back.x + int(lroundf(100 * cosf(0.785398f * k))),
                              hill_taken_back.y + int(lroundf(100 * sinf(0.785398f * k)))});
    ASSERT_TRUE(plan.place(brush_square, &hill_kept));
    ASSERT_TRUE(plan.place(row, &billboard_row));
    ASSERT_TRUE(plan.place({{0, 0}, {40, 0}}, &decal_at));

    const std::string home = SCRATCH + "home";
    const std::string saved = home + "/Dirtvale/sample/";
    Session s(home, false);
    ASSERT_NO_FATAL_FAILURE(s.enter_editor());

    // Raise, the button held over open ground: a hill rises in the view
    // under the brush; Backspace takes it back.
    // The brush (Radius 64 pixels, Focus 0.5) lifts the inner half evenly:
    // the view shows the hill on its flanks.
    const int HILL = 60;
    Pixel c = hill_taken_back;
    ASSERT_NO_FATAL_FAILURE(s.choose_mode(RAISE, c));
    Frame flat;
    ASSERT_NO_FATAL_FAILURE(s.settle(c, HILL, &flat));
    ASSERT_NO_FATAL_FAILURE(s.button(true));
    ASSERT_TRUE(s.until([&] { return disc_change(flat, s.frame, c, HILL) > 4; }));
    ASSERT_NO_FATAL_FAILURE(s.button(false));
    double hill = disc_change(flat, s.frame, c, HILL);
    RecordProperty("hill_change", int(hill * 100));
    ASSERT_NO_FATAL_FAILURE(s.key("BackSpace"));
    ASSERT_TRUE(s.until([&] { return disc_change(flat, s.frame, c, HILL) < 0.5; }))
        << "the hill is still there: " << disc_change(flat, s.frame, c, HILL) << " against " << hill;
    // A second hill is kept.
    ASSERT_NO_FATAL_FAILURE(s.move(hill_kept));
    Frame before;
    ASSERT_NO_FATAL_FAILURE(s.settle(hill_kept, HILL, &before));
    ASSERT_NO_FATAL_FAILURE(s.button(true));
    ASSERT_TRUE(s.until([&] { return disc_change(before, s.frame, hill_kept, HILL) > 4; }));
    ASSERT_NO_FATAL_FAILURE(s.button(false));

    // The gate turned a sixth of a half turn by its handle.
    const Gate& g = gates[gate];
    float h[2];
    gate_handle(g, h);
    Pixel centre = {view.pixel_x(g.x), view.pixel_y(g.z)};
    Pixel handle = {view.pixel_x(h[0]), view.pixel_y(h[1])};
    float hx = float(handle.x - centre.x), hy = float(handle.y - centre.y), a = 0.5235988f;
    Pixel turned = {centre.x + int(lroundf(hx * cosf(a) - hy * sinf(a))),
                    centre.y + int(lroundf(hx * sinf(a) + hy * cosf(a)))};
    ASSERT_NO_FATAL_FAILURE(s.choose_mode(TIMING_GATE, handle));
    ASSERT_NO_FATAL_FAILURE(s.drag({handle, turned}));

    // The view moved up a quarter of its span (the Up key) to the row of
    // like statues: its middle statue dragged off the row, copied with 'd'
    // three spacings beyond the row's end, the statue after the middle one
    // chosen and 'i': the row from there evened up to the copy.
    View up_view = view;
    up_view.up = view.span() * 0.25f;
    const int row_last = int(statues.size()) - 1, row_middle = (row_first + row_last) / 2,
              evened_from = row_middle + 1;
    auto at = [&](const Statue& st) { return Pixel{up_view.pixel_x(st.x), up_view.pixel_y(st.z)}; };
    const Statue &row_start = statues[row_first], &row_end = statues[row_last];
    const float spacing = hypotf(row_end.x - row_start.x, row_end.z - row_start.z) / float(row_last - row_first);
    Pixel off_row = {at(statues[row_middle]).x, at(statues[row_middle]).y - 20};
    Statue beyond = row_end;
    beyond.x += (row_end.x - row_start.x) / float(row_last - row_first) * 3;
    beyond.z += (row_end.z - row_start.z) / float(row_last - row_first) * 3;
    Pixel copy_at = at(beyond);
    // Each press finds only the statue meant.
    for (const Pixel& p : {at(statues[evened_from]), at(statues[row_middle]), off_row, copy_at}) {
        float x = up_view.world_x(p.x), z = up_view.world_z(p.y), nearest = 1e9f;
        for (const auto& o : statue_points) {
            float d = hypotf(o.first - x, o.second - z);
            if (d > 1.5f) nearest = fminf(nearest, d);
        }
        ASSERT_GT(nearest, fminf(spacing, 15) - 1.5f) << p.x << " " << p.y;
        ASSERT_TRUE(p.x > 300 && p.x < W - 40 && p.y > 40 && p.y < H - 40) << p.x << " " << p.y;
    }
    ASSERT_NO_FATAL_FAILURE(s.choose_mode(STATUES, {W / 2, H / 2}));
    ASSERT_NO_FATAL_FAILURE(s.key("Up"));
    ASSERT_NO_FATAL_FAILURE(s.drag({at(statues[row_middle]), off_row}));
    ASSERT_NO_FATAL_FAILURE(s.move(copy_at));
    ASSERT_NO_FATAL_FAILURE(s.key("d"));
    ASSERT_NO_FATAL_FAILURE(s.drag({at(statues[evened_from])}));
    ASSERT_NO_FATAL_FAILURE(s.key("i"));
    ASSERT_NO_FATAL_FAILURE(s.key("Down"));

    // A billboard of the file chosen, then a row of its copies dragged out.
    const Billboard& bb = billboards[billboard];
    Pixel chosen = {view.pixel_x(bb.x), view.pixel_y(bb.z)};
    ASSERT_NO_FATAL_FAILURE(s.choose_mode(BILLBOARDS, chosen));
    ASSERT_NO_FATAL_FAILURE(s.drag({chosen}));
    std::vector<Pixel> row_at;
    for (const Pixel& o : row) row_at.push_back({billboard_row.x + o.x, billboard_row.y + o.y});
    ASSERT_NO_FATAL_FAILURE(s.drag(row_at));

    // A decal stamped on open ground, then two chained on towards the cursor.
    Pixel chain_towards = {decal_at.x + 40, decal_at.y};
    ASSERT_NO_FATAL_FAILURE(s.choose_mode(DECALS, decal_at));
    ASSERT_NO_FATAL_FAILURE(s.drag({decal_at}));
    ASSERT_NO_FATAL_FAILURE(s.move(chain_towards));
    ASSERT_NO_FATAL_FAILURE(s.key("d"));
    ASSERT_NO_FATAL_FAILURE(s.key("d"));

    // 's': the status line reads "Saved!", a third as long as a key's echo
    // ("Save failed!" is two thirds).
    auto text_end = [&](int k) {
        int end = 0;
        for (int y = int((0.5f + 1.5f * k) * UNIT) + 2; y < int((1.5f + 1.5f * k) * UNIT) - 1; y++)
            for (int x = int(0.5f * UNIT) + 2; x < int(20.5f * UNIT) - 2; x++)
                if (grey(s.frame, x, y) > 110) end = std::max(end, x);
        return end;
    };
    int status = 25 + mode_rows(DECALS), echo_end = text_end(status);
    std::vector<bool> echo = row_text(s.frame, status);
    ASSERT_EQ(s.xdo("key --window " + s.window + " s"), 0);
    ASSERT_TRUE(s.until([&] { return differing(row_text(s.frame, status), echo) > 0; }));
    EXPECT_GT(text_end(status), 0);
    EXPECT_LT(text_end(status) * 2, echo_end) << "the status line is longer than \"Saved!\"";
    int warning = -1;
    ASSERT_NO_FATAL_FAILURE(leave_through_exit_screen(s, xwd_file, &warning));
    EXPECT_EQ(warning, 0) << "the exit screen warns of unsaved changes";
    RecordProperty("frames_first_run", s.frames);

    // ---- The saved files ----
    float tol = 2e-3f;
    // The gate points at the cursor, its radius the reach.
    std::vector<Statue> no_start;
    std::vector<Gate> saved_gates = read_gates(saved + "timing_gates", &no_start);
    ASSERT_EQ(saved_gates.size(), gates.size());
    float vx = view.world_x(turned.x) - g.x, vz = view.world_z(turned.y) - g.z;
    for (size_t i = 0; i < gates.size(); i++) {
        const Gate& e = gates[i];
        const Gate& got = saved_gates[i];
        bool turned_gate = int(i) == gate;
        EXPECT_NEAR(got.x, e.x, tol) << i;
        EXPECT_NEAR(got.z, e.z, tol) << i;
        EXPECT_NEAR(got.radius, turned_gate ? hypotf(vx, vz) : e.radius, tol) << i;
        EXPECT_NEAR(got.nx, turned_gate ? vx : e.nx, tol) << i;
        EXPECT_NEAR(got.nz, turned_gate ? vz : e.nz, tol) << i;
    }
    // The dragged statue off the row; the row from the chosen statue (where
    // the press put it) to the copy after the row, evened.
    std::vector<Statue> want_statues = statues;
    want_statues[row_middle].x = up_view.world_x(off_row.x);
    want_statues[row_middle].z = up_view.world_z(off_row.y);
    want_statues[evened_from].x = up_view.world_x(at(statues[evened_from]).x);
    want_statues[evened_from].z = up_view.world_z(at(statues[evened_from]).y);
    Statue copy = statues[row_middle];
    copy.x = up_view.world_x(copy_at.x), copy.z = up_view.world_z(copy_at.y);
    want_statues.push_back(copy);
    const int count = int(want_statues.size());
    const Statue first = want_statues[evened_from], last = want_statues.back();
    for (int i = evened_from + 1; i < count - 1; i++) {
        float f = float(i - evened_from) / float(count - 1 - evened_from);
        want_statues[i].x = first.x + (last.x - first.x) * f;
        want_statues[i].z = first.z + (last.z - first.z) * f;
    }
    std::vector<Statue> saved_statues = read_statues(saved + "statues");
    ASSERT_EQ(saved_statues.size(), want_statues.size());
    for (size_t i = 0; i < want_statues.size(); i++) {
        const Statue &e = want_statues[i], &got = saved_statues[i];
        EXPECT_NEAR(got.x, e.x, tol) << i;
        EXPECT_NEAR(got.y, e.y, tol) << i;
        EXPECT_NEAR(got.z, e.z, tol) << i;
        EXPECT_NEAR(got.angle, e.angle, tol) << i;
        EXPECT_EQ(got.model + got.texture + got.shape, e.model + e.texture + e.shape) << i;
    }
    // The row of billboards after the file's, copies of the chosen one.
    std::vector<Billboard> want_billboards = billboards;
    for (const Pixel& p : row_at) {
        Billboard copy = bb;
        copy.x = view.world_x(p.x), copy.z = view.world_z(p.y);
        want_billboards.push_back(copy);
    }
    std::vector<Billboard> saved_billboards = read_billboards(saved + "billboards");
    ASSERT_EQ(saved_billboards.size(), want_billboards.size());
    for (size_t i = 0; i < want_billboards.size(); i++) {
        const Billboard &e = want_billboards[i], &got = saved_billboards[i];
        EXPECT_NEAR(got.x, e.x, tol) << i;
        EXPECT_NEAR(got.y, e.y, tol) << i;
        EXPECT_NEAR(got.z, e.z, tol) << i;
        EXPECT_NEAR(got.height, e.height, tol) << i;
        EXPECT_NEAR(got.ratio, e.ratio, tol) << i;
        EXPECT_EQ(got.name, e.name) << i;
    }
    // The stamp over the first decal's run of alike decals, turned to flow
    // away from it, and the chain a spacing (0.75 lengths) on each towards
    // the cursor.
    std::vector<Decal> want_decals = decals;
    size_t k = 1;
    while (k < decals.size() && decals[k].name == decals[0].name) k++;
    Decal stamp = decals[0];
    float px = view.world_x(decal_at.x), pz = view.world_z(decal_at.y);
    float tx = view.world_x(chain_towards.x), tz = view.world_z(chain_towards.y);
    stamp.x = px, stamp.z = pz, stamp.angle = atan2f(decals[0].x - px, decals[0].z - pz);
    want_decals.insert(want_decals.begin() + long(k), stamp);
    for (int j = 0; j < 2; j++) {
        Decal d = want_decals[k + j];
        float dx = tx - d.x, dz = tz - d.z, reach = sqrtf(dx * dx + dz * dz), length = 0.75f * d.size;
        Decal on = d;
        on.x = d.x + dx / reach * length, on.z = d.z + dz / reach * length;
        on.angle = atan2f(d.x - tx, d.z - tz);
        want_decals.insert(want_decals.begin() + long(k + j + 1), on);
    }
    std::vector<Decal> saved_decals = read_decals(saved + "decals");
    ASSERT_EQ(saved_decals.size(), want_decals.size());
    for (size_t i = 0; i < want_decals.size(); i++) {
        const Decal &e = want_decals[i], &got = saved_decals[i];
        EXPECT_NEAR(got.x, e.x, 0.01f) << i;
        EXPECT_NEAR(got.z, e.z, 0.01f) << i;
        EXPECT_NEAR(remainderf(got.angle - e.angle, 6.2831853f), 0, 1e-3f) << i;
        EXPECT_NEAR(got.size, e.size, 1e-3f) << i;
        EXPECT_NEAR(got.aspect, e.aspect, 1e-3f) << i;
        EXPECT_EQ(got.name, e.name) << i;
    }
    // The heights: the hill taken back is gone, the kept one stands.
    Heights now = read_heights(saved);
    ASSERT_EQ(now.side, shipped.side);
    float slack = shipped.step + now.step, brush = 64 * view.span() / H;
    float back_most = 0, kept_most = 0;
    for (float dz = -brush; dz <= brush; dz += shipped.cell)
        for (float dx = -brush; dx <= brush; dx += shipped.cell) {
            float x1 = view.world_x(hill_taken_back.x) + dx, z1 = view.world_z(hill_taken_back.y) + dz;
            float x2 = view.world_x(hill_kept.x) + dx, z2 = view.world_z(hill_kept.y) + dz;
            back_most = fmaxf(back_most, fabsf(now.at(x1, z1) - shipped.at(x1, z1)));
            kept_most = fmaxf(kept_most, now.at(x2, z2) - shipped.at(x2, z2));
        }
    EXPECT_LE(back_most, slack) << "the hill taken back is in the saved heights";
    EXPECT_GT(kept_most, 1) << "the kept hill is not in the saved heights";
    RecordProperty("kept_hill_ft_x100", int(kept_most * 100));

    // ---- The second start loads every change: saved again, the files are
    // the same ----
    const char* const files[] = {"timing_gates", "statues", "billboards", "decals", "terrain.hf", "terrain.png"};
    std::vector<std::string> first_save;
    for (const char* f : files) first_save.push_back(game_runs::read_file(saved + f));
    Session again(home, true);
    ASSERT_NO_FATAL_FAILURE(again.enter_editor());
    ASSERT_NO_FATAL_FAILURE(again.move({W / 2 + 37, H / 2 + 23}));
    ASSERT_NO_FATAL_FAILURE(again.sync());
    std::vector<bool> echo_again = row_text(again.frame, 25);
    ASSERT_EQ(again.xdo("key --window " + again.window + " s"), 0);
    ASSERT_TRUE(again.until([&] { return differing(row_text(again.frame, 25), echo_again) > 0; }));
    ASSERT_NO_FATAL_FAILURE(leave_through_exit_screen(again, xwd_file, &warning));
    EXPECT_EQ(warning, 0);
    for (size_t i = 0; i < first_save.size(); i++)
        EXPECT_TRUE(game_runs::read_file(saved + files[i]) == first_save[i]) << files[i] << " differs after a reload";
}

}  // namespace
