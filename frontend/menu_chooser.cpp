/*
 * Lets the player pick one entry of a long choice from pages of buttons. open_chooser stores the
 * choice, the callback and the opener's screen, then fills picker_items with page 0. After that
 * chooser_menu_key moves menu_row, turns pages or hands back the picked index, and
 * draw_chooser_menu draws the same widgets, whose rectangles serve the hover. The page in
 * chooser_state and the labels in picker_items must change together, so fill_page follows each
 * page change.
 */
#include "frontend/menu_chooser.h"

#include "frontend/choice_lists.h"
#include "frontend/menu_screens.h"

int chooser_return_screen = -1;
const char* chooser_title = "";
ButtonWidget picker_items[LIST_PAGE_ROWS];

namespace {

StaticLabel title_label;
ButtonWidget cancel_button = {"Cancel", {}};
ButtonWidget prev_button = {"Prev Page", {}};
ButtonWidget next_button = {"Next Page", {}};

// Offsets of the chooser's layout, in units of its frame.
const float PAGE_BUTTONS_INDENT = 0.33f;

// With no choice set the list counts as empty, so every entry is hidden and neither helper reads
// through a null pointer.
int entry_count() { return chooser_state.choice ? chooser_state.choice->count : 0; }
const char* const* entry_names() { return chooser_state.choice ? chooser_state.choice->names : nullptr; }

void fill_page() { fill_list_page(picker_items, entry_names(), entry_count(), chooser_state.page); }

}  // namespace

// The position in this list is the row number: Cancel is 0, Prev Page 1, the entries 2..21 and
// Next Page 22. A new row must go in at the same place here and in the row constants.
const WidgetRect* const chooser_hit_list[] = {
    &cancel_button.rect,    &prev_button.rect,      &picker_items[0].rect,  &picker_items[1].rect,
    &picker_items[2].rect,  &picker_items[3].rect,  &picker_items[4].rect,  &picker_items[5].rect,
    &picker_items[6].rect,  &picker_items[7].rect,  &picker_items[8].rect,  &picker_items[9].rect,
    &picker_items[10].rect, &picker_items[11].rect, &picker_items[12].rect, &picker_items[13].rect,
    &picker_items[14].rect, &picker_items[15].rect, &picker_items[16].rect, &picker_items[17].rect,
    &picker_items[18].rect, &picker_items[19].rect, &next_button.rect,      nullptr,
};

void open_chooser(ChoiceWidget* choice, const char* title, void (*pick)(int index)) {
    // Read before go_to_screen overwrites menu_screen, or Cancel would lead back to the chooser
    // itself.
    chooser_return_screen = menu_screen;
    chooser_state.choice = choice;
    chooser_state.pick = pick;
    chooser_state.page = 0;
    // Only the pointer is kept, so the title's text must outlive the open chooser.
    chooser_title = title;
    go_to_screen(MENU_CHOOSER);
    fill_page();
}

// draw_list_page numbers its rows upwards from Prev Page, so these constants must agree with it or
// the highlight and the keys would part.
static_assert(CHOOSER_FIRST_ENTRY_ROW == CHOOSER_PREV_ROW + 1 &&
                  CHOOSER_NEXT_ROW == CHOOSER_PREV_ROW + 1 + LIST_PAGE_ROWS,
              "the chooser's page rows follow Prev Page");

void chooser_menu_key(int code) {
    if (int step = menu_row_step(code)) {
        menu_row += step;
        // Runs before the clamp and only after a step. With 45 entries, page 2 shows rows 2..6,
        // and Down from row 6 lands on Next Page, row 22.
        skip_empty_list_rows(code, CHOOSER_FIRST_ENTRY_ROW, entry_count(), chooser_state.page);
    }
    clamp_menu_row(CHOOSER_NEXT_ROW);
    if (menu_row == CHOOSER_CANCEL_ROW) {
        if (button_activated(&cancel_button, code)) go_to_screen(chooser_return_screen);
    } else if (menu_row == CHOOSER_PREV_ROW || menu_row == CHOOSER_NEXT_ROW) {
        ButtonWidget* button = menu_row == CHOOSER_PREV_ROW ? &prev_button : &next_button;
        if (!button_activated(button, code)) return;
        chooser_state.page = step_list_page(chooser_state.page, menu_row == CHOOSER_PREV_ROW ? -1 : 1, entry_count());
        fill_page();
    } else {
        int k = menu_row - CHOOSER_FIRST_ENTRY_ROW;
        // An entry past the end of the list has no label and can't be picked, even if the
        // selection stands on it.
        if (!picker_items[k].label || !button_activated(&picker_items[k], code)) return;
        // The opener's screen is restored first, so a callback that opens another screen has the
        // last word. Entry k = 3 on page 2 gives index 43.
        go_to_screen(chooser_return_screen);
        if (chooser_state.pick) chooser_state.pick(chooser_state.page * LIST_PAGE_ROWS + k);
    }
}

void draw_chooser_menu() {
    draw_menu_backdrop();
    float pos[2], scale[2];
    begin_titled_screen(chooser_title, &title_label, pos, scale);
    float w = widget_style.label_width;
    move_cursor(pos, scale, 0, -2);
    draw_button(&cancel_button, menu_row == CHOOSER_CANCEL_ROW, pos, scale, w, 0);
    move_cursor(pos, scale, PAGE_BUTTONS_INDENT, -2);
    draw_list_page(&prev_button, picker_items, &next_button, CHOOSER_PREV_ROW, pos, scale, MENU_WIDE_ROW);
    end_frame();
}
