// TEMPORARY: stand-ins until the loading screen lands.
#include "frontend/loading_screen.h"

const char* build_label = "";
void draw_loading_screen(const char*) {}
