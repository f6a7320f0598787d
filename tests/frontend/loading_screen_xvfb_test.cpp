// The loading and title screen in a real window: the title image cropped
// as each window shape asks (measured on a fixture title whose red and
// green channels tell where a pixel came from, with blue bands at its
// edges), the black screen without a usable title, the message and the
// label; and a screenshot of a drawn frame equal to its video frame.
#include <GL/gl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/fonts.h"
#include "engine/png_files.h"
#include "engine/texture_manager.h"
#include "engine/widgets.h"
#include "frontend/gl_state.h"
#include "frontend/loading_screen.h"
#include "frontend/recording.h"
#include "frontend/screenshots.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/gl_window.h"

namespace {

const std::string TMP = DV_TEST_TMP_DIR;
const std::string LOG = TMP + "loading.log";
const std::string HOME = TMP + "xdg/Dirtvale/";

struct Environment {
    Environment() {
        make_fixture_folders(TMP);
        setenv("VELK_LOGFILE", LOG.c_str(), 1);
    }
} environment;

struct LoadingScreen : GLWindowTest {
    void SetUp() override {
        GLWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        remove_fixture_tree(TMP + "xdg/");
        use_game_data(DV_TEST_DATA_DIR, TMP + "xdg");
        static bool fonts = false;
        if (!fonts) load_fonts();
        fonts = true;
        glEnable(GL_CULL_FACE);   // as the game's GL state has it
    }
    void TearDown() override {
        if (title_texture) delete_texture(title_texture);
        title_texture = 0;
        build_label = "";
        GLWindowTest::TearDown();
    }
    // Loads the title as the GL start-up does, from the user's folder.
    void install_title(const std::string& bytes) {
        ASSERT_TRUE(write_fixture_file(HOME + "title.png", bytes));
        title_texture = load_texture("!@title.png");
    }
    // Draws the screen into a w x h view at the bottom left of the window,
    // cleared to the colour first; its pixels, top row first.
    std::vector<unsigned char> draw(int w, int h, const char* message = "", float clear = 1) {
        glViewport(0, 0, width(), height());
        glClearColor(clear, 0, clear, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        set_projection((float)w, (float)h, 90);
        draw_loading_screen(message);
        std::vector<unsigned char> up = read_pixels(0, 0, w, h), down(up.size());
        for (int y = 0; y < h; y++) memcpy(&down[(size_t)y * w * 4], &up[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
        return down;
    }
};

const unsigned char* pixel(const std::vector<unsigned char>& f, int w, int x, int y) {
    return &f[((size_t)y * w + x) * 4];
}

TEST_F(LoadingScreen, TitleFillsTheHeightOrOnWindowsWiderThanTwoToOneTheWidth) {
    install_title(banded_title_png());
    ASSERT_NE(title_texture, 0);
    struct Case {
        const char* shape;
        int w, h;
        float visible_u, visible_v;   // fraction of the image's width and height shown
    } cases[] = {
        {"4:3", 640, 480, 0.667f, 1},
        {"16:9", 640, 360, 0.889f, 1},
        {"2:1", 640, 320, 1, 1},
        {"21:9", 640, 274, 1, 0.857f},
        {"3:1", 630, 210, 1, 0.667f},
        {"portrait", 240, 480, 0.25f, 1},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> f = draw(c.w, c.h);
        // Drawn over another colour, no pixel changes: the picture leaves
        // no part of the view undrawn.
        EXPECT_TRUE(draw(c.w, c.h, "", 0) == f) << c.shape;
        // Where the image's u and v lie at the view's edges, at pixel centres.
        int mx = c.w / 2, my = c.h / 2;
        float left = pixel(f, c.w, 0, my)[0] / 255.0f, right = pixel(f, c.w, c.w - 1, my)[0] / 255.0f;
        float top = pixel(f, c.w, mx, 0)[1] / 255.0f, bottom = pixel(f, c.w, mx, c.h - 1)[1] / 255.0f;
        float du = c.visible_u / c.w * 0.5f, dv = c.visible_v / c.h * 0.5f;
        EXPECT_NEAR(left, (1 - c.visible_u) / 2 + du, 0.01) << c.shape;
        EXPECT_NEAR(right, (1 + c.visible_u) / 2 - du, 0.01) << c.shape;
        EXPECT_NEAR(top, (1 - c.visible_v) / 2 + dv, 0.01) << c.shape;
        EXPECT_NEAR(bottom, (1 + c.visible_v) / 2 - dv, 0.01) << c.shape;
        // The blue bands show only where nothing of that side is cut.
        EXPECT_EQ(pixel(f, c.w, 0, my)[2] > 128, c.visible_u > 0.99f) << c.shape;
        EXPECT_EQ(pixel(f, c.w, mx, 0)[2] > 128, c.visible_v > 0.99f) << c.shape;
    }
    // The quad leaves texturing off and texture 0 bound.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
}

TEST_F(LoadingScreen, GameTitleLoadsWholeFromTheGameDataAndShowsTheDuskScene) {
    title_texture = load_texture("!@title.png");
    ASSERT_NE(title_texture, 0);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, title_texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 2048);   // at full resolution whatever the texture detail
    EXPECT_EQ(h, 1024);
    std::vector<unsigned char> f = draw(640, 360);
    // Dusk sky above (more blue than green), dirt below (more red than
    // blue), nothing left black.
    double sky[3] = {0, 0, 0}, dirt[3] = {0, 0, 0};
    int black = 0;
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 640; x++) {
            const unsigned char* p = pixel(f, 640, x, y);
            black += p[0] + p[1] + p[2] < 12;
            double* band = y < 20 ? sky : y >= 330 ? dirt : nullptr;
            for (int k = 0; band && k < 3; k++) band[k] += p[k];
        }
    EXPECT_GT(sky[2], sky[1]);
    EXPECT_GT(dirt[0], dirt[2] * 1.3);
    EXPECT_LT(black, 640 * 360 / 100);
}

TEST_F(LoadingScreen, WithoutAUsableTitleTheScreenIsBlackWithMessageAndLabel) {
    // A broken file loads as no texture; so does a missing one.
    install_title("\x89PNG\r\n\x1a\n broken");
    EXPECT_EQ(title_texture, 0);
    build_label = "2026-12-18-1753 snapshot";
    std::string before = read_fixture_file(LOG);
    std::vector<unsigned char> f = draw(640, 480, "Loading track...");
    std::string logged = read_fixture_file(LOG).substr(before.size());
    EXPECT_NE(logged.find("Loading track...\n"), std::string::npos);
    // Black, but for white text in the top line and grey text at the
    // bottom right.
    int white_top = 0, grey_corner = 0, other = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const unsigned char* p = pixel(f, 640, x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            if (y < 480 / 25 && x < 320 && p[0] == p[1] && p[1] == p[2]) white_top++;
            else if (y >= 480 - 480 / 32 && x > 320 && p[0] == p[1] && p[1] == p[2] && p[0] <= 192) grey_corner++;
            else other++;
        }
    EXPECT_GT(white_top, 50);
    EXPECT_GT(grey_corner, 50);
    EXPECT_EQ(other, 0);

    // An empty message draws none and logs nothing.
    build_label = "";
    before = read_fixture_file(LOG);
    f = draw(640, 480, "");
    EXPECT_EQ(read_fixture_file(LOG), before);
    int lit = 0;
    for (size_t i = 0; i < f.size(); i += 4) lit += f[i] || f[i + 1] || f[i + 2];
    EXPECT_EQ(lit, 0);
}

TEST_F(LoadingScreen, ScreenshotOfADrawnFrameEqualsItsVideoFrame) {
    install_title(banded_title_png());
    build_label = "2026-12-18-1753 snapshot";
    draw(width(), height(), "Resetting...");
    viewport_size[0] = width();
    viewport_size[1] = height();
    std::string stream = TMP + "frames.ppm";
    video_output_fd = open(stream.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(video_output_fd, 0);
    screenshot_number = 0;
    save_screenshot();
    capture_drawn_frame(1);
    capture_drawn_frame(0);   // no shot asked for, no video: nothing
    close(video_output_fd);
    video_output_fd = 1;

    std::string ppm = read_fixture_file(stream);
    std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 640u * 480 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    unsigned char* shot = nullptr;
    char* text = nullptr;
    int w = 0, h = 0, channels = 0;
    ASSERT_EQ(read_png((HOME + "screenshot001.png").c_str(), &shot, &w, &h, &channels, &text), 1);
    free(text);
    ASSERT_EQ(w * h * channels, 640 * 480 * 3);
    EXPECT_EQ(memcmp(shot, ppm.data() + header.size(), (size_t)w * h * 3), 0);
    // Top row first in both: the top left shows the image's top left
    // (green small), the bottom left its bottom (green large).
    EXPECT_LT((unsigned char)ppm[header.size() + 1], 40);
    EXPECT_GT((unsigned char)ppm[header.size() + (size_t)479 * 640 * 3 + 1], 215);
    free(shot);
    EXPECT_FALSE(fixture_exists(HOME + "screenshot002.png"));
}

}  // namespace
