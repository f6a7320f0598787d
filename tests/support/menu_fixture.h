// What the menu tests share: menu key codes of their own (the menus compare
// keys with menu_keys, which start-up fills from the window), the menu
// state back at the main menu, and a race start that only records how it
// was called.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "frontend/menus.h"
#include "race/demo_files.h"

namespace menu_test {

enum Key {
    UP = 1001, DOWN, LEFT, RIGHT, ENTER, KEYPAD_ENTER, ESC, PAUSE, CLICK, RIGHT_CLICK, PAGE_UP, PAGE_DOWN,
    OTHER = 'q',
};

struct RaceCall {
    std::vector<int> lineup;        // empty for no line-up
    int use_demo, record, limit, laps, skill;
    std::string demo;               // demo_argument during the call
};

inline std::vector<RaceCall>& race_calls() {
    static std::vector<RaceCall> calls;
    return calls;
}

inline void record_race_start(const int* lineup, int use_demo, int record, int limit, int laps, int skill) {
    RaceCall call{{}, use_demo, record, limit, laps, skill, demo_argument ? demo_argument : ""};
    if (lineup) call.lineup.assign(lineup, lineup + 160);
    race_calls().push_back(call);
}

const MenuCalls recording_calls = {record_race_start};

// Every test starts at the main menu's first row with the keys above.
struct MenuFixture {
    MenuFixture() {
        for (int i = 0; i < MENU_KEY_COUNT; i++) menu_keys[i] = UP + i;
        menu_screen = MENU_MAIN;
        menu_row = 0;
        menu_screen_changed = 0;
        menu_calls = &recording_calls;
        race_calls().clear();
        mouse_pos[0] = mouse_pos[1] = -100;
    }
    ~MenuFixture() {
        menu_calls = &game_menu_calls;
        menu_screen = MENU_MAIN;
        menu_row = 0;
        menu_screen_changed = 0;
    }
    // Keys pressed one per frame (so each may change the screen).
    static void press(std::initializer_list<int> codes) {
        for (int code : codes) {
            menu_screen_changed = 0;
            menu_key(code);
        }
    }
    static void press_times(int code, int times) {
        for (int i = 0; i < times; i++) press({code});
    }
};

}  // namespace menu_test
