// What every keyed screen with rows does first with a key: the up and down
// keys move the selection, kept within the screen's rows.
#pragma once
#include "engine/engine_settings.h"
#include "engine/widgets.h"
#include "frontend/menus.h"

inline void menu_step_row(int code, int last_row) {
    if (code == menu_keys[MENU_KEY_DOWN])
        menu_row++;
    else if (code == menu_keys[MENU_KEY_UP])
        menu_row--;
    if (menu_row < 0) menu_row = 0;
    if (menu_row > last_row) menu_row = last_row;
}

// A navigation row: the screen changes and its first row is selected.
inline void menu_go_to(int screen) {
    menu_row = 0;
    menu_screen = screen;
}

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

// The rectangle the row's widget recorded when it was last drawn.
inline WidgetRect* menu_row_rect(const MenuRow& row) {
    if (row.button) return &row.button->rect;
    if (row.choice) return &row.choice->rect;
    if (row.number) return &row.number->rect;
    return &row.text->rect;
}

// Hands a key to the row's choice, number bar or text field; a button row
// gives whether the key activates it.
inline int menu_row_key(const MenuRow& row, int code) {
    if (row.button) return button_activated(row.button, code);
    if (row.choice) choice_key(row.choice, code);
    if (row.number) number_key(row.number, code);
    if (row.text) text_field_key(row.text, code);
    return 0;
}
