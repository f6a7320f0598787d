// The three views of the race the main loop draws: first person from a
// rider, the chase camera behind the viewed bike, and the TV view from the
// trackside, keyframe and free cameras.
#pragma once

struct BikeInstance;

void render_rider_view(BikeInstance* rider);
void render_chase_view(int slot);
void render_tv_view();
