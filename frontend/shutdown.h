// The program's shutdown: everything start-up made, released in a fixed
// order, the configuration written, the log closed.
#pragma once

// Runs the shutdown sequence over what start-up made (startup_state) and
// returns the exit status.  Safe from any start-up step on.
int shut_down_game(int status);
