// The Multiplayer screen by its keys: Connect and the server history,
// Page Up and Page Down through it, Disconnect before and after the
// server answered, and the restart request.
#include <gtest/gtest.h>
#include <string.h>

#include "frontend/multiplayer_menu.h"
#include "frontend/option_records.h"
#include "net/reliable.h"
#include "physics/collision_shapes.h"
#include "race/online_state.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/race_server_peer.h"

using namespace menu_test;

namespace {

// Each case sets the menu's global state by hand, feeds keys through the fixture's press, and then
// reads the same globals back: screen, row, server field, history, host and network state. The
// constructor starts every case offline with an empty history, position -1 and "localhost" in the
// field. Cases that need a connection call go_online, which opens the loopback peer once and
// drives the client until its socket exists. The peer sends no answer, so later network states are
// written straight into net_state.
struct Multiplayer : MenuFixture, ::testing::Test {
    Multiplayer() {
        reset_network_client();
        memset(server_name_history, 0, sizeof server_name_history);
        server_history_pos = -1;
        set_text_field(&server_name_option, "localhost");
        menu_screen = MENU_MULTIPLAYER;
        menu_row = 0;
    }
    // The client's state is global and outlives the fixture, so it is reset again here. The body
    // runs before the members are destroyed, while host and peer still exist.
    ~Multiplayer() override { reset_network_client(); }
    static void history(std::initializer_list<const char*> entries) {
        int i = 0;
        for (const char* e : entries) snprintf(server_name_history[i++], sizeof server_name_history[0], "%s", e);
    }
    static void at_row(int row) {
        menu_screen = MENU_MULTIPLAYER;
        menu_row = row;
    }
    // Returning a std::string makes EXPECT_EQ compare characters, not addresses.
    static std::string field() { return server_name_text; }
    // Online towards a quiet loopback server: the socket opened, the hello sent.
    RaceServerPeer peer;
    std::string host;
    void go_online() {
        // Only the first call in a case opens the peer; a second call after a disconnect
        // reconnects to the same port and leaves host untouched.
        if (peer.socket < 0) {
            uint8_t digest[20] = {};
            peer.open(digest);
            host = "127.0.0.1:" + std::to_string(peer.port);
        }
        // This is a bare pointer into host, so host must neither change nor go away while the
        // client may read it.
        connect_host = host.c_str();
        fixed_files_ok = 1;
        // A single update has to open the socket, since it is checked right after.
        update_network_client();
        ASSERT_NE(net_socket, -1);
    }
};

}  // namespace

TEST_F(Multiplayer, ConnectPushesANewServerAndClosesTheMenu) {
    // With "new" typed over a full history "0" to "15", each entry moves down one: "new" is entry
    // 0, "0" entry 1, "14" entry 15, and "15" drops out. Typing "a" when entry 0 is already "a",
    // or typing nothing, leaves the history as it was.
    struct Case {
        const char* typed;
        std::vector<const char*> before;
        std::vector<std::string> after;     // entries 0, 1 and 15
    } cases[] = {
        {"a", {"a", "b"}, {"a", "b", ""}},
        {"c", {"a", "b"}, {"c", "a", ""}},
        {"", {"a"}, {"a", "", ""}},
        {"new", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"},
         {"new", "0", "14"}},
    };
    for (const Case& c : cases) {
        // Entries left over from the previous case would show up in the checks of entries 1 and
        // 15.
        memset(server_name_history, 0, sizeof server_name_history);
        for (size_t i = 0; i < c.before.size(); i++) strcpy(server_name_history[i], c.before[i]);
        set_text_field(&server_name_option, c.typed);
        at_row(MULTIPLAYER_CONNECT_ROW);
        press({ENTER});
        EXPECT_EQ(menu_screen, MENU_CLOSED) << c.typed;
        EXPECT_EQ(menu_row, 0);
        ASSERT_NE(connect_host, nullptr);
        // An empty field still connects: the host is then an empty string, not null.
        EXPECT_STREQ(connect_host, c.typed);
        EXPECT_EQ(std::string(server_name_history[0]), c.after[0]) << c.typed;
        EXPECT_EQ(std::string(server_name_history[1]), c.after[1]) << c.typed;
        EXPECT_EQ(std::string(server_name_history[15]), c.after[2]) << c.typed;
        // Without this the null check in the next case could pass on a host left by this one.
        connect_host = nullptr;
    }
}

