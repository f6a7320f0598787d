#include "frontend/overlay.h"

// Nothing is drawn yet; the loop calls here after every view.
void draw_overlay() {}
