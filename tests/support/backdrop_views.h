// The game's backdrop race (one robot on the sample track) advanced to a
// race tick without drawing, then drawn from one of its fixed views: the
// eight trackside cameras of the TV view, each snapped onto the robot, the
// chase camera and the helmet view.  The pictures are read back as RGB,
// top row first, and kept as binary PPM files.  Shared by the view test and
// the program that writes its golden images (tools/view_goldens), so that
// both draw the same thing.  Header only: it reads the program's
// DV_TEST_DATA_DIR and DV_TEST_TMP_DIR.
#pragma once
#include <GL/gl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "frontend/camera_keys.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/option_records.h"
#include "frontend/spectator_cameras.h"
#include "frontend/views.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "race/race_options.h"
#include "race/race_step.h"
#include "tests/support/sample_race.h"
#include "tests/support/started_gl_window.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/track_loader.h"

namespace backdrop_views {

const int WIDTH = 640, HEIGHT = 360;
const int TICK = 3840;   // 30 s into the race
const int VIEWS = 10;

// "camera1".."camera8", "chase", "helmet".
inline std::string view_name(int view) {
    if (view < 8) return "camera" + std::to_string(view + 1);
    return view == 8 ? "chase" : "helmet";
}

// The backdrop race with the game's art, run to TICK.  The track's data
// roots and the world must be open (open_sample_race).
inline bool run_backdrop_race() {
    set_art_services(&game_art_services);
    race_tick = 0;
    std::vector<int> l = line_up({LINEUP_ROBOT});
    start_race(l.data(), 0, 0, 0, 1000, skill_option.selected);
    track_folder = "sample";
    if (!riders[0]) return false;
    while (race_tick < TICK) step_race();
    return true;
}

// The window's pixels, top row first.
inline std::vector<uint8_t> read_window() {
    const std::vector<uint8_t> rows = read_window_rgb(WIDTH, HEIGHT);
    std::vector<uint8_t> rgb(rows.size());
    const size_t row = size_t(WIDTH) * 3;
    for (int y = 0; y < HEIGHT; y++) memcpy(&rgb[y * row], &rows[(HEIGHT - 1 - y) * row], row);
    return rgb;
}

// The ground textures are built up over the first frames at a new place,
// so a picture is drawn again until it stays the same (at most 16 times).
inline std::vector<uint8_t> settled_picture(const std::function<std::vector<uint8_t>()>& draw) {
    std::vector<uint8_t> last = draw();
    for (int i = 1; i < 16; i++) {
        std::vector<uint8_t> next = draw();
        if (next == last) break;
        last.swap(next);
    }
    return last;
}

// One view drawn into the viewport (WIDTH x HEIGHT) and read back.
inline std::vector<uint8_t> draw_view_once(int view) {
    viewport_size[0] = WIDTH;
    viewport_size[1] = HEIGHT;
    viewed_slot = 0;
    keycam_mode = 0;
    glClearColor(1, 0, 1, 1);   // magenta wherever nothing is drawn
    set_projection(WIDTH, HEIGHT, (float)fov_option.value);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (view < 8) {
        camera_index = view;
        if (TrackCamera* camera = grow_array_item<TrackCamera>(&track_cameras, view)) {
            dBodyID frame = frame_body(riders[0]);
            const dReal* p = dBodyGetPosition(frame);
            const dReal* v = dBodyGetLinearVel(frame);
            const float position[3] = {(float)p[0], (float)p[1], (float)p[2]};
            const float velocity[3] = {(float)v[0], (float)v[1], (float)v[2]};
            ControlInputs none = {};
            auto_camera = 1;
            aim_trackside_camera(camera, none, position, velocity, 1);
        }
        render_tv_view();
    } else if (view == 8) {
        render_chase_view(0);
    } else {
        render_rider_view(riders[0]);
    }
    camera_index = -1;
    glClearColor(50 / 255.0f, 0.6f, 0.8f, 0);
    return read_window();
}

// The view's settled picture.
inline std::vector<uint8_t> draw_view(int view) {
    return settled_picture([view] { return draw_view_once(view); });
}

inline bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fprintf(f, "P6\n%d %d\n255\n", width, height) > 0 && fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return fclose(f) == 0 && ok;
}

// The pixels of a PPM this header wrote; empty when it is missing or of
// another size.
inline std::vector<uint8_t> read_ppm(const std::string& path, int width, int height) {
    std::vector<uint8_t> rgb;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return rgb;
    int w = 0, h = 0, max = 0;
    if (fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && fgetc(f) == '\n' && w == width && h == height &&
        max == 255) {
        rgb.resize(size_t(w) * h * 3);
        if (fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) rgb.clear();
    }
    fclose(f);
    return rgb;
}

}  // namespace backdrop_views
