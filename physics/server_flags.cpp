/*
 * Storage for the server's settings; the zeros leave the simulation unchanged.
 */
#include "physics/server_flags.h"

int knockout_ticks[16] = {0};
int no_arcade_forced = 0;
