// Writes the golden picture of one fixed view of the backdrop race:
// view_golden <folder> <view 0..9> draws it in a process of its own (its
// own X server, window and GL start-up, nothing drawn before it) and keeps
// it as <folder>/<view name>.ppm.  tools/view_goldens runs it for every view.
#include <stdio.h>
#include <stdlib.h>

#include "frontend/gl_startup.h"
#include "race/race_start.h"
#include "tests/support/backdrop_views.h"
#include "tests/support/started_gl_window.h"

int main(int argc, char** argv) {
    const int view = argc == 3 ? atoi(argv[2]) : -1;
    if (view < 0 || view >= backdrop_views::VIEWS) {
        fprintf(stderr, "usage: view_golden <folder> <view 0..%d>\n", backdrop_views::VIEWS - 1);
        return 2;
    }
    use_started_gl_environment("view_golden.log");
    if (!xvfb::display_available()) {
        fprintf(stderr, "view_golden: no X display\n");
        return 1;
    }
    reset_file_system_for_tests();
    VelkWindow* window = velk_gl_window_create("view_golden", backdrop_views::WIDTH, backdrop_views::HEIGHT, 32, 0,
                                               24, 8, 0);
    if (!window || !xvfb::begin_frame_soon(window) || start_gl(window) != 1) {
        fprintf(stderr, "view_golden: no GL window\n");
        return 1;
    }
    xvfb::keep_gl_driver_loaded();
    open_sample_race(DV_TEST_TMP_DIR "user");
    if (!backdrop_views::run_backdrop_race()) {
        fprintf(stderr, "view_golden: the backdrop race did not start\n");
        return 1;
    }
    std::vector<uint8_t> rgb = backdrop_views::draw_view(view);
    glFinish();
    velk_end_frame(window);
    const std::string path = std::string(argv[1]) + "/" + backdrop_views::view_name(view) + ".ppm";
    const std::string part = path + ".part";
    const bool written = backdrop_views::write_ppm(part, rgb, backdrop_views::WIDTH, backdrop_views::HEIGHT) &&
                         rename(part.c_str(), path.c_str()) == 0;
    end_session();
    velk_gl_window_destroy(window);
    if (!written) {
        perror(path.c_str());
        return 1;
    }
    return 0;
}
