#include "frontend/views.h"

// The world is not drawn yet: the frame stays as cleared.
void render_rider_view(BikeInstance*) {}
void render_chase_view(int) {}
void render_tv_view() {}
