/*
 * Runs the Multiplayer screen: it edits the server name, starts or ends a connection, asks for a
 * restart and lists the riders while racing. It steers the network client through shared state,
 * setting connect_host to join and net_state to leave. In the other direction, game_net_seams
 * holds the functions through which menu state is read and an online race is started. Names used
 * to connect go into server_name_history, newest first, and the page keys on the Server row walk
 * through them.
 */
#include "frontend/multiplayer_menu.h"

#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "frontend/menu_rows.h"
#include "frontend/menu_screens.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "race/online_state.h"
#include "race/race_start.h"

// The history line last recalled, 0 being the newest; -1 means none.
int server_history_pos = -1;
// connect_host points here after a connect, so the buffer has to be static.
char connect_host_buffer[128];

namespace {

int description_being_edited() { return menu_screen == MENU_CHOOSER || menu_screen == MENU_BIKE_SETUP; }
int record_demo_wanted() { return record_option.selected == 1; }
// An online race is started with use_demo and skill fixed at 0.
void start_online_race(const int* lineup, int record, int limit, int laps) {
    start_race(lineup, 0, record, limit, laps, 0);
}

ButtonWidget back_button = {"Back to Main Menu", {}};
ButtonWidget connect_button = {"Connect", {}};
ButtonWidget restart_button = {"Request Restart", {}};
// Covers rows 0..2 only. The Server row is handled apart because it adds the history keys to its
// text field.
const MenuRow multiplayer_buttons[MULTIPLAYER_SERVER_ROW] = {
    button_row(&back_button), button_row(&connect_button), button_row(&restart_button),
};

const float SERVER_X = 5.33f;           // the Server field, right of the buttons' column
const float SERVER_DROP = 1.5f;
const float SERVER_WIDTH = 32;
const float SERVER_SPLIT = 0.1875f;
const float TABLE_X = 16, TABLE_BACK = 20, TABLE_DROP = 0.5f;
const float TABLE_WIDTH = 39.5f;
const float BAND_ALPHA = 0.25f;
// The players table's columns: slot, ping, number and bike centred, the
// name from its left edge.
const float COLUMN_EDGES[] = {0.5f, 4, 8, 12, 20, 39.5f};
const char* const COLUMN_TITLES[] = {"Slot", "Ping", "No.", "Bike", "Name"};

void close_menu() {
    menu_row = 0;
    menu_screen = MENU_CLOSED;
}

// A recalled name may be shorter than the old one: a caret at 12 is pulled back to 5 for a
// five-letter name, so it never stands past the end.
void copy_field(const char* text) {
    set_text_field(&server_name_option, text);
    int n = (int)strlen(server_name_text);
    if (server_name_option.caret > n) server_name_option.caret = n;
}

// Both ways of disconnecting leave the menu open, while connecting closes it.
void connect_or_disconnect() {
    if (race_online()) {
        if (net_state != NET_HELLO) {
            net_state = NET_LEAVING;    // the client says goodbye and closes
        } else {
            // The server never answered: nothing to say goodbye to.
            show_message("Disconnected\n");
            reset_network_client();
        }
        return;
    }
    const char* t = server_name_text;
    // An empty name, or one equal to the newest line, is not stored. Only the newest is compared,
    // so an older name used again appears twice.
    if (t[0] && strcmp(t, server_name_history[0]) != 0) {
        // The lines shift down by one and the oldest drops out. Source and destination overlap,
        // which memmove allows and memcpy does not.
        memmove(server_name_history[1], server_name_history[0],
                sizeof server_name_history[0] * (SERVER_HISTORY_LINES - 1));
        snprintf(server_name_history[0], sizeof server_name_history[0], "%s", t);
        server_history_pos = -1;
    }
    // A copy is taken so that later typing in the field doesn't alter the host in use. Names over
    // 127 characters are cut.
    snprintf(connect_host_buffer, sizeof connect_host_buffer, "%s", t);
    connect_host = connect_host_buffer;
    close_menu();
}

// Sends only while racing and reports only if the send did not fail, but closes the menu in every
// case.
void request_restart() {
    if (race_online() && net_state == NET_RACING) {
        uint8_t out[SHORT_MESSAGE_BYTES];
        build_short_message(out, MSG_RESTART_REQUEST, uint32_t(client_slot), session_id, 1);
        if (send_to_server(out, SHORT_MESSAGE_BYTES) >= 0) show_message("Requesting restart\n");
    }
    close_menu();
}

void server_row_key(int code) {
    if (is_menu_key(code, MENU_KEY_PAGE_UP)) {
        // Goes one line older and stops at the oldest.
        server_history_pos = server_history_pos + 1 > SERVER_HISTORY_LINES - 1 ? SERVER_HISTORY_LINES - 1
                                                                             : server_history_pos + 1;
        if (server_history_pos == 0 && server_name_history[0][0] &&
            strcmp(server_name_history[0], server_name_text) == 0)
            server_history_pos = 1;
        // An unused line ends the history, so the position steps back and the text stays. With no
        // history at all it goes from -1 to 0 and back to -1.
        if (!server_name_history[server_history_pos][0])
            server_history_pos--;
        else
            copy_field(server_name_history[server_history_pos]);
    } else if (is_menu_key(code, MENU_KEY_PAGE_DOWN)) {
        // Below the newest line there is nothing to recall: the position is reset and the field
        // keeps its text.
        if (server_history_pos == 0) {
            server_history_pos = -1;
        } else if (server_history_pos > 0) {
            server_history_pos--;
            copy_field(server_name_history[server_history_pos]);
        }
        int n = (int)strlen(server_name_text);
        if (server_name_option.caret > n) server_name_option.caret = n;
    }
    // Every code goes on to the field, page keys included, so it edits the text as just recalled.
    text_field_key(&server_name_option, code);
}

// Starts from the Server field's cursor. The two moves add up to 4 units left, which puts the
// table 1.33 units from the frame's left edge.
void draw_players_table(float pos[2], const float scale[2]) {
    move_cursor(pos, scale, TABLE_X, -(TABLE_DROP + MENU_ROW_PITCH));
    move_cursor(pos, scale, -TABLE_BACK, 0);
    fill_quad(0, 0, 0, BAND_ALPHA, 0, 1, TABLE_WIDTH, 0);   // top first: faces the camera
    for (int c = 0; c < 5; c++)
        draw_text_centred_shadowed(1, 1, 1, 1, COLUMN_EDGES[c], COLUMN_EDGES[c + 1], COLUMN_TITLES[c]);
    int line = 0;
    for (int s = 0; s < MAX_RIDERS; s++) {
        if (remote_kinds[s] != LINEUP_HUMAN && remote_kinds[s] != LINEUP_REMOTE) continue;
        move_cursor(pos, scale, 0, -1);
        // The bands count the lines drawn, not the slots, so they alternate evenly across unused
        // slots.
        if (line % 2) fill_quad(1, 1, 1, BAND_ALPHA, 0, 1, TABLE_WIDTH, 0);
        line++;
        const RemoteRider& r = remote_riders[s];
        char slot[16], ping[16];
        snprintf(slot, sizeof slot, "%d", s);
        // Turns ticks into whole milliseconds, cutting the fraction: 5 ticks with a tick_dt of
        // 0.01 s show as 50.
        snprintf(ping, sizeof ping, "%d", (int)(slot_ping[s] * tick_dt * 1000));
        const char* cells[] = {slot, ping, r.number, r.bike ? r.bike : ""};
        for (int c = 0; c < 4; c++) draw_text_centred_shadowed(1, 1, 1, 1, COLUMN_EDGES[c], COLUMN_EDGES[c + 1], cells[c]);
        // The name is drawn at the cursor, unlike the centred cells. The move back afterwards
        // keeps the next line from starting 20 units further right.
        move_cursor(pos, scale, COLUMN_EDGES[4], 0);
        draw_text_shadowed(1, 1, 1, 1, r.name ? r.name : "");
        move_cursor(pos, scale, -COLUMN_EDGES[4], 0);
    }
}

}  // namespace

