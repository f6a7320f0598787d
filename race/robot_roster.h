// The robot riders a race draws from: 80 rows, numbers "20" to "99" in
// order, each with its personality and its bike and skins.  Bikes: 32 rows
// of 450/350 four-strokes, 24 of 250 four-strokes, 8 of 250 two-strokes, 16
// of 125s.  Skins are "@riders/rider_body-<colour>.png",
// "@riders/rider_head-<colour>.png", "@bikes/<bike prefix><colour>.png" and
// "@wheels/wheels-<finish>.png".
#pragma once

enum { ROBOT_ROSTER_ROWS = 80 };

struct RosterRow {
    const char* number;
    const char* personality;
    const char* bike;
    const char* body_skin;
    const char* head_skin;
    const char* bike_skin;
    const char* wheel_skin;
};

extern const RosterRow robot_roster[ROBOT_ROSTER_ROWS];
