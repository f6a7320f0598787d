#include "frontend/multiplayer_menu.h"

#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "race/race_start.h"

namespace {

int description_being_edited() { return menu_screen == MENU_CHOOSER || menu_screen == MENU_BIKE_SETUP; }
int record_demo_wanted() { return record_option.selected == 1; }
void start_online_race(const int* lineup, int record, int limit, int laps) {
    start_race(lineup, 0, record, limit, laps, 0);
}

}  // namespace

const NetSeams game_net_seams = {description_being_edited, record_demo_wanted, start_online_race};
