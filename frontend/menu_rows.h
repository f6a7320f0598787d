// The rows of the option screens as tables: which widget record a row
// shows, its key and its drawing.
#pragma once
#include "engine/widgets.h"
#include "frontend/menus.h"

// One row of a screen: the widget record it shows (one of the four).
struct MenuRow {
    ButtonWidget* button;
    ChoiceWidget* choice;
    NumberWidget* number;
    TextFieldWidget* text;
};
inline MenuRow button_row(ButtonWidget* b) { return {b, nullptr, nullptr, nullptr}; }
inline MenuRow choice_row(ChoiceWidget* c) { return {nullptr, c, nullptr, nullptr}; }
inline MenuRow number_row(NumberWidget* n) { return {nullptr, nullptr, n, nullptr}; }
inline MenuRow text_row(TextFieldWidget* t) { return {nullptr, nullptr, nullptr, t}; }

// Hands a key to the row's choice, number bar or text field; a button row
// gives whether the key activates it.
inline int menu_row_key(const MenuRow& row, int code) {
    if (row.button) return button_activated(row.button, code);
    if (row.choice) choice_key(row.choice, code);
    if (row.number) number_key(row.number, code);
    if (row.text) text_field_key(row.text, code);
    return 0;
}

// Draws the row's widget at the cursor, highlighted when it is the
// selected row; width and split as the widget draw calls take them.
inline void draw_menu_row(const MenuRow& row, int index, const float pos[2], const float scale[2], float width,
                          float split) {
    int highlighted = menu_row == index;
    if (row.button) draw_button(row.button, highlighted, pos, scale, width, 0);
    if (row.choice) draw_choice(row.choice, highlighted, pos, scale, width, 0, split);
    if (row.number) draw_number(row.number, highlighted, pos, scale, width, 0, split);
    if (row.text) draw_text_field(row.text, highlighted, pos, scale, width, 0, split);
}

// Rows first..last of a screen, each one row pitch below the line before
// it, `width` wide with the split given.
inline void draw_menu_rows(const MenuRow* rows, int first, int last, float pos[2], const float scale[2], float width,
                           float split) {
    for (int row = first; row <= last; row++) {
        move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        draw_menu_row(rows[row], row, pos, scale, width, split);
    }
}

// The backdrop, the screen's frame with its title, and its first row, a
// button (Back), two units under the title; the cursor on that row.
inline void begin_option_screen(const char* title, ButtonWidget* first, float pos[2], float scale[2]) {
    static StaticLabel label;
    draw_menu_backdrop();
    begin_titled_screen(title, &label, pos, scale);
    move_cursor(pos, scale, 0, -2);
    draw_button(first, menu_row == 0, pos, scale, widget_style.label_width, 0);
}
