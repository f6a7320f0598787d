// The game binary's start-up failures, each run as a player would start it
// from a fresh user folder: the exit status, standard error and the log.
// None of these reaches the window, so no display is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_fixtures.h"
#include "tests/support/game_runs.h"

namespace {

const std::string SCRATCH = DV_TEST_TMP_DIR;

struct Failure {
    const char* what;
    std::vector<std::string> args;
    const char* data;           // "" the game's own data, "none" an empty folder, "no tracks"
    int status;
    const char* stderr_text;    // expected standard error ("" none)
    const char* log_text;       // a line the log must hold ("" no check)
};

TEST(ProgramStart, FailuresGiveTheirMessageAndStatus) {
    std::string empty = SCRATCH + "no-data/";
    std::string no_tracks = SCRATCH + "no-tracks/";
    make_fixture_folders(empty);
    make_fixture_folders(no_tracks);
    // The base archive and nothing else: data the game accepts, without a track.
    remove((no_tracks + "zzzz.saf").c_str());
    ASSERT_EQ(symlink(DV_TEST_DATA_DIR "zzzz.saf", (no_tracks + "zzzz.saf").c_str()), 0);
    Failure cases[] = {
        {"no game data", {}, "none", 1, "", "Can't find game data"},
        {"no tracks", {"--track", "sample"}, "no tracks", 1, "No tracks found\n", ""},
        {"unknown option", {"-x"}, "", 1, "bad option '-x'\n", ""},
        {"two demo files", {"a.dvdemo", "b.dvdemo"}, "", 1, "Too many files!\n", ""},
        {"after --", {"--", "-x.dvdemo", "--nosound"}, "", 1, "Too many files!\n", ""},
        {"unreadable number", {"--erode", "abc"}, "", 1, "Bad arg for --erode\n", ""},
        {"infinite number", {"--detail=1e999"}, "", 1, "Bad arg for --detail\n", ""},
        {"value missing", {"--lock-fps"}, "", 1, "Bad arg for --lock-fps\n", ""},
        {"two numbers of three", {"--chase-center", "1,2"}, "", 1, "Bad arg for --chase-center\n", ""},
    };
    for (const Failure& c : cases) {
        game_runs::GameRun run;
        run.folder = SCRATCH + "run/";
        std::vector<std::string> env = {"DISPLAY="};
        if (std::string(c.data) == "none") env.push_back("DV_HOME=" + empty);
        if (std::string(c.data) == "no tracks") env.push_back("DV_HOME=" + no_tracks);
        ASSERT_TRUE(run.start(DV_GAME_BINARY, c.args, env)) << c.what;
        ASSERT_TRUE(run.wait_end()) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.err(), c.stderr_text) << c.what;
        if (c.log_text[0]) {
            EXPECT_NE(run.log().find(c.log_text), std::string::npos) << c.what << "\n" << run.log();
        }
    }
}

TEST(ProgramStart, OpenHomeAloneOpensTheFolderAndLogsNothing) {
    // A fake xdg-open first in PATH notes each call and its argument.
    std::string bin = SCRATCH + "bin/";
    std::string calls = SCRATCH + "xdg-open-calls";
    remove(calls.c_str());
    ASSERT_TRUE(write_fixture_file(bin + "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + calls + "'\n"));
    ASSERT_EQ(chmod((bin + "xdg-open").c_str(), 0755), 0);
    game_runs::GameRun run;
    run.folder = SCRATCH + "open-home/";
    ASSERT_TRUE(run.start(DV_GAME_BINARY, {"--open-home"},
                          {"DISPLAY=", "PATH=" + bin + ":" + std::string(getenv("PATH") ? getenv("PATH") : "")}));
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(game_runs::read_file(calls), run.folder + "home/Dirtvale\n");
    EXPECT_FALSE(fixture_exists(run.home() + "lastlog.txt"));
    EXPECT_EQ(run.err(), "");
}

// The frames' reader takes exactly one newline after each header, whatever
// the first pixel bytes are: here every pixel byte reads as white space.
TEST(ProgramStart, RecordedFramesSplitWhereverThePixelsReadAsWhiteSpace) {
    std::string one = "P6\n2 1\n255\n";
    std::string stream = one + std::string("\n \t\r\n\x0b", 6) + one + std::string(6, ' ');
    std::vector<game_runs::PpmFrame> frames = game_runs::ppm_frames(stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pixels, one.size());
    EXPECT_EQ(frames[1].pixels, 2 * one.size() + 6);
    EXPECT_EQ(stream[frames[0].pixels], '\n');
}

}  // namespace
