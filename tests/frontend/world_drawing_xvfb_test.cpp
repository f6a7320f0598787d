// The world drawn in process under Xvfb on the sample track: every view of
// a robot race draws without changing the race, the trackside cameras show
// sky over ground with billboards, and the lens flares add light along the
// line through the screen centre.  Skips without a display.
#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "engine/shader_programs.h"
#include "frontend/billboards.h"
#include "frontend/camera_keys.h"
#include "frontend/command_line.h"
#include "frontend/main_loop.h"
#include "frontend/gl_state.h"
#include "frontend/lens_flares.h"
#include "frontend/option_records.h"
#include "frontend/spectator_cameras.h"
#include "frontend/views.h"
#include "physics/rider_slots.h"
#include "physics/snapshot.h"
#include "race/race_step.h"
#include "tests/support/course_follower.h"
#include "tests/support/sample_race.h"
#include "tests/support/started_gl_window.h"
#include "track/lighting_cameras.h"
#include "track/track_loader.h"

namespace {

const int WIDTH = 640, HEIGHT = 360;

struct Environment {
    Environment() { use_started_gl_environment("world.log"); }
} environment;

struct WorldDrawing : StartedGLWindow {
    void SetUp() override {
        begin_with_gl("world", WIDTH, HEIGHT);
        if (IsSkipped() || HasFailure()) return;
        if (!sample_track_present()) GTEST_SKIP() << "no sample track";
        viewport_size[0] = WIDTH;
        viewport_size[1] = HEIGHT;
        camera_index = -1;
        keycam_mode = 0;
    }
    void TearDown() override {
        glFinish();   // nothing in flight when the race's textures go
        end_session();
        camera_index = -1;
        StartedGLWindow::TearDown();
    }
    // A race of robots on the sample track, its textures and models loaded.
    void race(int robots) {
        open_sample_race(DV_TEST_TMP_DIR "user");
        set_art_services(&game_art_services);
        race_tick = 0;
        std::vector<int> kinds(robots, LINEUP_ROBOT);
        std::vector<int> l = line_up(kinds);
        start_race(l.data(), 0, 0, 0, 3, 2);
        track_folder = "sample";
        ASSERT_NE(riders[0], nullptr);
    }
    // Ends the frame begun and begins the next one.
    void next_frame() {
        velk_end_frame(window());
        in_frame = xvfb::begin_frame_soon(window());
        ASSERT_TRUE(in_frame);
    }
    // One frame of the view of kind k (0 helmet, 1 chase, 2 trackside, 3
    // free camera) following slot.
    void draw_view(int k, int slot) {
        // llvmpipe loses a small block of its own (seen by the sanitizer
        // build's leak check) when a frame is queued behind work still in
        // flight; waiting first keeps the check to our own memory.
        glFinish();
        viewed_slot = slot;
        set_projection(WIDTH, HEIGHT, (float)fov_option.value);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        switch (k) {
        case 0: render_rider_view(riders[slot]); break;
        case 1: render_chase_view(slot); break;
        default:
            camera_index = k == 2 ? slot % (track_cameras.count > 0 ? track_cameras.count : 1) : -1;
            render_tv_view();
            break;
        }
    }
};

#if defined(__SANITIZE_ADDRESS__)
const int DRAWN_RACE_SECONDS = 30;
// llvmpipe loses blocks of its own (seen by the leak check, allocated on
// its threads) over a long run through the shader programs, so the
// sanitizer build draws this race with the fixed pipeline.
const bool DRAWN_RACE_SHADERS = false;
#else
const int DRAWN_RACE_SECONDS = 60;
const bool DRAWN_RACE_SHADERS = true;
#endif

// Forty robots drawn at 32 frames a second (every 4th tick), each frame in
// the next of the four views following the next rider, against the same
// race headless: every rider's snapshot and the whole field's digest at
// every 128th tick are the same.
TEST_F(WorldDrawing, DrawingEveryViewNeverChangesTheRace) {
    const int ROBOTS = 40, TICKS = 128 * DRAWN_RACE_SECONDS;
    struct Second {
        uint64_t digest;
        std::vector<uint8_t> snapshots;   // SNAPSHOT_BYTES a rider
    };
    std::vector<Second> seconds[2];
    const int shaders = shaders_active;
    if (!DRAWN_RACE_SHADERS) {
        use_shader_program(SHADER_FIXED);
        shaders_active = 0;
    }
    for (int drawn = 0; drawn < 2; drawn++) {
        race(ROBOTS);
        if (HasFailure()) return;
        for (int tick = 1; tick <= TICKS; tick++) {
            step_race();
            if (drawn && tick % 4 == 0) {
                draw_view((tick / 4) % 4, (tick / 16) % ROBOTS);
                next_frame();
            }
            if (tick % 128 != 0) continue;
            Second s = {field_digest(riders, MAX_RIDERS), std::vector<uint8_t>(ROBOTS * SNAPSHOT_BYTES)};
            for (int slot = 0; slot < ROBOTS; slot++)
                if (riders[slot]) pack_snapshot(riders[slot], &s.snapshots[slot * SNAPSHOT_BYTES]);
            seconds[drawn].push_back(s);
        }
        glFinish();
        end_session();
    }
    shaders_active = shaders;
    ASSERT_EQ(seconds[0].size(), size_t(TICKS / 128));
    for (size_t i = 0; i < seconds[0].size(); i++) {
        EXPECT_EQ(seconds[0][i].digest, seconds[1][i].digest) << "second " << i + 1 << " of the race";
        for (int slot = 0; slot < ROBOTS; slot++) {
            const uint8_t* a = &seconds[0][i].snapshots[slot * SNAPSHOT_BYTES];
            const uint8_t* b = &seconds[1][i].snapshots[slot * SNAPSHOT_BYTES];
            EXPECT_EQ(memcmp(a, b, SNAPSHOT_BYTES), 0) << "rider " << slot << ", second " << i + 1;
        }
        if (HasFailure()) return;   // the first second that differs
    }
}

TEST_F(WorldDrawing, TracksideCamerasShowSkyOverGroundAndBillboards) {
    race(4);
    if (HasFailure()) return;
    for (int tick = 0; tick < 128 * 4; tick++) step_race();
    ASSERT_GT(track_cameras.count, 0);
    for (int camera = 0; camera < track_cameras.count; camera++) {
        camera_index = camera;
        TrackCamera* c = grow_array_item<TrackCamera>(&track_cameras, camera);
        c->pitch = -0.05f;   // just below the horizon, so both halves show
        float rotation[9];
        yaw_pitch_rotation(rotation, c->pitch, c->yaw);
        set_projection(WIDTH, HEIGHT, 90);
        glClearColor(1, 0, 1, 1);   // magenta where nothing is drawn
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        render_tv_view();
        std::vector<uint8_t> rgb = read_window_rgb(WIDTH, HEIGHT);
        int magenta = 0, blue_top = 0, top = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                const uint8_t* p = &rgb[(size_t(y) * WIDTH + x) * 3];
                if (p[0] > 250 && p[1] < 5 && p[2] > 250) magenta++;
                if (y > HEIGHT * 9 / 10) {
                    top++;
                    if (p[2] >= p[0]) blue_top++;   // blue sky and white clouds
                }
            }
        EXPECT_EQ(magenta, 0) << "camera " << camera << ": every pixel drawn";
        EXPECT_GT(blue_top, top * 3 / 4) << "camera " << camera << ": sky at the top";
        EXPECT_GT(billboards_drawn, 0) << "camera " << camera;
        next_frame();
    }
    glClearColor(50 / 255.0f, 0.6f, 0.8f, 0);
}

