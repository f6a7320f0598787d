// What the race server's commands set for the simulation.
#pragma once

extern int knockout_ticks[16];   // extra knock-out ticks by crash number
extern int no_arcade_forced;   // set by the server's no_arcade command
