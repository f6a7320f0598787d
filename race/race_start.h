// Starting a race from a line-up, ending the session, and storing a network
// rider's description for the next online start.
#pragma once
#include "physics/rider_slots.h"

// One per slot (the slot is the gate position offline).
enum LineupKind {
    LINEUP_EMPTY = 0,               // demo playback: the next demo rider
    LINEUP_HUMAN = 1,               // the local player; only the first counts
    LINEUP_ROBOT = 2,               // the next robot of the shuffled roster
    LINEUP_ROBOT_TWO_STROKE = 3,    // the next whose bike name holds "125"
    LINEUP_ROBOT_FOUR_STROKE = 4,   // the next whose bike name holds "250"
    LINEUP_REMOTE = 5,              // a network rider the server described
    LINEUP_ROSTER_NUMBER = 1000,    // + n: the roster robot with number n
};

enum {
    ROBOT_LIMIT = 80,               // robots one line-up can hold
    DROP_TEST_STEPS = 400,          // 100 ft of quarter-foot steps
};

// Tears the previous race down and starts a new one.  lineup: NULL for a
// time trial, remote_kinds for an online race, else 160 LineupKinds.
// use_demo: race the demo's track with its riders; record: record a demo;
// limit: race time in ticks (0 = a lap race); laps: race_extra_laps;
// skill: robot skill 0..2, which lines file the robots ride.  When the
// track can't be loaded it returns with no riders.
void start_race(const int* lineup, int use_demo, int record, int limit, int laps, int skill);
// At program exit: the lines saved, every rider, the track, the contact
// group and the world released (whatever of them exists; twice is harmless).
void end_session();
// "bike|body|bike skin|wheel skin|head\nnumber\nname" from the server, into
// remote_riders[slot] (the text is cut up in place).  Skins that are not
// safe data names are stored as none, with a warning.
void parse_rider_description(int slot, char* text);

// The ground sample under (x, z) and the lowest quarter-foot step above it
// at which the bike, turned to heading, touches nothing (at most 100 ft).
// The test contacts stay in the contact group for the caller to empty.
void place_bike_at(BikeInstance* bike, float x, float z, float heading);