TEST_F(Multiplayer, PageUpAndPageDownWalkTheHistory) {
    // Position -1 means that no history entry is shown. Page Down from entry 0 returns to -1 but
    // leaves the text alone, and from -1 it does nothing. Page Up stays put at entry 15, the last.
    struct Case {
        std::vector<const char*> entries;
        const char* field_before;
        int pos_before;
        int key;
        const char* field_after;
        int pos_after;
    } cases[] = {
        {{"a", "b"}, "a", -1, PAGE_UP, "b", 1},         // the entry shown is skipped
        {{"a"}, "a", -1, PAGE_UP, "a", 0},              // entry 1 empty: the text stays
        {{"a", "b"}, "typed", -1, PAGE_UP, "a", 0},
        {{"a", "b"}, "b", 1, PAGE_UP, "b", 1},          // onto an empty entry
        {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}, "15", 15, PAGE_UP,
         "15", 15},
        {{"a", "b"}, "a", 0, PAGE_DOWN, "a", -1},
        {{"a", "b"}, "b", 1, PAGE_DOWN, "a", 0},
        {{"a", "b"}, "typed", -1, PAGE_DOWN, "typed", -1},
    };
    for (const Case& c : cases) {
        memset(server_name_history, 0, sizeof server_name_history);
        for (size_t i = 0; i < c.entries.size(); i++) strcpy(server_name_history[i], c.entries[i]);
        set_text_field(&server_name_option, c.field_before);
        // The caret starts at the end of the old text. When "typed" is replaced by "a", a caret
        // left at 5 would lie past the new length of 1, which the last check of the loop catches.
        server_name_option.caret = (int)strlen(c.field_before);
        server_history_pos = c.pos_before;
        at_row(MULTIPLAYER_SERVER_ROW);
        press({c.key});
        EXPECT_EQ(field(), c.field_after) << c.field_before << " " << c.pos_before << " " << c.key;
        EXPECT_EQ(server_history_pos, c.pos_after) << c.field_before << " " << c.pos_before << " " << c.key;
        EXPECT_LE(server_name_option.caret, (int)strlen(server_name_text));
    }
}

TEST_F(Multiplayer, TypingEditsTheFieldAndKeepsThePosition) {
    set_text_field(&server_name_option, "");
    server_name_option.caret = 0;
    // Entry 3 is empty here, so the typed text can't have come from the history.
    server_history_pos = 3;
    at_row(MULTIPLAYER_SERVER_ROW);
    press({'h', 'o'});
    EXPECT_EQ(field(), "ho");
    EXPECT_EQ(server_history_pos, 3);
}

TEST_F(Multiplayer, DisconnectBeforeTheWelcomeDropsAtOnceAfterItLeaves) {
    // Before any answer: reset at once, nothing sent.
    go_online();
    at_row(MULTIPLAYER_CONNECT_ROW);
    // The index is taken before the key press because the next message goes into this slot.
    const int head = message_head;
    press({ENTER});
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(connect_host, nullptr);
    EXPECT_STREQ(message_ring[head], "Disconnected\n");
    // The same row closes the menu when it connects, but leaves it open when it disconnects.
    EXPECT_EQ(menu_screen, MENU_MULTIPLAYER);
    // Welcomed: the client leaves through state 15.
    go_online();
    // Written by hand in place of a server's welcome. The row needs no setting again, since the
    // first press left the menu where it was.
    net_state = NET_CLIENT_INFO;
    press({ENTER});
    EXPECT_EQ(net_state, NET_LEAVING);
    // The socket stays open while leaving, unlike the immediate drop above.
    EXPECT_NE(net_socket, -1);
    EXPECT_EQ(menu_screen, MENU_MULTIPLAYER);
}

TEST_F(Multiplayer, RestartIsRequestedOnlyWhileRacing) {
    go_online();
    client_slot = 3;
    session_id = 0x12345678;
    for (int state : {NET_READY, NET_RACING}) {
        // Datagrams gathered in the previous round must not count towards this one.
        peer.transcript.clear();
        net_state = state;
        at_row(MULTIPLAYER_RESTART_ROW);
        press({ENTER});
        EXPECT_EQ(menu_screen, MENU_CLOSED);
        peer.pump(net_socket);
        // Only datagrams of 13 bytes with 13 in byte 0 and 1 in byte 9 are counted, so other
        // traffic on the socket doesn't disturb the result.
        size_t requests = 0;
        for (const PeerDatagram& d : peer.transcript)
            if (d.bytes.size() == 13 && d.bytes[0] == 13 && d.bytes[9] == 1) requests++;
        // Exactly one request goes out when racing and none when merely ready, though the menu
        // closes in both states.
        EXPECT_EQ(requests, state == NET_RACING ? 1u : 0u) << state;
    }
    // Offline: nothing, and the menu still closes.
    reset_network_client();
    at_row(MULTIPLAYER_RESTART_ROW);
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_CLOSED);
}
