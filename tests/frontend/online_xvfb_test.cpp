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

// The race server program on a free port with the script; its port.
struct ServerRun {
    GameRun run;
    std::string folder, result_file, port;
    bool start(const std::string& scratch, const std::string& script_text) {
        folder = scratch + "peer/";
        make_fixture_folders(folder + "xdg/");
        const std::string script = folder + "script", port_file = folder + "port";
        result_file = folder + "result";
        if (!write_fixture_file(script, script_text)) return false;
        run.folder = folder;
        if (!run.start(DV_RACE_SERVER, {script, port_file, result_file, DV_TEST_DATA_DIR, folder + "xdg"}, {}))
            return false;
        if (!game_runs::wait_until([&] { return game_runs::file_size(port_file) > 0; }, 60)) return false;
        port = std::to_string(atoi(game_runs::read_file(port_file).c_str()));
        return true;
    }
    int progress(const char* key) const { return result_number(game_runs::read_file(result_file + ".progress"), key); }
    int result(const char* key) const { return result_number(game_runs::read_file(result_file), key); }
};

// Keys typed into the game's window (the pointer parked in its corner, where
// no menu row lies, so that the keys go to it and hover selects nothing).
bool type_keys(const OwnDisplay& display, const std::string& keys) {
    std::string env = "DISPLAY=" + display.name + " ";
    return system((env + "xdotool mousemove 1275 715 >/dev/null 2>&1").c_str()) == 0 &&
           system((env + "xdotool key --delay 150 " + keys + " >/dev/null 2>&1").c_str()) == 0;
}

// A key that changes the screen makes the menus ignore the rest of its
// frame's keys, so the next keys wait until the game has drawn twice (the
// race runs behind the menu; a still screen waits 5 s at most).
bool type_keys_then_frames(const OwnDisplay& display, const std::string& screen, const std::string& keys) {
    bool typed = type_keys(display, keys);
    for (int f = 0; f < 2; f++) {
        const std::string before = game_runs::read_file(screen);
        game_runs::wait_until([&] { return game_runs::read_file(screen) != before; }, 5);
    }
    return typed;
}

// The xdotool key names of a text.
std::string key_names(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '.' ? " period" : c == ':' ? " colon" : c == ' ' ? " space" : c == '/' ? " slash" : std::string(" ") + c;
    }
    return out;
}

// A case's scratch folder emptied, with the game's own screen kept in it
// and room for the race server program and the game.
std::string emptied_folder(const std::string& folder) {
    remove_fixture_tree(folder);
    make_fixture_folders(folder + "screen/");
    return folder;
}
struct OnlineScene {
    std::string folder;
    OwnDisplay display;
    std::string screen;
    ServerRun server;
    GameRun game;
    explicit OnlineScene(const std::string& name)
        : folder(emptied_folder(SCRATCH + name)), display(1280, 720, folder + "screen/"),
          screen(folder + "screen/Xvfb_screen0") {
        game.folder = folder + "game/";
    }
};

}  // namespace

