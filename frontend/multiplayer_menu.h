// The front end's side of the multiplayer client: what the client asks of
// the front end (the game's table of its seams), and the Multiplayer
// screen, where the player joins or leaves a server, asks it to restart the
// race and sees who is on it (the screen's drawer and key handler are
// named in frontend/menu_screens.h).
#pragma once
#include "net/client.h"

// The game's seams of the client: the list chooser and Bike Setup hold a
// changed description back, Record Demo records online races too.
extern const NetSeams game_net_seams;

// The Multiplayer screen's rows.
enum {
    MULTIPLAYER_BACK_ROW = 0,
    MULTIPLAYER_CONNECT_ROW = 1,
    MULTIPLAYER_RESTART_ROW = 2,
    MULTIPLAYER_SERVER_ROW = 3,
};

// The history entry last copied into the Server field (-1: the text as
// typed); it survives while the program runs.
extern int server_history_pos;
// The copy of the field's text that connect_host points at after Connect.
extern char connect_host_buffer[128];
