// The editor of the game binary worked as a track maker works it: an X
// server of the test's own at 1280 x 720, a fresh user folder, keys and
// clicks through xdotool, and pictures read from the game's video stream
// (the view with its panel; the game waits on the stream, so it never runs
// ahead of the test) and from the server's screen file (the screen itself,
// menus included).  Every step waits for the frame that shows it, never for
// a time.  Skips when Xvfb can't start.
//
// Each mode's picture is compared with a golden one that a session of the
// same build made visiting the modes in the reverse order, so a mode that
// inherits drawing state from the one before it shows up; the goldens are
// made again whenever the game, this program or the sample track's files
// change.
#include <dirent.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "engine/digest.h"
#include "engine/engine_settings.h"
#include "tests/support/game_runs.h"
#include "tests/support/game_video.h"
#include "tests/support/image_fixtures.h"
#include "track/terrain.h"

namespace {

using game_video::Frame;
using game_video::mean_level;

const int WIDTH = 1280, HEIGHT = 720;
const std::string SAMPLE = DV_TEST_DATA_DIR "sample/";
const std::string GAME_BINARY = DV_GAME_BINARY;
const std::string GOLDENS = DV_TEST_TMP_DIR "goldens/";

// The panel: 64 units over the window's height, rows 1.5 units apart from
// 0.5 units down, 20 units wide from 0.5 units in.
const float UNIT = HEIGHT / 64.0f;
int row_top(int k) { return int((0.5f + 1.5f * k) * UNIT); }
int row_middle(int k) { return int((1.0f + 1.5f * k) * UNIT); }
const int ROW_MIDDLE_X = int(10 * UNIT);
// The mode buttons, then SubMode, Save, Zoom, Strength, Focus, Radius and
// the two read-outs; the current mode's rows after them.
const int FIRST_MODE_ROW = EDITOR_MODE_COUNT + 8;
// Where the pointer rests in the view: near the start line once the view
// is moved a quarter of its height up from the field's centre.
const int REST_X = 412, REST_Y = 172;

// A mode button highlighted (the current mode, or hovered): light past
// its text, where a plain button is dark grey.
bool button_lit(const Frame& f, int k) {
    return mean_level(f, int(15 * UNIT), row_top(k) + 2, int(20 * UNIT), row_top(k) + int(UNIT) - 2) > 3 * 120;
}

// The panel over the view: Raise highlighted, the other mode buttons plain.
bool panel_shown(const Frame& f) {
    if (!button_lit(f, MODE_RAISE)) return false;
    for (int k = 1; k < EDITOR_MODE_COUNT; k++)
        if (button_lit(f, k)) return false;
    return true;
}

bool write_ppm(const std::string& path, const Frame& f) {
    const std::string part = path + ".part";
    FILE* out = fopen(part.c_str(), "wb");
    if (!out) return false;
    fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
    bool whole = fwrite(f.rgb.data(), 1, f.rgb.size(), out) == f.rgb.size();
    return fclose(out) == 0 && whole && rename(part.c_str(), path.c_str()) == 0;
}

// A picture that write_ppm wrote (empty when there is none).
Frame read_ppm(const std::string& path) {
    Frame f;
    std::string bytes = game_runs::read_file(path);
    int n = 0;
    if (sscanf(bytes.c_str(), "P6 %d %d 255%n", &f.width, &f.height, &n) != 2 || n == 0 ||
        bytes.size() != size_t(n) + 1 + size_t(f.width) * f.height * 3)
        return Frame();
    f.rgb.assign(bytes.begin() + n + 1, bytes.end());
    return f;
}

// What the goldens are made from: the game, this program and every file
// of the sample track (names and bytes).
std::string golden_key() {
    DigestContext digest;
    begin_digest(&digest);
    std::vector<std::string> names;
    if (DIR* d = opendir(SAMPLE.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string bytes = game_runs::read_file(SAMPLE + name);
        add_to_digest(&digest, name.c_str(), name.size() + 1);
        add_to_digest(&digest, bytes.data(), bytes.size());
    }
    finish_digest(&digest);
    std::string key;
    char hex[3];
    for (uint8_t b : digest.digest) snprintf(hex, sizeof hex, "%02x", b), key += hex;
    for (const std::string& file : {GAME_BINARY, std::string("/proc/self/exe")}) {
        struct stat st;
        if (stat(file.c_str(), &st) != 0) return "";
        key += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return key;
}

// The pictures of the modes kept as goldens, each reached as a track
// maker reaches it: its button clicked (Raise is where the editor starts),
// for Statues then Show Collidable clicked to "Yes".
struct ModeView {
    const char* name;
    int mode;
    int option_row;   // a row of the mode clicked once, or -1
};
const ModeView MODE_VIEWS[] = {
    {"raise", MODE_RAISE, -1},
    {"snap", MODE_SNAP, -1},
    {"gradient_edit", MODE_GRADIENT_EDIT, -1},
    {"timing_gate", MODE_TIMING_GATE, -1},
    {"statues_collidable", MODE_STATUES, FIRST_MODE_ROW},
    {"decals", MODE_DECALS, -1},
};

// The gradient that Gradient Edit shows the profile of: the edinfo file's
// last (reading a gradient selects it), its start point and the extent of
// its profile, ft.
struct Profile {
    float x0 = 0, z0 = 0, d0 = 0, d1 = 0, top = 0;
    int points = 0;
};
Profile last_profile() {
    Profile p;
    std::string text = game_runs::read_file(SAMPLE + "edinfo");
    for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
        float a, b, c, d;
        int type;
        if (sscanf(text.c_str() + line, "add_gradient %f %f %f %f", &a, &b, &c, &d) == 4) p = {a, b, 0, 0, 0, 0};
        if (sscanf(text.c_str() + line, "add_point %d %f %f", &type, &a, &b) == 3) {
            if (p.points++ == 0) p.d0 = a;
            p.d1 = a;
            p.top = fmaxf(p.top, b);
        }
        if (text.find('\n', line) == std::string::npos) break;
    }
    return p;
}

// One run of the game with --editor on the sample track.
struct EditorGame : ::testing::Test {
    std::string folder;
    std::unique_ptr<game_runs::OwnDisplay> display;
    std::unique_ptr<game_video::Game> game;
    std::string window;
    Frame frame;
    int mode = MODE_RAISE;
    float world_size = 0;           // the sample terrain's side, ft
    float view_x = 0, view_z = 0;   // the view's centre as the keys moved it

    void SetUp() override {
        folder = std::string(DV_TEST_TMP_DIR) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "screen'").c_str()), 0);
        display.reset(new game_runs::OwnDisplay(WIDTH, HEIGHT, folder + "screen/"));
        if (display->name.empty()) GTEST_SKIP() << "Xvfb could not start";
        setenv("DISPLAY", display->name.c_str(), 1);
    }
    void TearDown() override { game.reset(); }

    // Starts the game in the editor view with the panel shown and the
    // pointer at rest in the view, the view moved up a quarter.
    void start_editor(const std::string& home) {
        game.reset(new game_video::Game(home, {"--editor", "--hidden-hud"}));
        lead_read = false;
        mode = MODE_RAISE;
        zoom = 1;
        ASSERT_TRUE(next());
        window = xdotool_output("search --sync --limit 1 --name '^Dirtvale$'");
        ASSERT_FALSE(window.empty());
        // Out of the menu, and Tab from the rider's view to the editor's.
        keys("Escape Tab");
        ASSERT_TRUE(frames_until([&] { return panel_shown(frame); }));
        ASSERT_NO_FATAL_FAILURE(point(REST_X, REST_Y));
        ASSERT_NO_FATAL_FAILURE(after_change([&] { keys("Up"); }));
        // The view starts on the field's centre at Zoom 1, which shows half
        // the field's side over the window's height.
        std::string terrain = game_runs::read_file(SAMPLE + "terrain.hf");
        int level = 0;
        float cell = 0;
        ASSERT_EQ(sscanf(terrain.c_str(), "%d %f", &level, &cell), 2);
        world_size = cell * float(1 << (level + 1));
        view_x = world_size / 2;
        view_z = world_size / 2 - world_size / 2 * 0.25f;
    }

    // Where the editor's view maths put a world point at the zoom and the
    // view centre the keys gave (the game's editor state mirrored here).
    double zoom = 1;
    void to_pixel(float x, float z, int* px, int* py) {
        Terrain terrain = {};
        terrain.world_size = world_size;
        editor_state.terrain = &terrain;
        viewport_size[0] = WIDTH, viewport_size[1] = HEIGHT;
        zoom_option.value = zoom;
        editor_state.view_x = view_x, editor_state.view_z = view_z;
        float origin[2] = {0, 0}, corner[2] = {1, 1};
        screen_to_world(origin);
        screen_to_world(corner);
        editor_state.terrain = nullptr;
        *px = int(lroundf((x - origin[0]) / (corner[0] - origin[0])));
        *py = int(lroundf((z - origin[1]) / (corner[1] - origin[1])));
    }
    float pixels_per_foot() { return HEIGHT / (world_size / float(exp2(zoom))); }

    std::string xdotool_output(const std::string& args) {
        std::string out;
        if (FILE* p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r")) {
            char line[64];
            while (fgets(line, sizeof line, p)) out += line;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    void xdotool(const std::string& args) {
        ASSERT_EQ(system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
    }
    void keys(const std::string& names) { xdotool("key --window " + window + " --delay 20 " + names); }
    void move_to(int x, int y) {
        xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void click() { xdotool("click --window " + window + " 1"); }

    // Reads frames until done() holds; false after 600 (a hung run).
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 600; i++) {
            if (done()) return true;
            if (!next()) return false;
        }
        return done();
    }
    // Reads frames until three in a row are the same (the ground textures
    // that follow the cursor have settled).
    void settle() {
        Frame last = frame;
        int same = 0;
        ASSERT_TRUE(frames_until([&] {
            same = frame.rgb == last.rgb ? same + 1 : 0;
            last = frame;
            return same >= 3;
        })) << "the picture keeps changing";
    }
    // Does what the step does, reads frames until the picture changes (the
    // game has taken it) and then until it settles.
    void after_change(const std::function<void()>& step) {
        ASSERT_NO_FATAL_FAILURE(settle());
        const Frame before = frame;
        ASSERT_NO_FATAL_FAILURE(step());
        ASSERT_TRUE(frames_until([&] { return frame.rgb != before.rgb; })) << "nothing changed";
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    void point(int x, int y) { after_change([&] { move_to(x, y); }); }

    // The next frame, once the game has shown it: the first byte of the
    // frame after it has come, and the game draws that frame after showing
    // this one.  The server's screen then holds this frame and any menu over it.
    bool lead_read = false;
    bool next() {
        char c;
        if (!lead_read && !game_video::read_exactly(game->stream, &c, 1)) return false;
        std::string header = "P";
        for (int lines = 0; lines < 3 && header.size() < 32;) {
            if (!game_video::read_exactly(game->stream, &c, 1)) return false;
            header += c;
            lines += c == '\n';
        }
        if (sscanf(header.c_str(), "P6 %d %d", &frame.width, &frame.height) != 2 || frame.width != WIDTH ||
            frame.height != HEIGHT)
            return false;
        frame.rgb.resize(size_t(WIDTH) * HEIGHT * 3);
        if (!game_video::read_exactly(game->stream, frame.rgb.data(), frame.rgb.size())) return false;
        lead_read = game_video::read_exactly(game->stream, &c, 1);
        return true;
    }
    std::string screen() { return game_runs::read_file(folder + "screen/Xvfb_screen0"); }
    // Reads shown frames until the screen passes the test; false after 600.
    bool screen_until(const std::function<bool(const std::string&)>& done) {
        for (int i = 0; i < 600; i++) {
            if (!next()) return false;
            if (done(screen())) return true;
        }
        return false;
    }
    // The keys and then frames until the screen passes the test.
    void keys_until(const std::string& names, const std::function<bool(const std::string&)>& done) {
        ASSERT_NO_FATAL_FAILURE(keys(names));
        ASSERT_TRUE(screen_until(done)) << names;
    }
    // The game's exit status once it ended by itself (-1 when killed).
    int end_status() {
        char rest[65536];
        while (read(game->stream, rest, sizeof rest) > 0) {
        }
        int status;
        if (waitpid(game->pid, &status, 0) != game->pid) return -1;
        game->pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reaches the mode view as its table entry says, the pointer back at
    // rest; frame is then its settled picture.
    void visit(const ModeView& v) {
        const bool stays = v.mode == mode && v.option_row < 0;
        if (v.mode != mode) {
            ASSERT_NO_FATAL_FAILURE(point(ROW_MIDDLE_X, row_middle(v.mode)));
            ASSERT_NO_FATAL_FAILURE(after_change([&] { click(); }));
            mode = v.mode;
        }
        if (v.option_row >= 0) {
            ASSERT_NO_FATAL_FAILURE(point(ROW_MIDDLE_X, row_middle(v.option_row)));
            ASSERT_NO_FATAL_FAILURE(after_change([&] { click(); }));
        }
        if (!stays) {
            ASSERT_NO_FATAL_FAILURE(point(REST_X, REST_Y));
        }
        EXPECT_TRUE(button_lit(frame, v.mode)) << v.name;
    }

    // The profile's line stays within its graph, which stands 100 ft (or
    // the highest point) over the gradient's start, along +x: nothing of it
    // is drawn in the 150 pixels above.
    void expect_profile_in_its_graph() {
        const Profile p = last_profile();
        ASSERT_GE(p.points, 2);
        int x0, x1, top, unused;
        to_pixel(p.x0 + p.d0, p.z0 - fmaxf(100, p.top), &x0, &top);
        to_pixel(p.x0 + p.d1, p.z0, &x1, &unused);
        const int from = std::max(0, top - 150), to = top - 8;
        ASSERT_TRUE(x0 >= 0 && x1 < WIDTH && to - from > 20) << "the graph's top in view";
        int black = 0;
        for (int y = from; y < to; y++)
            for (int x = x0 + 2; x < x1 - 2; x++) {
                const uint8_t* q = &frame.rgb[(size_t(y) * WIDTH + x) * 3];
                black += q[0] < 40 && q[1] < 40 && q[2] < 40;
            }
        EXPECT_EQ(black, 0) << "black above the graph, columns " << x0 << ".." << x1 << " rows " << from << ".." << to;
    }

    // The goldens: a session of their own visiting the modes in the
    // reverse order.
    void make_goldens(const std::string& key) {
        ASSERT_EQ(system(("rm -rf '" + GOLDENS + "' && mkdir -p '" + GOLDENS + "'").c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(start_editor(folder + "golden-home"));
        for (int k = int(sizeof MODE_VIEWS / sizeof MODE_VIEWS[0]) - 1; k >= 0; k--) {
            ASSERT_NO_FATAL_FAILURE(visit(MODE_VIEWS[k]));
            ASSERT_TRUE(write_ppm(GOLDENS + MODE_VIEWS[k].name + ".ppm", frame));
        }
        game.reset();
        FILE* f = fopen((GOLDENS + "key").c_str(), "wb");
        ASSERT_TRUE(f);
        fputs(key.c_str(), f);
        ASSERT_EQ(fclose(f), 0);
    }
};

// A statue of the statues file far from the others: its place and the
// distance to the nearest other one, ft.
struct FarStatue {
    float x = 0, z = 0, clearance = 0;
};
FarStatue far_statue() {
    std::vector<std::pair<float, float>> at;
    std::string text = game_runs::read_file(SAMPLE + "statues");
    for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
        float x, y, z, angle;
        char model[256];
        if (sscanf(text.c_str() + line, "[%f %f %f] %f %255s", &x, &y, &z, &angle, model) == 5 &&
            strcmp(model, "null") != 0)
            at.push_back({x, z});
        if (text.find('\n', line) == std::string::npos) break;
    }
    FarStatue best;
    for (size_t i = 0; i < at.size(); i++) {
        float nearest = INFINITY;
        for (size_t j = 0; j < at.size(); j++)
            if (j != i) nearest = fminf(nearest, hypotf(at[i].first - at[j].first, at[i].second - at[j].second));
        if (nearest > best.clearance) best = {at[i].first, at[i].second, nearest};
    }
    return best;
}

TEST_F(EditorGame, ModesMatchTheirGoldensAndAStatueShowsAtItsPixel) {
    const std::string key = golden_key();
    ASSERT_NE(key, "");
    if (game_runs::read_file(GOLDENS + "key") != key) {
        ASSERT_NO_FATAL_FAILURE(make_goldens(key));
    }
    ASSERT_NO_FATAL_FAILURE(start_editor(folder + "home"));
    for (const ModeView& v : MODE_VIEWS) {
        ASSERT_NO_FATAL_FAILURE(visit(v));
        ASSERT_TRUE(write_ppm(folder + v.name + ".ppm", frame));
        Frame golden = read_ppm(GOLDENS + v.name + ".ppm");
        ASSERT_EQ(golden.rgb.size(), frame.rgb.size()) << v.name;
        EXPECT_GE(psnr(frame.rgb, golden.rgb), 35) << v.name << ": " << folder << v.name << ".ppm against "
                                                   << GOLDENS << v.name << ".ppm";
        if (v.mode == MODE_GRADIENT_EDIT) {
            ASSERT_NO_FATAL_FAILURE(expect_profile_in_its_graph());
        }
    }

    // Back in Raise, zoomed in to 4 and moved by the arrow keys (a quarter
    // of the view's height a press) to the statue farthest from the others:
    // its wireframe is black around the pixel that the editor's view maths
    // give for it, and nothing black is near it.
    const FarStatue s = far_statue();
    ASSERT_GT(s.clearance, 20) << "no statue stands alone";
    ASSERT_NO_FATAL_FAILURE(visit(MODE_VIEWS[0]));
    zoom = 4;
    const float step = world_size / float(exp2(zoom)) * 0.25f;
    const long across = lroundf((s.x - view_x) / step), down = lroundf((s.z - view_z) / step);
    std::string presses = "equal equal equal equal equal equal";
    for (long k = 0; k < labs(across); k++) presses += across < 0 ? " Left" : " Right";
    for (long k = 0; k < labs(down); k++) presses += down < 0 ? " Up" : " Down";
    ASSERT_NO_FATAL_FAILURE(after_change([&] { keys(presses); }));
    view_x += across * step;
    view_z += down * step;
    int px, py;
    to_pixel(s.x, s.z, &px, &py);
    const int clear = std::min(100, int(s.clearance * pixels_per_foot()) - 40);
    ASSERT_TRUE(px - clear >= 0 && px + clear < WIDTH && py - clear >= 0 && py + clear < HEIGHT) << px << ", " << py;

    // The server's screen, once it shows the frame the stream last gave.
    std::string screen;
    auto pixel = [&](int x, int y) { return game_runs::xwd_pixel(screen, x, y); };
    auto frame_pixel = [&](int x, int y) {
        const uint8_t* p = &frame.rgb[(size_t(y) * WIDTH + x) * 3];
        return long(p[0]) << 16 | long(p[1]) << 8 | p[2];
    };
    ASSERT_TRUE(game_runs::wait_until([&] {
        screen = this->screen();
        for (int y = py - clear; y <= py + clear; y++)
            for (int x = px - clear; x <= px + clear; x++)
                if (pixel(x, y) != frame_pixel(x, y)) return false;
        return true;
    })) << "the screen shows the last frame";
    int black = 0, outside = 0, x0 = WIDTH, x1 = -1, y0 = HEIGHT, y1 = -1;
    for (int y = py - clear; y <= py + clear; y++)
        for (int x = px - clear; x <= px + clear; x++) {
            long p = pixel(x, y);
            if (p < 0 || (p >> 16 & 255) > 40 || (p >> 8 & 255) > 40 || (p & 255) > 40) continue;
            if (abs(x - px) > 40 || abs(y - py) > 40) {
                outside++;
                continue;
            }
            black++;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    EXPECT_GE(black, 20) << "the wireframe around (" << px << ", " << py << ")";
    EXPECT_TRUE(x0 < px && px < x1 && y0 < py && py < y1)
        << "(" << px << ", " << py << ") within the wireframe's box " << x0 << ".." << x1 << " x " << y0 << ".." << y1;
    EXPECT_EQ(outside, 0) << "nothing black around the statue";
}

// The screen pixel as one grey level (-1 outside).
int grey(const std::string& xwd, int x, int y) {
    long p = game_runs::xwd_pixel(xwd, x, y);
    return p < 0 ? -1 : int(((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3);
}

// A menu over the view: the screen is dimmed against the stream's frame,
// which is taken before the menus are drawn.
bool menu_over(const std::string& xwd, const Frame& f) {
    int darker = 0, n = 0;
    for (int y = 20; y < HEIGHT; y += 40)
        for (int x = 300; x < WIDTH; x += 40, n++) {
            const uint8_t* p = &f.rgb[(size_t(y) * WIDTH + x) * 3];
            darker += grey(xwd, x, y) + 8 < (p[0] + p[1] + p[2]) / 3;
        }
    return darker > n / 2;
}

// The exit screen: 25 units over the height, its first line (the title)
// 9 to 10 units down, white in the middle.
const float EXIT_UNIT = HEIGHT / 25.0f;
bool exit_screen_shown(const std::string& xwd) {
    for (int y = int(9 * EXIT_UNIT); y < int(10 * EXIT_UNIT); y++)
        for (int x = WIDTH / 2 - WIDTH / 16; x < WIDTH / 2 + WIDTH / 16; x++)
            if (grey(xwd, x, y) > 200) return true;
    return false;
}
// Red pixels where the warning stands, 1.5 lines below the second line.
int warning_pixels(const std::string& xwd) {
    int n = 0;
    for (int y = int(11 * EXIT_UNIT); y < int(13.5f * EXIT_UNIT); y++)
        for (int x = WIDTH / 8; x < WIDTH * 7 / 8; x++) {
            long p = game_runs::xwd_pixel(xwd, x, y);
            n += p >= 0 && (p >> 16 & 255) > 150 && (p >> 8 & 255) < 60 && (p & 255) < 60;
        }
    return n;
}

// Esc, the main menu's last row (Quit) and Enter: the exit screen.
void open_exit_screen(EditorGame* g) {
    ASSERT_NO_FATAL_FAILURE(g->keys_until("Escape", [&](const std::string& xwd) { return menu_over(xwd, g->frame); }));
    ASSERT_NO_FATAL_FAILURE(g->keys_until("Down Down Down Down Down Down Down Down Return", exit_screen_shown));
}

// 32 frames of the exit screen in a row (two blinks at 32 frames a second):
// the frames showing the warning.
std::vector<int> warning_frames(EditorGame* g) {
    std::vector<int> on;
    for (int k = 0; k < 32; k++) {
        if (!g->next()) break;
        std::string xwd = g->screen();
        EXPECT_TRUE(exit_screen_shown(xwd)) << k;
        const int red = warning_pixels(xwd);
        if (red > 300) on.push_back(k);
        else EXPECT_LT(red, 10) << "frame " << k << " shows part of the warning";
    }
    return on;
}

// An edit unsaved: the exit screen blinks its warning, on for a quarter of
// every half second.  Back in the editor and saved: no warning.
TEST_F(EditorGame, TheExitScreenWarnsOfAnUnsavedEditOnly) {
    ASSERT_NO_FATAL_FAILURE(start_editor(folder + "home"));
    // A hill raised under the pointer.
    ASSERT_NO_FATAL_FAILURE(settle());
    const Frame flat = frame;
    ASSERT_NO_FATAL_FAILURE(xdotool("mousedown --window " + window + " 1"));
    ASSERT_TRUE(frames_until([&] { return frame.rgb != flat.rgb; }));
    ASSERT_NO_FATAL_FAILURE(xdotool("mouseup --window " + window + " 1"));
    // The pointer away from the menus' rows.
    ASSERT_NO_FATAL_FAILURE(point(WIDTH - 10, HEIGHT - 10));

    ASSERT_NO_FATAL_FAILURE(open_exit_screen(this));
    // On for 7 frames of every 16 (a frame whose swap the server had not
    // yet taken would move one edge by a frame).
    std::vector<int> on = warning_frames(this);
    EXPECT_GE(on.size(), 13u);
    EXPECT_LE(on.size(), 15u);
    for (size_t k = 1; k < on.size(); k++) {
        const int gap = on[k] - on[k - 1] - 1;
        EXPECT_TRUE(gap == 0 || (gap >= 8 && gap <= 10)) << "off between frames " << on[k - 1] << " and " << on[k];
    }

    // Esc keeps playing; 's' saves the track into the user folder.
    ASSERT_NO_FATAL_FAILURE(keys_until("Escape", [&](const std::string& xwd) { return !menu_over(xwd, frame); }));
    ASSERT_NO_FATAL_FAILURE(after_change([&] { keys("s"); }));
    EXPECT_GT(game_runs::file_size(folder + "home/Dirtvale/sample/terrain.hf"), 0);
    ASSERT_NO_FATAL_FAILURE(open_exit_screen(this));
    EXPECT_EQ(warning_frames(this).size(), 0u) << "no warning after the save";
    ASSERT_NO_FATAL_FAILURE(keys("a"));
    EXPECT_EQ(end_status(), 0);
}

}  // namespace
