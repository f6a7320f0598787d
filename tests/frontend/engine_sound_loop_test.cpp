// The loop's volume rule for every rider's engine: the viewed rider at the
// master volume, the others at the competitor volume as well, ghosts
// silent, nothing paused or in the editor, a quarter spectating under a
// menu, and the demo reader's gain on top.
#include "frontend/engine_sound.h"

#include "engine/engine_settings.h"
#include "frontend/engine_sound_test_support.h"
#include "frontend/main_loop.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "physics/bike_controls.h"
#include "physics/rider_slots.h"
#include "platform/mixer.h"
#include "platform/velk.h"
#include "race/history.h"
#include "race/race_options.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstring>
#include <string>

namespace {

int voice_volume(int slot) { return reinterpret_cast<MixVoice*>(engine_sounds[slot].voice)->volume; }

// The volume the slot's voice gets at the loop's factor x.
int heard_at(int slot, float x) {
    float B[3], V[3];
    const dReal* p = dBodyGetPosition(frame_body(riders[slot]));
    for (int i = 0; i < 3; i++) B[i] = float(p[i]), V[i] = 0;
    return engine_voice_settings(B, V, x * engine_sounds[slot].volume_factor).volume;
}

TEST(EngineSoundLoop, EveryRiderIsHeardByTheVolumeRule) {
    open_engine_sound_world();
    sound_device = velk_sound_open_readback(nullptr, 88320, 690);
    ASSERT_NE(sound_device, nullptr);
    // The player, a robot and a rider of an empty history (a ghost), a few
    // feet from the listener.
    const int kinds[3] = {SLOT_LOCAL, SLOT_ROBOT, SLOT_HISTORY};
    for (int s = 0; s < 3; s++) {
        riders[s] = ride_new_bike("crf450(2016)", 250 + 4.0f * s, 256);
        rider_kinds[s] = kinds[s];
        setup_slot_engine_sound(s, riders[s], nullptr);
        ASSERT_NE(engine_sounds[s].voice, nullptr);
    }
    clear_all_history();   // the history rider has no records: a ghost
    memset(&listener, 0, sizeof listener);
    listener.rotation[0] = listener.rotation[4] = listener.rotation[8] = 1;
    listener.position[0] = 254;
    listener.position[1] = 3;
    listener.position[2] = 262;
    volume_option.value = 10;
    comp_volume_option.value = 8;

    struct Case {
        const char* what;
        int paused, view, menu, viewed;
        float gain;                 // the demo reader's, for the robot
        float viewed_x, other_x;    // the loop's factor of the viewed rider and of the rest
    } cases[] = {
        {"riding", 0, VIEW_CHASE, MENU_CLOSED, 0, 1, 1, 0.8f},
        {"watching the robot", 0, VIEW_TV, MENU_CLOSED, 1, 1, 1, 0.8f},
        {"paused", 1, VIEW_CHASE, MENU_CLOSED, 0, 1, 0, 0},
        {"in the editor", 0, VIEW_EDITOR, MENU_CLOSED, 0, 1, 0, 0},
        {"a menu over the ride", 0, VIEW_CHASE, MENU_MAIN, 0, 1, 0, 0},
        {"a menu over a robot", 0, VIEW_TV, MENU_MAIN, 1, 1, 0.25f, 0.2f},
        {"a demo rider's record short", 0, VIEW_CHASE, MENU_CLOSED, 0, 0, 1, 0.8f},
    };
    for (const Case& c : cases) {
        paused = c.paused;
        view_mode = c.view;
        menu_screen = c.menu;
        viewed_slot = c.viewed;
        viewed_rider_local = rider_kinds[c.viewed] == SLOT_LOCAL;
        set_engine_gain(1, c.gain);
        feed_engine_sounds();
        for (int s = 0; s < 3; s++) {
            const float x = s == 2 ? 0 : s == c.viewed ? c.viewed_x : c.other_x;
            EXPECT_EQ(voice_volume(s), heard_at(s, x)) << c.what << ", slot " << s;
        }
        EXPECT_GT(voice_volume(c.viewed), c.viewed_x > 0 ? 1000 : -1) << c.what;
        EXPECT_EQ(voice_volume(2), 0) << c.what;   // the ghost
    }
    menu_screen = MENU_CLOSED;
    paused = 0;
    for (int s = 0; s < 3; s++) {
        free_engine_voice(s);
        free_bike(riders[s]);
        riders[s] = nullptr;
    }
    velk_sound_close(sound_device);
    sound_device = nullptr;
}

}  // namespace
