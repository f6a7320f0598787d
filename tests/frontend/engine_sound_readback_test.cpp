// A bike's engine through the readback driver, as a race recording hears
// it: 88320 Hz stereo in reads of 690 frames, four reads a frame at 32
// frames a second.
#include "frontend/engine_sound.h"

#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "frontend/engine_sound_test_support.h"
#include "frontend/main_loop.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "platform/mixer.h"
#include "platform/velk.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const int OUTPUT_RATE = 88320, READ_FRAMES = 690;

// `seconds` of the slot's engine as recorded, left and right, at 32 frames
// a second.
void record(BikeInstance* bike, double seconds, std::vector<float>* left, std::vector<float>* right) {
    left->clear();
    right->clear();
    for (int frame = 0; frame < int(seconds * 32); frame++) {
        synthesize_engine_sound(0, bike, &engine_sounds[0], 1.0f);
        for (int r = 0; r < 4; r++) {
            const uint8_t* block = velk_sound_read(sound_device);
            ASSERT_NE(block, nullptr);
            for (int i = 0; i < READ_FRAMES; i++) {
                left->push_back(float(block[2 * i]) - 128);
                right->push_back(float(block[2 * i + 1]) - 128);
            }
        }
    }
}

// The listener with its view along -z at the point.
void listen_from(float x, float y, float z) {
    memset(&listener, 0, sizeof listener);
    listener.rotation[0] = listener.rotation[4] = listener.rotation[8] = 1;
    listener.position[0] = x;
    listener.position[1] = y;
    listener.position[2] = z;
}

// The game's data, an open world on flat ground and the readback device;
// the bike a test makes, the device and the tables are let go after it.
class EngineSoundReadback : public ::testing::Test {
protected:
    BikeInstance* bike = nullptr;
    void SetUp() override {
        open_engine_sound_world();
        sound_device = velk_sound_open_readback(nullptr, OUTPUT_RATE, READ_FRAMES);
        ASSERT_NE(sound_device, nullptr);
    }
    void TearDown() override {
        if (sound_device) velk_sound_close(sound_device);
        sound_device = nullptr;
        if (bike) free_bike(bike);
        free_engine_sound_tables();
    }
};

TEST_F(EngineSoundReadback, ABikeToTheRightFiresAtItsEngineSpeed) {
    bike = ride_new_bike("crf450(2016)", 256, 256);
    setup_slot_engine_sound(0, bike, nullptr);
    ASSERT_NE(engine_sounds[0].voice, nullptr);

    // The listener 10 ft to the bike's left, looking along -z: the bike is
    // on its right.
    const dReal* p = dBodyGetPosition(frame_body(bike));
    listen_from(float(p[0]) - 10, float(p[1]), float(p[2]));
    const float rpm = 6000;
    bike->engine_speed = rpm / 9.549296585513721f;
    bike->throttle = 1;

    std::vector<float> left, right;
    record(bike, 3, &left, &right);
    // A rider starts silent: the writer starts 0.25 s ahead of play and
    // makes 0.2 s a frame until it has come round the ring to 0.1 s ahead,
    // which at 32 frames a second is in the third frame, 1/16 s in.
    for (int i = 0; i < OUTPUT_RATE / 16; i++) ASSERT_TRUE(left[i] == 0 && right[i] == 0) << i;
    // Then the four-stroke fires every other turn: 50 Hz at 6000 rpm.
    const std::vector<float> l(left.begin() + OUTPUT_RATE, left.end()), r(right.begin() + OUTPUT_RATE, right.end());
    std::vector<float> both(l.size());
    for (size_t i = 0; i < both.size(); i++) both[i] = l[i] + r[i];
    const double expected = rpm * 0.5 / 60;
    EXPECT_NEAR(firing_frequency(both, OUTPUT_RATE, expected / 2.2, expected * 2.2), expected, expected * 0.02);
    // Heard on the right: at least 12 dB louder there.
    EXPECT_GT(rms_of(r), 0.02 * 128);
    EXPECT_GE(rms_of(r), 4 * rms_of(l));

    free_engine_voice(0);
    EXPECT_EQ(engine_sounds[0].voice, nullptr);
}

