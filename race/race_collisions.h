// The race's side of collisions: the faster-first order of the
// rider-against-rider pass, and whether a rider is only a ghost to the local player (not solid, drawn
// faded, silent).
#pragma once

struct BikeInstance;

// heap_sort comparator over BikeInstance pointers: the faster frame body first.
int compare_rider_speed(const void* a, const void* b);
// Out of the race as far as ghosts go: finished, no gate passed yet, or off
// course at one of the last four positions.
int rider_out_of_race(BikeInstance* rider);
// 1 when the slot's rider is only a ghost to the local player.
int is_ghost_rider(int slot);
