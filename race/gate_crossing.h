// Gate crossing and racing-line recording, once per rider per tick right
// after the rider's physics step is prepared: a line point every 32 ticks
// for a rider who is not a robot, the gates around the rider's next gate
// position (at most one crossing a tick), laps and the finish, learning a
// new racing line from a human's recording at counted gates, and crediting
// or charging the line a robot has just driven.
#pragma once

struct BikeInstance;

enum {
    LINE_RECORD_TICKS = 32,     // a line point every 0.25 s
};

void update_gates_and_lines(BikeInstance* bike);
