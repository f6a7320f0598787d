#include "frontend/hud.h"

// Nothing is drawn yet; the loop calls here after the rider and chase views.
void draw_hud(int) {}
