// The front end's side of the multiplayer client: what the client asks of
// the front end (the game's table of its seams), and the Multiplayer
// screen, where the player joins or leaves a server, asks it to restart the
// race and sees who is on it.
#pragma once
#include "net/client.h"

// The game's seams of the client: the list chooser and Bike Setup hold a
// changed description back, Record Demo records online races too.
extern const NetSeams game_net_seams;