const NetSeams game_net_seams = {description_being_edited, record_demo_wanted, start_online_race};

// In row order, with the Server field last as row 3, matching the rows that multiplayer_menu_key
// tests.
const WidgetRect* const multiplayer_hit_list[] = {
    &back_button.rect, &connect_button.rect, &restart_button.rect, &server_name_option.rect, nullptr,
};

void multiplayer_menu_key(int code) {
    // The step is taken first, so the row just selected receives this same code.
    move_menu_row(code, MULTIPLAYER_SERVER_ROW);
    if (menu_row == MULTIPLAYER_SERVER_ROW)
        server_row_key(code);
    else if (menu_row_key(multiplayer_buttons[menu_row], code)) {
        if (menu_row == MULTIPLAYER_BACK_ROW)
            go_to_screen(MENU_MAIN);
        else if (menu_row == MULTIPLAYER_CONNECT_ROW)
            connect_or_disconnect();
        else
            request_restart();
    }
}

void draw_multiplayer_menu() {
    // Set at each drawing because the connection can change while the screen is open. The key
    // handler asks race_online itself and doesn't rely on the label.
    connect_button.label = race_online() ? "Disconnect" : "Connect";
    float pos[2], scale[2];
    begin_option_screen("Multiplayer", &back_button, pos, scale);
    // Starts at Connect, since begin_option_screen has already drawn row 0.
    draw_menu_rows(multiplayer_buttons, MULTIPLAYER_CONNECT_ROW, MULTIPLAYER_RESTART_ROW, pos, scale,
                   widget_style.label_width, 0);
    move_cursor(pos, scale, SERVER_X, -(SERVER_DROP + MENU_ROW_PITCH));
    draw_text_field(&server_name_option, menu_row == MULTIPLAYER_SERVER_ROW, pos, scale, SERVER_WIDTH, 0,
                    SERVER_SPLIT);
    if (race_online() && net_state == NET_RACING) draw_players_table(pos, scale);
    end_frame();
}