TEST_F(WorldDrawing, TheSunFlareAddsLightAlongTheLineThroughTheCentre) {
    race(1);
    if (HasFailure()) return;
    ASSERT_GT(track_flares.count, 0) << "the sample's sun flare";
    LensFlare* sun = grow_array_item<LensFlare>(&track_flares, 0);
    // Look a little beside the sun so its elements spread over the frame.
    const float* s = sun->point;
    float yaw = atan2f(s[0], s[2]) + 0.25f, pitch = atan2f(s[1], hypotf(s[0], s[2])) - 0.1f;
    float rotation[9];
    yaw_pitch_rotation(rotation, pitch, yaw);
    const float eye[3] = {0, 100, 0};
    lens_flare_option.selected = 1;
    struct Case {
        float grey;
        bool shows;
    } cases[] = {{0.92f, true}, {0.5f, false}};
    for (const Case& c : cases) {
        set_projection(WIDTH, HEIGHT, 90);
        glClearColor(c.grey, c.grey, c.grey, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDepthFunc(GL_ALWAYS);
        std::vector<uint8_t> before = read_window_rgb(WIDTH, HEIGHT);
        draw_lens_flares(eye, rotation);
        std::vector<uint8_t> after = read_window_rgb(WIDTH, HEIGHT);
        EXPECT_EQ(sun->visibility > 0, c.shows) << c.grey;
        // Every element's centre is brighter; a far corner is untouched.
        float W = overlay_extent[0], H = overlay_extent[1];
        for (int k = 0; k < sun->element_count; k++) {
            float a = sun->offsets[k][0], b = sun->offsets[k][1];
            float mx = b * sun->screen[0] + a * sun->screen[1], my = b * sun->screen[1] - a * sun->screen[0];
            int px = int(WIDTH * (mx + W) / (2 * W)), py = int(HEIGHT * (my + H) / (2 * H));
            if (px < 0 || px >= WIDTH || py < 0 || py >= HEIGHT) continue;
            size_t at = (size_t(py) * WIDTH + px) * 3;
            if (c.shows)
                EXPECT_GT(after[at] + after[at + 1] + after[at + 2], before[at] + before[at + 1] + before[at + 2])
                    << "element " << k;
            else
                EXPECT_EQ(after[at], before[at]) << "element " << k;
        }
        next_frame();
    }
    glClearColor(50 / 255.0f, 0.6f, 0.8f, 0);
}

// What one helmet view prints to standard output and standard error.
struct Printed {
    std::string out, err;
};
Printed helmet_view_output(WorldDrawing* test) {
    const std::string names[2] = {DV_TEST_TMP_DIR "stdout.txt", DV_TEST_TMP_DIR "stderr.txt"};
    fflush(stdout);
    fflush(stderr);
    int saved[2];
    for (int fd = 1; fd <= 2; fd++) {
        saved[fd - 1] = dup(fd);
        int file = open(names[fd - 1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, fd);
        close(file);
    }
    test->draw_view(0, 0);
    fflush(stdout);
    fflush(stderr);
    for (int fd = 1; fd <= 2; fd++) {
        dup2(saved[fd - 1], fd);
        close(saved[fd - 1]);
    }
    Printed printed;
    std::string* texts[2] = {&printed.out, &printed.err};
    for (int i = 0; i < 2; i++)
        if (FILE* f = fopen(names[i].c_str(), "rb")) {
            char buffer[512];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) texts[i]->append(buffer, n);
            fclose(f);
        }
    return printed;
}

TEST_F(WorldDrawing, OrientationLinesStayOutOfTheVideoStream) {
    race(1);
    if (HasFailure()) return;
    print_orientation = 1;
    record_video = 0;
    Printed alone = helmet_view_output(this);
    record_video = 1;
    Printed recording = helmet_view_output(this);
    record_video = 0;
    print_orientation = 0;
    EXPECT_EQ(alone.out.compare(0, 2, "t="), 0) << alone.out;
    EXPECT_EQ(alone.err.find("t="), std::string::npos);
    EXPECT_EQ(recording.out, "") << "standard output carries the frames";
    EXPECT_EQ(recording.err.compare(0, 2, "t="), 0) << recording.err;
    EXPECT_NE(recording.err.find(" z2="), std::string::npos);
}

}  // namespace
