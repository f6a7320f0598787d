// The game started with --editor: out of the menu, Tab from the rider's
// view goes to the editor view, which shows the tool panel down the left
// edge, the current mode's button highlighted.  Read from the game's own
// video stream; skips without an X display.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/window_xvfb_support.h"

namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top row first
};

bool read_exactly(int fd, void* to, size_t size) {
    uint8_t* p = static_cast<uint8_t*>(to);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// One "P6 w h 255" frame of the stream.
bool read_frame(int fd, Frame* frame) {
    std::string fields[4];
    for (std::string& field : fields) {
        char c;
        do {
            if (!read_exactly(fd, &c, 1)) return false;
        } while (isspace((unsigned char)c));
        while (!isspace((unsigned char)c)) {
            field += c;
            if (field.size() > 8 || !read_exactly(fd, &c, 1)) return false;
        }
    }
    if (fields[0] != "P6" || fields[3] != "255") return false;
    frame->width = atoi(fields[1].c_str());
    frame->height = atoi(fields[2].c_str());
    if (frame->width <= 0 || frame->height <= 0 || frame->width > 8192 || frame->height > 8192) return false;
    frame->rgb.resize(size_t(frame->width) * frame->height * 3);
    return read_exactly(fd, frame->rgb.data(), frame->rgb.size());
}

struct EditorGame {
    pid_t pid = -1;
    int stream = -1;
    explicit EditorGame(const std::string& home) {
        if (system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("VELK_OPTIONS", "[messagebox:no]", 1);
            setenv("VELK_LOGFILE", (home + "/game.log").c_str(), 1);
            std::string binary = DV_TEST_DATA_DIR "../dirtvale";
            execl(binary.c_str(), binary.c_str(), "--track", "sample", "--editor", "--lock-fps", "32",
                  "--record-video", "--nosound", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        stream = fds[0];
    }
    ~EditorGame() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (stream >= 0) close(stream);
            waitpid(pid, nullptr, 0);
        }
    }
    bool next(Frame* frame) { return stream >= 0 && read_frame(stream, frame); }
};

// Pixels brighter than mid grey in the rectangle (text of the panel).
int bright_pixels(const Frame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            n += p[0] + p[1] + p[2] > 3 * 160;
        }
    return n;
}

// The mean colour of a rectangle as one number per channel summed.
double mean_level(const Frame& f, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            sum += p[0] + p[1] + p[2];
        }
    return sum / ((x1 - x0) * (y1 - y0));
}

TEST(EditorView, TabFromTheRidersViewShowsTheToolPanel) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    EditorGame game(DV_TEST_TMP_DIR "home");
    Frame frame;
    for (int i = 0; i < 8; i++) ASSERT_TRUE(game.next(&frame));
    std::string id = xvfb::window_id("Dirtvale");
    ASSERT_NE(id, "");
    ASSERT_EQ(xvfb::xdotool("key --window " + id + " --delay 50 Escape Tab"), 0);
    // The keys are queued before the game draws its next frames.
    for (int i = 0; i < 16; i++) ASSERT_TRUE(game.next(&frame));
    // The panel: 64 units over the window's height, rows 1.5 units apart
    // from 0.5 units down, 20 units wide from 0.5 units in.
    float unit = frame.height / 64.0f;
    int x0 = int(0.5f * unit), x1 = int(20.5f * unit);
    auto row = [&](int k, int* y0, int* y1) {
        *y0 = int((0.5f + 1.5f * k) * unit) + 1;
        *y1 = int((1.5f + 1.5f * k) * unit) - 1;
    };
    for (int k = 0; k < 16 + 6; k++) {
        int y0, y1;
        row(k, &y0, &y1);
        EXPECT_GT(bright_pixels(frame, x0, y0, x1, y1), 10) << "the label of panel row " << k;
    }
    int a0, a1, b0, b1;
    row(0, &a0, &a1);
    row(1, &b0, &b1);
    EXPECT_GT(std::abs(mean_level(frame, x0, a0, x1, a1) - mean_level(frame, x0, b0, x1, b1)), 20)
        << "the current mode's button (Raise) is highlighted";
}

}  // namespace
