// The game binary run as a player runs it, each run on an X server of its
// own (1280 x 720 x 24) from a fresh user folder: the race on the sample
// track streams its frames, Ctrl-C and the window's close box end it with
// status 0 through the whole shutdown, the log and the configuration hold
// what a first run writes, and a second start keeps the settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>

#include <string>
#include <vector>

#include "tests/support/file_fixtures.h"
#include "tests/support/game_runs.h"

namespace {

using game_runs::GameRun;
using game_runs::OwnDisplay;

const std::string SCRATCH = DV_TEST_TMP_DIR;
const size_t FULL_FRAME = 1280 * 720 * 3;

struct Program : ::testing::Test {
    void SetUp() override {
        display.reset(new OwnDisplay(1280, 720));
        if (display->name.empty()) GTEST_SKIP() << "Xvfb could not start";
        run.folder = SCRATCH + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    }
    void start(const std::vector<std::string>& args, bool keep_home = false) {
        ASSERT_TRUE(run.start(DV_GAME_BINARY, args, {"DISPLAY=" + display->name}, keep_home));
    }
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
    void TearDown() override { remove(run.out_path().c_str()); }   // hundreds of megabytes of frames
    std::unique_ptr<OwnDisplay> display;
    GameRun run;
};

const char* const RACE[] = {"--track", "sample", "--lock-fps", "32", "--record-video", "--nosound"};

TEST_F(Program, TheSampleRaceStreamsFramesAndCtrlCEndsIt) {
    start(std::vector<std::string>(std::begin(RACE), std::end(RACE)));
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
    start(std::vector<std::string>(std::begin(RACE), std::end(RACE)));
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
    ASSERT_TRUE(write_fixture_file(run.folder + "home/Dirtvale/config", "video_mode=Windowed\nxres=0\nyres=480\nfov=90\n"));
    start(std::vector<std::string>(std::begin(RACE), std::end(RACE)), true);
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
    start(std::vector<std::string>(std::begin(RACE), std::end(RACE)), true);
    ASSERT_TRUE(frames_arrive(1, 640 * 480 * 3)) << run.err();
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(game_runs::read_file(run.home() + "config"), config);
}

}  // namespace