// A write position already 0.1 s ahead of play makes nothing, but the
// voice is still turned to the listener.
TEST_F(EngineSoundReadback, NothingIsMadeWhenTheSignalIsFarEnoughAhead) {
    bike = ride_new_bike("kx125", 256, 256);
    setup_slot_engine_sound(0, bike, nullptr);
    MixVoice* voice = reinterpret_cast<MixVoice*>(engine_sounds[0].voice);
    ASSERT_EQ(velk_sound_get_position(engine_sounds[0].voice), 0);
    EXPECT_EQ(voice->volume, 0);
    EXPECT_TRUE(voice->flags & MIX_LOOP);
    const dReal* p = dBodyGetPosition(frame_body(bike));
    listen_from(float(p[0]) + 5, float(p[1]), float(p[2]));
    engine_sounds[0].write_position = 4410;
    synthesize_engine_sound(0, bike, &engine_sounds[0], 1.0f);
    EXPECT_EQ(engine_sounds[0].write_position, 4410);
    EXPECT_EQ(engine_sounds[0].previous_rpm, 1000.0f);
    EXPECT_GT(voice->volume, 20000);
    EXPECT_LT(voice->pan, -30000);   // the bike is on the listener's left
    free_engine_voice(0);
}

// A tone of 1 kHz (a cell of 20 sine periods a cycle at 6000 rpm on a
// four-stroke) moves with the Doppler shift, and halves from 1 ft to 49 ft.
TEST_F(EngineSoundReadback, ATonePitchesWithItsSpeedAndFadesWithDistance) {
    const std::string folder = std::string(data_root(0)) + "tone/";
    std::string raw;
    for (int i = 0; i < 882; i++) {
        const int v = int(lround(12000 * sin(2 * M_PI * 20 * i / 882)));
        raw += char(v & 255);
        raw += char((v >> 8) & 255);
    }
    ASSERT_TRUE(write_fixture_file(folder + "tone.raw", raw));
    ASSERT_TRUE(write_fixture_file(folder + "tone.soundtable", "SOUNDTABLE 1 1 6000 0 -1 1 @tone/tone.raw\n"));
    ASSERT_TRUE(write_fixture_file(folder + "tone.braap", "soundtable @tone/tone.soundtable\n"));
    bike = ride_new_bike("crf450(2016)", 256, 256);
    bike->engine_speed = 6000 / 9.549296585513721f;
    const dReal* p = dBodyGetPosition(frame_body(bike));
    const float x = float(p[0]), y = float(p[1]), z = float(p[2]);

    struct Case {
        const char* what;
        float speed;        // toward the listener, ft/s
        double ratio;
    } cases[] = {
        {"still", 0, 1},
        {"approaching", 100, 1 / (1 - 100 / 1140.63)},
        {"receding", -100, 1 / (1 + 100 / 1140.63)},
        {"faster than sound", 2000, 0.125},
    };
    std::vector<float> left, right;
    for (const Case& c : cases) {
        setup_slot_engine_sound(0, bike, "@tone/tone.braap");
        ASSERT_STREQ(engine_sounds[0].sound_template.sound_table->name, "@tone/tone.soundtable");
        dBodySetLinearVel(frame_body(bike), 0, 0, c.speed);
        listen_from(x, y, z + 10);
        record(bike, 0.5, &left, &right);
        record(bike, 2, &left, &right);
        // Rising zero crossings over the 2 s.
        int crossings = 0;
        for (size_t i = 1; i < left.size(); i++) crossings += left[i - 1] + right[i - 1] < 0 && left[i] + right[i] >= 0;
        EXPECT_NEAR(crossings / 2.0, 1000 * c.ratio, 1000 * c.ratio * 0.005) << c.what;
        free_engine_voice(0);
    }
    // The level halves (-6 dB) from 1 ft to 49 ft.
    dBodySetLinearVel(frame_body(bike), 0, 0, 0);
    double level[2];
    for (int k = 0; k < 2; k++) {
        setup_slot_engine_sound(0, bike, "@tone/tone.braap");
        listen_from(x, y, z + (k ? 49 : 1));
        record(bike, 0.5, &left, &right);
        record(bike, 1, &left, &right);
        level[k] = rms_of(left) + rms_of(right);
        free_engine_voice(0);
    }
    EXPECT_NEAR(20 * log10(level[1] / level[0]), -6.0, 1.0);
}

}  // namespace
