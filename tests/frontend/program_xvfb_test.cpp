// The game binary run as a player runs it, each run on an X server of its
// own (1280 x 720 x 24) from a fresh user folder: the race on the sample
// track streams its frames, Ctrl-C and the window's close box end it with
// status 0 through the whole shutdown, the log and the configuration hold
// what a first run writes, and a second start keeps the settings.
#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include <png.h>

#include "tests/support/file_fixtures.h"
#include "tests/support/game_runs.h"

namespace {

using game_runs::GameRun;
using game_runs::OwnDisplay;

const std::string SCRATCH = DV_TEST_TMP_DIR;
const size_t FULL_FRAME = 1280 * 720 * 3;

const char* const RACE[] = {"--track", "sample", "--lock-fps", "32", "--record-video", "--nosound"};

struct Program : ::testing::Test {
    void SetUp() override {
        display.reset(new OwnDisplay(1280, 720));
        if (display->name.empty()) GTEST_SKIP() << "Xvfb could not start";
        run.folder = SCRATCH + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    }
    void start(const std::vector<std::string>& args, bool keep_home = false,
               const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = {"DISPLAY=" + display->name};
        all.insert(all.end(), env.begin(), env.end());
        ASSERT_TRUE(run.start(DV_GAME_BINARY, args, all, keep_home));
    }
    // A race run until the stream holds the frames, then Ctrl-C; the stream.
    std::string race_frames(size_t count, const std::vector<std::string>& env = {}) {
        start(race_args(), false, env);
        EXPECT_TRUE(frames_arrive(count)) << run.err();
        run.signal(SIGINT);
        EXPECT_TRUE(run.wait_end());
        EXPECT_EQ(run.status, 0);
        return game_runs::read_file(run.out_path());
    }
    static std::vector<std::string> race_args() { return std::vector<std::string>(std::begin(RACE), std::end(RACE)); }
    // Waits until the stream holds the frames (whole ones of any size).
    bool frames_arrive(size_t count, size_t frame_bytes = FULL_FRAME) {
        return game_runs::wait_until([&] {
            return game_runs::file_size(run.out_path()) >= long(count * (frame_bytes + 20)) || run_ended();
        });
    }
    bool run_ended() {
        siginfo_t info = {};
        return waitid(P_PID, run.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == run.pid;
    }
    // The lines of the text in order, each found after the one before.
    static void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "\"" << line << "\" not found after offset " << at << "\n" << text;
            if (found == std::string::npos) return;
            at = found + line.size();
        }
    }
    int xdotool(const std::string& args) {
        return system(("DISPLAY=" + display->name + " xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    std::string xvfb_window_id() {
        std::string out;
        for (int attempt = 0; attempt < 50 && out.empty(); attempt++) {
            if (FILE* p = popen(("DISPLAY=" + display->name + " xdotool search --name '^Dirtvale$' 2>/dev/null").c_str(), "r")) {
                char line[64];
                if (fgets(line, sizeof line, p)) out = line;
                pclose(p);
            }
            while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
            if (out.empty()) usleep(100000);
        }
        return out;
    }
    void TearDown() override { remove(run.out_path().c_str()); }   // hundreds of megabytes of frames
    std::unique_ptr<OwnDisplay> display;
    GameRun run;
};

TEST_F(Program, TheSampleRaceStreamsFramesAndCtrlCEndsIt) {
    start(race_args());
    ASSERT_TRUE(frames_arrive(3)) << run.err();
    run.signal(SIGINT);
    double asked = game_runs::now_seconds();
    ASSERT_TRUE(run.wait_end());
    RecordProperty("sigint_to_exit_ms", int((run.ended - asked) * 1000));
    EXPECT_EQ(run.status, 0);

    std::vector<game_runs::PpmFrame> frames = game_runs::ppm_frames(game_runs::read_file(run.out_path()));
    ASSERT_GE(frames.size(), 3u);
    for (const game_runs::PpmFrame& f : frames) {
        EXPECT_EQ(f.width, 1280);   // the first run's "Default Fullscreen": the desktop's size
        EXPECT_EQ(f.height, 720);
    }
    expect_in_order(run.log(), {"Dirtvale version ", " snapshot\n", "GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ",
                                "GL_EXTENSIONS: ", "Loading track..."});
    // A first run writes the compatibility preset, not the options' own defaults.
    std::string config = game_runs::read_file(run.home() + "config");
    expect_in_order(config, {"xres=640\n", "track=sample\n", "video_mode=Default Fullscreen\n",
                             "ground_detail=70.000000\n", "roost_density=1000.000000\n"});
}

TEST_F(Program, TheWindowsCloseBoxEndsTheGame) {
    start(race_args());
    ASSERT_TRUE(frames_arrive(1)) << run.err();
    std::string command = std::string("DISPLAY=") + display->name + " '" DV_SEND_CLOSE "' Dirtvale";
    ASSERT_EQ(system(command.c_str()), 0);
    double asked = game_runs::now_seconds();
    ASSERT_TRUE(run.wait_end());
    RecordProperty("close_to_exit_ms", int((run.ended - asked) * 1000));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.log().find("Deleting OpenGL context"), std::string::npos);
}

TEST_F(Program, ABadWindowedSizeStillStartsAndTheSettingsAreKept) {
    // A configuration that asks for a window that can't open.
    remove_fixture_tree(run.folder + "home");
    ASSERT_TRUE(write_fixture_file(run.folder + "home/Dirtvale/config", "video_mode=Windowed\nxres=0\nyres=480\nfov=90\n"));
    start(race_args(), true);
    ASSERT_TRUE(frames_arrive(2, 640 * 480 * 3)) << run.err();
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    std::vector<game_runs::PpmFrame> frames = game_runs::ppm_frames(game_runs::read_file(run.out_path()));
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 640);
    EXPECT_EQ(frames[0].height, 480);
    std::string config = game_runs::read_file(run.home() + "config");
    expect_in_order(config, {"xres=640\n", "yres=480\n", "video_mode=Windowed\n", "fov=90.000000\n"});

