#include "frontend/menus.h"

int menu_screen = MENU_MAIN;
int menu_row = 0;
int menu_screen_changed = 0;

// The screens are not drawn or keyed yet: the loop already calls here at
// their places.
void draw_menu() {}
void menu_key(int) {}
void menu_hover() {}
