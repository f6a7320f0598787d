// Playback Race: the demos found at start-up, 20 to a page, each replayed
// alone ("Playback Only") or with the player racing against it ("Race
// Against").  Rows: 0 Back, 1 Playback Mode, 2 Prev Page, 3..22 the page's
// demos (an empty entry hidden), 23 Next Page.
#pragma once
#include "engine/widgets.h"
#include "frontend/menus.h"

enum {
    PLAYBACK_BACK_ROW = 0,
    PLAYBACK_MODE_ROW = 1,
    PLAYBACK_PREV_ROW = 2,
    PLAYBACK_FIRST_DEMO_ROW = 3,
    PLAYBACK_NEXT_ROW = 23,
    PLAYBACK_RACE_AGAINST = 1,      // the Playback Mode entry
    PLAYBACK_LAPS = 10,
};

// The page shown; it stays while the program runs.
extern int demo_page;
extern ButtonWidget demo_page_items[LIST_PAGE_ROWS];
// Fills the page's labels from the demo list (start-up's demo_base_names).
void fill_demo_page();
