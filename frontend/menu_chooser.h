// The list chooser: a long choice (tracks, bikes, skins) picked from pages
// of 20 entries.  Rows: 0 "Cancel", 1 "Prev Page", 2..21 the page's entries
// (an empty one hidden), 22 "Next Page".  Cancel and a pick go back to the
// screen that opened it; a pick then calls the opener's callback with the
// entry's index in the choice.
#pragma once
#include "engine/widgets.h"
#include "frontend/menus.h"

enum {
    CHOOSER_CANCEL_ROW = 0,
    CHOOSER_PREV_ROW = 1,
    CHOOSER_FIRST_ENTRY_ROW = 2,
    CHOOSER_NEXT_ROW = 22,
};

extern int chooser_return_screen;       // the opener; -1 before the first open
extern const char* chooser_title;       // "Choose Track", ...
extern ButtonWidget picker_items[LIST_PAGE_ROWS];

// Opens the chooser on page 0 for the choice; `pick` gets the index picked.
void open_chooser(ChoiceWidget* choice, const char* title, void (*pick)(int index));