    // The second start reads what the first wrote.
    start(race_args(), true);
    ASSERT_TRUE(frames_arrive(1, 640 * 480 * 3)) << run.err();
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(game_runs::read_file(run.home() + "config"), config);
}

// The first frames of a stream, byte for byte.
std::string first_frames(const std::string& stream, size_t count) {
    std::vector<game_runs::PpmFrame> frames = game_runs::ppm_frames(stream);
    if (frames.size() < count) return "";
    return stream.substr(0, frames[count - 1].pixels + FULL_FRAME);
}

TEST_F(Program, RunsGiveTheSameFramesAlsoWithTheWindowsOwnThread) {
    std::string first = first_frames(race_frames(3), 3);
    std::string second = first_frames(race_frames(3), 3);
    std::string threaded = first_frames(race_frames(3, {"VELK_OPTIONS=[messagebox:no][threaded:yes]"}), 3);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first == threaded);
}

TEST_F(Program, RecordedSoundHoldsFourStepsOfBlocksPerFrame) {
    std::string sound = run.folder + "a.raw";
    start({"--track", "sample", "--lock-fps", "32", "--record-video", "--record-audio", sound});
    ASSERT_TRUE(frames_arrive(8)) << run.err();
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    long frames = long(game_runs::ppm_frames(game_runs::read_file(run.out_path())).size());
    long bytes = game_runs::file_size(sound);
    const long per_frame = 4 * 1380;   // four fixed steps of 690 stereo 8-bit frames
    EXPECT_GE(bytes, (frames - 1) * per_frame) << frames << " frames";
    EXPECT_LE(bytes, (frames + 1) * per_frame) << frames << " frames";
    EXPECT_EQ(bytes % 1380, 0);
}

// The mono level of 8-bit stereo sound from second t0 to t1, its mean
// taken out, every 16th sample pair averaged (5520 a second).
std::vector<double> mono_window(const std::string& sound, double t0, double t1) {
    const long rate = 88320, step = 16;
    std::vector<double> out;
    for (long i = long(t0 * rate); i + step <= long(t1 * rate) && 2 * (i + step) <= long(sound.size()); i += step) {
        double sum = 0;
        for (long j = i; j < i + step; j++) sum += (unsigned char)sound[2 * j] + (unsigned char)sound[2 * j + 1];
        out.push_back(sum / (2 * step));
    }
    double mean = 0;
    for (double v : out) mean += v;
    if (!out.empty()) mean /= out.size();
    for (double& v : out) v -= mean;
    return out;
}

double rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0 : sqrt(sum / x.size());
}

// The frequency from 20 Hz to 2 kHz, in 5 Hz steps, that holds the most
// power of the window (Goertzel at 5520 samples a second).
int strongest_frequency(const std::vector<double>& x) {
    int best = 0;
    double most = -1;
    for (int f = 20; f < 2000; f += 5) {
        const double c = 2 * cos(2 * M_PI * f / 5520.0);
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > most) most = power, best = f;
    }
    return best;
}

// The sound the player hears: the robot's engine idles at the gate and,
// once the gate has dropped (13 to 15 s into the race), rides away louder,
// with its strongest tone where a motocross engine fires.
TEST_F(Program, TheRobotsEngineIsHeardIdlingAndThenRidingAway) {
    remove_fixture_tree(run.folder + "home");
    ASSERT_TRUE(write_fixture_file(run.folder + "home/Dirtvale/config", "video_mode=Windowed\nxres=160\nyres=120\n"));
    std::string sound = run.folder + "a.raw";
    start({"--track", "sample", "--lock-fps", "32", "--record-video", "--record-audio", sound}, true);
    const size_t small_frame = 160 * 120 * 3;
    ASSERT_TRUE(frames_arrive(20 * 32, small_frame)) << run.err();
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    const std::string recorded = game_runs::read_file(sound);
    ASSERT_GE(recorded.size(), size_t(19 * 88320 * 2));
    EXPECT_EQ(recorded.size() % 1380, 0u);
    const double idle = rms(mono_window(recorded, 8, 12));
    const std::vector<double> away = mono_window(recorded, 15, 19);
    EXPECT_GT(idle, 0.1);                 // heard at the gate, not silence
    EXPECT_GT(rms(away), 2 * idle);       // louder once the throttle opens
    const int tone = strongest_frequency(away);
    EXPECT_GE(tone, 20);
    EXPECT_LE(tone, 500);
}

// The RGB pixels of a PNG file, top row first ("" when it can't be read).
std::string png_rgb(const std::string& path, int* width, int* height) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return "";
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, &pixels[0], 0, nullptr)) return "";
    *width = int(image.width);
    *height = int(image.height);
    return pixels;
}

TEST_F(Program, AScreenshotIsTheVideoFrameOfItsDrawnFrame) {
    // A small window, so the stream stays small while the keys arrive.
    remove_fixture_tree(run.folder + "home");
    ASSERT_TRUE(write_fixture_file(run.folder + "home/Dirtvale/config", "video_mode=Windowed\nxres=320\nyres=240\n"));
    const size_t small_frame = 320 * 240 * 3;
    start(race_args(), true);
    ASSERT_TRUE(frames_arrive(2, small_frame)) << run.err();
    std::string id = xvfb_window_id();
    ASSERT_FALSE(id.empty());
    // Esc closes the start-up menu, "s" takes the shot.
    ASSERT_EQ(xdotool("key --window " + id + " --delay 50 Escape s"), 0);
    std::string shot = run.home() + "screenshot001.png";
    ASSERT_TRUE(game_runs::wait_until([&] { return fixture_exists(shot); }, 60));
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.log().find("Saved \"screenshot001.png\""), std::string::npos);
    int w = 0, h = 0;
    std::string pixels = png_rgb(shot, &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    std::string stream = game_runs::read_file(run.out_path());
    bool found = false;
    for (const game_runs::PpmFrame& f : game_runs::ppm_frames(stream))
        if (stream.compare(f.pixels, small_frame, pixels) == 0) found = true;
    EXPECT_TRUE(found) << "no video frame equals the screenshot";
}

