// The backdrop race advanced to 30 s and drawn in process from its fixed
// views (the eight trackside cameras, the chase camera, the helmet view),
// all in one process and in reverse order, each against its golden picture
// drawn by a fresh run of tools/view_golden of the same build: a view that
// inherits GL or camera state from the one before shows up as a difference.
// The properties every GL must show are checked on the pictures too.
// Skips without a display.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "frontend/billboards.h"
#include "frontend/chase_camera.h"
#include "tests/support/backdrop_views.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/started_gl_window.h"

namespace {

using namespace backdrop_views;

struct Environment {
    Environment() { use_started_gl_environment("views.log"); }
} environment;

const std::string GOLDENS = DV_TEST_TMP_DIR "goldens/";

double modified(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9 : -1;
}

// Every golden picture is there and newer than the writer, this program
// and the game data they draw.
bool goldens_current() {
    const double newest = std::max({modified(DV_VIEW_GOLDEN), modified("/proc/self/exe"),
                                    modified(DV_TEST_DATA_DIR ".stamp")});
    for (int view = 0; view < VIEWS; view++)
        if (modified(GOLDENS + view_name(view) + ".ppm") < newest) return false;
    return true;
}

// What any GL shows of a view: every pixel drawn over the magenta clear,
// textures (many colours) and, for the views along the ground, sky at the
// top and ground at the bottom.
struct Looks {
    int magenta = 0;
    size_t colours = 0;
    double top_blue = 0, bottom_blue = 0;   // blue minus red, mean of the band
};
Looks looks(const std::vector<uint8_t>& rgb) {
    Looks out;
    std::set<uint32_t> seen;
    int top = 0, bottom = 0;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const uint8_t* p = &rgb[(size_t(y) * WIDTH + x) * 3];
            if (p[0] > 250 && p[1] < 5 && p[2] > 250) out.magenta++;
            seen.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            if (y < HEIGHT / 8) out.top_blue += p[2] - p[0], top++;
            if (y >= HEIGHT * 7 / 8) out.bottom_blue += p[2] - p[0], bottom++;
        }
    out.colours = seen.size();
    out.top_blue /= top;
    out.bottom_blue /= bottom;
    return out;
}

struct FixedViews : StartedGLWindow {
    void SetUp() override {
        begin_with_gl("views", WIDTH, HEIGHT);
        if (IsSkipped() || HasFailure()) return;
        if (!sample_track_present()) GTEST_SKIP() << "no sample track";
    }
    void TearDown() override {
        end_session();
        StartedGLWindow::TearDown();
    }
};

TEST_F(FixedViews, EachViewMatchesItsGoldenPictureAndShowsSkyGroundAndTextures) {
    if (!goldens_current()) {
        const std::string command = std::string("'" DV_VIEW_GOLDENS "' '" DV_VIEW_GOLDEN "' '") + GOLDENS + "'";
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }
    open_sample_race(DV_TEST_TMP_DIR "user");
    ASSERT_TRUE(run_backdrop_race());
    system("mkdir -p '" DV_TEST_TMP_DIR "drawn'");
    for (int view = VIEWS - 1; view >= 0; view--) {
        const std::string name = view_name(view);
        std::vector<uint8_t> rgb = draw_view(view);
        const int billboards = billboards_drawn;
        write_ppm(DV_TEST_TMP_DIR "drawn/" + name + ".ppm", rgb, WIDTH, HEIGHT);
        std::vector<uint8_t> golden = read_ppm(GOLDENS + name + ".ppm", WIDTH, HEIGHT);
        ASSERT_EQ(golden.size(), rgb.size()) << name;
        EXPECT_GE(psnr(rgb, golden), 35) << name << ": drawn/" << name << ".ppm against goldens/" << name << ".ppm";

        Looks l = looks(rgb);
        EXPECT_EQ(l.magenta, 0) << name << ": every pixel drawn";
        EXPECT_GT(l.colours, 1000u) << name << ": textured";
        if (view >= 8) {
            EXPECT_GT(l.top_blue, 20) << name << ": sky at the top";
            EXPECT_LT(l.bottom_blue, 0) << name << ": ground at the bottom";
            EXPECT_GT(billboards, 0) << name;
        }
        velk_end_frame(window());
        in_frame = xvfb::begin_frame_soon(window());
        ASSERT_TRUE(in_frame);
    }
}

// A bike with its rider, in its frame body's axes (x right, y up, the bike
// facing -z), fits this box, ft.
const float RIDER_BOX[2][3] = {{-2, -3, -4.5f}, {2, 5, 4.5f}};

// The chase camera's picture with the robot and without it (its slot
// emptied for the one frame) differs only inside the screen box that the
// box around its frame body projects to: the bike and rider are drawn
// where the race has them.
TEST_F(FixedViews, TheRobotIsDrawnInsideTheBoxItsFrameBodyProjectsTo) {
    open_sample_race(DV_TEST_TMP_DIR "user");
    ASSERT_TRUE(run_backdrop_race());
    BikeInstance* robot = riders[0];
    float eye[3], target[3], rotation[9];
    chase_eye(robot, 0, eye, target);
    auto draw = [&] {
        set_projection(WIDTH, HEIGHT, (float)fov_option.value);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        render_look_at(eye, target);
        return read_window();
    };
    // The robot may cover the sun's test pixel, which rightly hides a flare.
    const int flares = lens_flare_option.selected;
    lens_flare_option.selected = 0;
    std::vector<uint8_t> shown = settled_picture(draw);
    riders[0] = nullptr;
    std::vector<uint8_t> hidden = draw();
    riders[0] = robot;
    lens_flare_option.selected = flares;
    look_at_rotation(rotation, eye, target);

    // The box's corners through the camera onto the window.
    const dReal* p = dBodyGetPosition(frame_body(robot));
    const dReal* m = dBodyGetRotation(frame_body(robot));   // 3 x 4, row-major
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int corner = 0; corner < 8; corner++) {
        float local[3], world[3], e[3];
        for (int c = 0; c < 3; c++) local[c] = RIDER_BOX[(corner >> c) & 1][c];
        for (int r = 0; r < 3; r++)
            world[r] = float(p[r] + m[4 * r] * local[0] + m[4 * r + 1] * local[1] + m[4 * r + 2] * local[2]) - eye[r];
        for (int c = 0; c < 3; c++) e[c] = world[0] * rotation[c] + world[1] * rotation[3 + c] + world[2] * rotation[6 + c];
        ASSERT_LT(e[2], 0) << "corner " << corner << " in front of the camera";
        const float sx = (e[0] / (-e[2] * overlay_extent[0]) + 1) * 0.5f * WIDTH;
        const float sy = (1 - e[1] / (-e[2] * overlay_extent[1])) * 0.5f * HEIGHT;   // rows from the top
        x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const size_t at = (size_t(y) * WIDTH + x) * 3;
            if (memcmp(&shown[at], &hidden[at], 3) == 0) continue;
            (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside)++;
        }
    EXPECT_GT(inside, int((x1 - x0) * (y1 - y0) / 10)) << "the robot covers part of its box " << x0 << ".." << x1
                                                        << " x " << y0 << ".." << y1;
    EXPECT_EQ(outside, 0) << "pixels changed outside the box";
}

}  // namespace
