// The screens not built yet: each draws nothing, ignores its keys and has
// no rows to hover.  A screen's block leaves this file when its own file
// defines it.
#include "frontend/menu_screens.h"

// ---- Multiplayer ----
void draw_multiplayer_menu() {}
void multiplayer_menu_key(int) {}
const WidgetRect* const multiplayer_hit_list[] = {nullptr};