// A 2048 x 1024 title of coloured bands: columns red to 5 %, green to
// 16.5 %, blue in the middle (mirrored on the right); rows yellow to 6 %,
// magenta to 10 % (mirrored at the bottom) over the middle columns.
const uint32_t RED = 0xff0000, GREEN = 0x00ff00, BLUE = 0x0000ff, YELLOW = 0xffff00, MAGENTA = 0xff00ff;
bool write_band_title(const std::string& path) {
    const int W = 2048, H = 1024;
    std::string rgb(size_t(W) * H * 3, '\0');
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double fx = std::min(x, W - 1 - x) / double(W), fy = std::min(y, H - 1 - y) / double(H);
            uint32_t c = fx < 0.05 ? RED : fx < 0.165 ? GREEN : fy < 0.06 ? YELLOW : fy < 0.10 ? MAGENTA : BLUE;
            unsigned char* p = reinterpret_cast<unsigned char*>(&rgb[(size_t(y) * W + x) * 3]);
            p[0] = c >> 16;
            p[1] = (c >> 8) & 255;
            p[2] = c & 255;
        }
    make_fixture_folders(path);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = W;
    image.height = H;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The band a screen pixel shows: its colour's strongest channels.
uint32_t band(long pixel) {
    if (pixel < 0) return 0;
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
        if (((pixel >> shift) & 255) > 160) out |= 0xffu << shift;
    return out;
}

TEST(ProgramTitle, TheTitleIsCroppedToTheScreensShape) {
    struct Case {
        int width;
        uint32_t left_edge, top_edge;
    } cases[] = {
        {1280, GREEN, YELLOW},   // 16:9: the sides cut to the middle 89 %
        {960, BLUE, YELLOW},     // 4:3: the sides cut to the middle 67 %
        {1680, RED, MAGENTA},    // 21:9, wider than 2:1: the whole width, the top and bottom cut
    };
    for (const Case& c : cases) {
        std::string folder = SCRATCH + "title-" + std::to_string(c.width) + "/";
        remove_fixture_tree(folder);
        make_fixture_folders(folder + "screen/");
        OwnDisplay display(c.width, 720, folder + "screen/");
        if (display.name.empty()) GTEST_SKIP() << "Xvfb could not start";
        GameRun run;
        run.folder = folder;
        // "@" finds the user's folder first.
        ASSERT_TRUE(write_band_title(folder + "home/Dirtvale/title.png"));
        ASSERT_TRUE(run.start(DV_GAME_BINARY, {"--nosound"}, {"DISPLAY=" + display.name}, true));
        // Esc closes the main menu the game starts with, which dims the title.
        ASSERT_EQ(system(("id=$(DISPLAY=" + display.name + " xdotool search --sync --limit 1 --name '^Dirtvale$') && DISPLAY=" +
                          display.name + " xdotool key --window $id Escape >/dev/null 2>&1")
                             .c_str()),
                  0);
        std::string screen = folder + "screen/Xvfb_screen0";
        auto at = [&](int x, int y) { return band(game_runs::xwd_pixel(game_runs::read_file(screen), x, y)); };
        // The window may show a frame or two before it has its full size.
        game_runs::wait_until([&] {
            return at(c.width / 2, 360) == BLUE && at(3, 360) == c.left_edge && at(c.width / 2, 3) == c.top_edge;
        });
        EXPECT_EQ(at(c.width / 2, 360), BLUE) << c.width;
        EXPECT_EQ(at(3, 360), c.left_edge) << c.width;
        EXPECT_EQ(at(c.width - 4, 360), c.left_edge) << c.width;
        EXPECT_EQ(at(c.width / 2, 3), c.top_edge) << c.width;
        run.signal(SIGINT);
        ASSERT_TRUE(run.wait_end());
        EXPECT_EQ(run.status, 0);
    }
}

TEST(ProgramTitle, JoiningAServerOpensNoRaceAndNoMenu) {
    std::string folder = SCRATCH + "connect/";
    remove_fixture_tree(folder);
    make_fixture_folders(folder + "screen/");
    OwnDisplay display(1280, 720, folder + "screen/");
    if (display.name.empty()) GTEST_SKIP() << "Xvfb could not start";
    GameRun run;
    run.folder = folder;
    // --connect cancels --track whichever comes first.
    ASSERT_TRUE(run.start(DV_GAME_BINARY, {"--track", "sample", "--connect", "127.0.0.1:9", "--nosound",
                                           "--record-video"},
                          {"DISPLAY=" + display.name}));
    ASSERT_TRUE(game_runs::wait_until(
        [&] { return game_runs::picture_on_screen(folder + "screen/Xvfb_screen0", 1280, 720); }));
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.log().find("Loading track"), std::string::npos);
    EXPECT_EQ(game_runs::file_size(run.out_path()), 0);   // the title view writes no frames
}

}  // namespace
