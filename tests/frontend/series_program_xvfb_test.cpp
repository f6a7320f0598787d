// The game binary from a fresh user folder on an X server of its own,
// driven by xdotool keys: Points Series, Sample Cup, Enter Next Event
// starts the event in place of the start-up race, and quitting during it scores the abandoned moto for
// the series' ten entrants in its standings file.  Each key waits for two
// new frames of the video stream, so no two keys share a frame however
// slow the machine.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_runs.h"

namespace {

using game_runs::GameRun;
using game_runs::OwnDisplay;

const long FRAME_BYTES = 1280 * 720 * 3 + 16;   // "P6\n1280 720\n255\n" and the pixels

struct SeriesProgram : ::testing::Test {
    std::unique_ptr<OwnDisplay> display;
    GameRun run;
    std::string window;
    void SetUp() override {
        display.reset(new OwnDisplay(1280, 720));
        if (display->name.empty()) GTEST_SKIP() << "Xvfb could not start";
        run.folder = DV_TEST_TMP_DIR + std::string("run/");
    }
    void TearDown() override { remove(run.out_path().c_str()); }
    long frames() const { return game_runs::file_size(run.out_path()) / FRAME_BYTES; }
    bool frames_after(long count) {
        return game_runs::wait_until([&] { return frames() >= count; });
    }
    std::string window_id() {
        std::string out;
        game_runs::wait_until([&] {
            if (FILE* p = popen(("DISPLAY=" + display->name + " xdotool search --name '^Dirtvale$' 2>/dev/null").c_str(), "r")) {
                char line[64];
                if (fgets(line, sizeof line, p)) out = line;
                pclose(p);
            }
            while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
            return !out.empty();
        });
        return out;
    }
    int send(const std::string& name) {
        return system(("DISPLAY=" + display->name + " xdotool key --window " + window + " " + name).c_str());
    }
    // One key, then two whole frames, so the key was drained in a frame of
    // its own before the next is sent.
    void key(const std::string& name) {
        long before = frames();
        ASSERT_EQ(send(name), 0);
        ASSERT_TRUE(frames_after(before + 2)) << name << "\n" << run.err();
    }
    void keys(std::initializer_list<const char*> names) {
        for (const char* n : names) key(n);
    }
};

TEST_F(SeriesProgram, EnterNextEventOfTheSampleCupRacesItsTenEntrants) {
    // The sample race stands still behind the start-up menu and streams
    // its frames (the title would stream none).
    ASSERT_TRUE(run.start(DV_GAME_BINARY, {"--track", "sample", "--lock-fps", "32", "--record-video", "--nosound"},
                          {"DISPLAY=" + display->name}));
    ASSERT_TRUE(frames_after(2)) << run.err();
    window = window_id();
    ASSERT_FALSE(window.empty());
    // Main menu row 2, Points Series; the list's first entry, Sample Cup;
    // the event screen's Enter Next Event.
    keys({"Down", "Down", "Return", "Down", "Return", "Down"});
    auto starts = [&] {
        std::string log = run.log();
        int n = 0;
        for (size_t at = log.find("Loading bikes..."); at != std::string::npos; at = log.find("Loading bikes...", at + 1)) n++;
        return n;
    };
    ASSERT_EQ(starts(), 1) << "the start-up race";
    long before = frames();
    key("Return");
    ASSERT_TRUE(game_runs::wait_until([&] { return starts() == 2; })) << run.log();
    ASSERT_TRUE(frames_after(before + 4));
    // Esc, Quit, any key: the game ends and scores the moto it abandons.
    keys({"Escape"});
    for (int i = 0; i < 8; i++) key("Down");
    key("Return");
    ASSERT_EQ(send("space"), 0);
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0) << run.err();
    std::string standings = game_runs::read_file(run.home() + "series/sample_cup.series_standings");
    std::istringstream line(standings);
    std::vector<int> places;
    for (int p; line >> p;) places.push_back(p);
    ASSERT_EQ(places.size(), 10u) << "one line of places, nine robots and the player: \"" << standings << "\"";
    for (int p : places) {
        EXPECT_GE(p, 1);
        EXPECT_LE(p, 10);
    }
}

}  // namespace
