// The game binary online, under its own Xvfb, against the loopback race
// server program: it joins, races with the server's robots, shows the
// server's chat, takes its commands, and on a close request says goodbye
// and exits 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/file_fixtures.h"
#include "tests/support/game_runs.h"

namespace {

using game_runs::GameRun;
using game_runs::OwnDisplay;

const std::string SCRATCH = DV_TEST_TMP_DIR;

// The lines appear in this order in the text.
bool in_order(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        at = text.find(l, at);
        if (at == std::string::npos) return false;
        at += l.size();
    }
    return true;
}

int result_number(const std::string& result, const std::string& key) {
    size_t at = result.find(key + " ");
    return at == std::string::npos ? -1 : atoi(result.c_str() + at + key.size() + 1);
}

}  // namespace

TEST(OnlineGame, JoinsRacesWithTheServersRidersAndLeavesOnAClose) {
    const std::string folder = SCRATCH + "online/";
    remove_fixture_tree(folder);
    make_fixture_folders(folder + "screen/");
    make_fixture_folders(folder + "peer/xdg/");
    OwnDisplay display(1280, 720, folder + "screen/");
    if (display.name.empty()) GTEST_SKIP() << "Xvfb could not start";
    const std::string script = folder + "script", port_file = folder + "port", result_file = folder + "result";
    ASSERT_TRUE(write_fixture_file(script,
                                   "track sample\nriders 7\nentry 3\ntext 1280 Welcome to the server\n"
                                   "command 1400 knockout 600 300\ncommand 1500 no_arcade\nstop 7680\n"));
    GameRun server;
    server.folder = folder + "peer/";
    ASSERT_TRUE(server.start(DV_RACE_SERVER, {script, port_file, result_file, DV_TEST_DATA_DIR, folder + "peer/xdg"}, {}));
    ASSERT_TRUE(game_runs::wait_until([&] { return game_runs::file_size(port_file) > 0; }, 60)) << server.err();
    const std::string port = std::to_string(atoi(game_runs::read_file(port_file).c_str()));

    GameRun game;
    game.folder = folder + "game/";
    ASSERT_TRUE(game.start(DV_GAME_BINARY, {"--connect", "127.0.0.1:" + port, "--nosound"}, {"DISPLAY=" + display.name}));
    // Racing until the server has had 640 rider states (20 s) and its
    // chat and commands have all been taken.
    auto progress = [&](const char* key) { return result_number(game_runs::read_file(result_file + ".progress"), key); };
    ASSERT_TRUE(game_runs::wait_until(
        [&] { return progress("states") >= 640 && progress("ticks") > 1500 && progress("queued") == 0; }, 100))
        << game_runs::read_file(result_file + ".progress");
    game.signal(SIGINT);
    ASSERT_TRUE(game.wait_end());
    EXPECT_EQ(game.status, 0);
    ASSERT_TRUE(server.wait_end(30));
    EXPECT_EQ(server.status, 0);

    const std::string log = game.log();
    EXPECT_TRUE(in_order(log, {"Sending client info", "Sending track acknowledgment", "Sending bike acknowledgment 0",
                               "Sending bike acknowledgment 7", "3 laps", "Welcome to the server",
                               "Arcade physics disabled", "Disconnecting"}))
        << log;
    EXPECT_EQ(log.find("Contacting server"), std::string::npos);
    const std::string result = game_runs::read_file(result_file);
    EXPECT_GE(result_number(result, "states"), 600) << result;
    EXPECT_EQ(result_number(result, "rising"), 1) << result;
    EXPECT_GE(result_number(result, "disconnects"), 1) << result;
}