TEST(OnlineGame, JoinsRacesWithTheServersRidersAndLeavesOnAClose) {
    OnlineScene scene("online/");
    if (scene.display.name.empty()) GTEST_SKIP() << "Xvfb could not start";
    ServerRun& server = scene.server;
    GameRun& game = scene.game;
    ASSERT_TRUE(server.start(scene.folder, "track sample\nriders 7\nentry 3\ntext 128 Welcome to the server\n"
                                     "command 200 knockout 600 300\ncommand 300 no_arcade\nstop 7680\n"))
        << server.run.err();

    ASSERT_TRUE(game.start(DV_GAME_BINARY, {"--connect", "127.0.0.1:" + server.port, "--nosound"},
                           {"DISPLAY=" + scene.display.name}));
    // Racing until the server has had 640 rider states (20 s) and its
    // chat and commands have all been taken.
    ASSERT_TRUE(game_runs::wait_until(
        [&] { return server.progress("states") >= 640 && server.progress("queued") == 0; },
        100));
    // A chat line and a file sent from the console.
    make_fixture_folders(game.home() + "outgoing/");
    ASSERT_TRUE(write_fixture_file(game.home() + "outgoing/lap.txt", std::string(600, 'x')));
    ASSERT_TRUE(type_keys_then_frames(scene.display, scene.screen, "t"));
    ASSERT_TRUE(type_keys_then_frames(scene.display, scene.screen, key_names("hello everyone") + " Return" +
                                                           key_names("/sendfile lap.txt") + " Return"));
    ASSERT_TRUE(game_runs::wait_until([&] { return server.progress("chats") >= 1 && server.progress("files") >= 1; }, 60))
        << game_runs::read_file(server.result_file + ".progress");
    game.signal(SIGINT);
    ASSERT_TRUE(game.wait_end());
    EXPECT_EQ(game.status, 0);
    ASSERT_TRUE(server.run.wait_end(30));
    EXPECT_EQ(server.run.status, 0);

    const std::string log = game.log();
    EXPECT_TRUE(in_order(log, {"Sending client info", "Sending track acknowledgment", "Sending bike acknowledgment 0",
                               "Sending bike acknowledgment 7", "3 laps", "Welcome to the server",
                               "Arcade physics disabled", "Disconnecting"}))
        << log;
    EXPECT_EQ(log.find("Contacting server"), std::string::npos);
    EXPECT_GE(server.result("states"), 600);
    EXPECT_EQ(server.result("rising"), 1);
    EXPECT_GE(server.result("disconnects"), 1);
    const std::string result = game_runs::read_file(server.result_file);
    EXPECT_NE(result.find("chat hello everyone\n"), std::string::npos) << result;
    EXPECT_NE(result.find("file lap.txt 600\n"), std::string::npos) << result;
}

TEST(OnlineGame, ANewPlayerJoinsFromTheMenuRestartsAndLeaves) {
    OnlineScene scene("menu/");
    if (scene.display.name.empty()) GTEST_SKIP() << "Xvfb could not start";
    ServerRun& server = scene.server;
    GameRun& game = scene.game;
    ASSERT_TRUE(server.start(scene.folder, "track sample\nriders 3\nentry 3\nstop 7680\n")) << server.run.err();
    ASSERT_TRUE(game.start(DV_GAME_BINARY, {"--nosound"}, {"DISPLAY=" + scene.display.name}));
    ASSERT_TRUE(game_runs::wait_until([&] { return game_runs::picture_on_screen(scene.screen, 1280, 720); }));
    auto then_frames = [&](const std::string& keys) { return type_keys_then_frames(scene.display, scene.screen, keys); };
    // Main menu, Multiplayer, the Server field emptied and typed, Connect.
    const std::string server_text = key_names("127.0.0.1:" + server.port);
    ASSERT_TRUE(then_frames("Down Down Down Down Return"));
    std::string field_keys = "Down Down Down";
    for (int i = 0; i < 12; i++) field_keys += " Delete";
    ASSERT_TRUE(then_frames(field_keys + server_text + " Up Up Return"));
    ASSERT_TRUE(game_runs::wait_until([&] { return server.progress("states") >= 64; }, 60));
    // Back to the screen: Request Restart.
    ASSERT_TRUE(then_frames("Escape"));
    ASSERT_TRUE(then_frames("Down Down Down Down Return"));
    ASSERT_TRUE(then_frames("Down Down Return"));
    ASSERT_TRUE(game_runs::wait_until([&] { return server.progress("restarts") >= 1 && server.progress("racing") == 1; }, 60));
    // And Disconnect.
    ASSERT_TRUE(then_frames("Escape"));
    ASSERT_TRUE(then_frames("Down Down Down Down Return"));
    ASSERT_TRUE(then_frames("Down Return"));
    ASSERT_TRUE(server.run.wait_end(30));
    game.signal(SIGINT);
    ASSERT_TRUE(game.wait_end());
    EXPECT_EQ(game.status, 0);
    const std::string log = game.log();
    EXPECT_TRUE(in_order(log, {"Sending client info", "Requesting restart", "Sending restart", "Disconnecting",
                               "Disconnected"}))
        << log;
    const std::string config = game_runs::read_file(game.home() + "config");
    EXPECT_NE(config.find("server_name_hist00=127.0.0.1:" + server.port + "\n"), std::string::npos) << config;
}
