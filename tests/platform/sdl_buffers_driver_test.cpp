/*
 * Checks the sound driver that is chosen by default, on headless audio, from the conversion of
 * volumes to decibels through to mixed samples. A global object sets the environment before any
 * test runs, and the fixture opens a device for each test and closes it afterwards. The tests act
 * through the velk_sound calls, then look at the buffer beneath a sound, and at the service that
 * owns that buffer, to see the resulting levels, rates, bytes and output. Each test frees its
 * sounds before the device is closed.
 */
#include "platform/sdl_buffers_driver.h"
#include "platform/sound_buffers.h"
#include "platform/sound_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Headless audio, the default options: DirectSound is the first choice.
struct Environment {
    Environment() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VELK_OPTIONS");
    }
} environment;

// Values are hundredths of a decibel with -10000 as the floor: 16384 is half of full scale, so
// -6.02 dB gives -602. Between entries the table is interpolated: 48 lies midway between 32
// (-6020) and 64 (-5418), giving -5719. Inputs outside the range take the value at the nearer end.
TEST(DsoundDriver, DecibelTable) {
    struct Row { int value, db; } rows[] = {
        {-1, -10000}, {0, -10000}, {32, -6020}, {48, -5719},  // halfway between entries 1 and 2
        {16384, -602}, {16383, -603}, {8192, -1204}, {32767, 0}, {40000, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(velk_db(r.value), r.db) << r.value;
}

struct DsoundOpen : ::testing::Test {
    VelkSoundDevice* device = nullptr;
    void SetUp() override {
        device = velk_sound_open(nullptr);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(velk_current_sound_driver, &velk_dsound_driver);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and then there may be no device to close.
        if (device) velk_sound_close(device);
        // Closing must clear the current driver, because velk_sound_open returns null while one is
        // set and the next test could not start.
        EXPECT_EQ(velk_current_sound_driver, nullptr);
    }
};

TEST_F(DsoundOpen, VolumeAndPanFollowTheDecibelTable) {
    std::vector<uint8_t> s(32768, 128);
    VelkSound* sound = velk_sound_create(device, 32768, s.data(), 0);
    ASSERT_NE(sound, nullptr);
    SoundBuffer* buffer = velk_dsound_buffer(sound);
    struct Case { int volume, pan, db, pan_db; } cases[] = {
        {32767, 0, -603, 0},       {32767, 32767, 0, 10000}, {32767, -32767, 0, -10000},
        {32767, -32768, 0, -10000},  // clamped to -32767
        {16384, 0, -1204, 0},      {0, 0, -10000, 0},        {32767, 16384, -250, 603},
        {99999, 0, -603, 0},         // clamped to 32767
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velk_sound_set_volume(sound, c.volume), 1);
        EXPECT_EQ(velk_sound_set_pan(sound, c.pan), 1);
        // Neither output is expected to be 1 in any row, so a getter that wrote nothing would be
        // noticed.
        int db = 1, pan_db = 1;
        sound_buffer_get_volume(buffer, &db);
        sound_buffer_get_pan(buffer, &pan_db);
        EXPECT_EQ(db, c.db) << c.volume << "," << c.pan;
        EXPECT_EQ(pan_db, c.pan_db) << c.volume << "," << c.pan;
    }
    velk_sound_free(sound);
}

TEST_F(DsoundOpen, RatesAndTheOperationsOfTheTable) {
    std::vector<uint8_t> s(1000, 128);
    VelkSound* streamed = velk_sound_create(device, 1000, s.data(), 0);
    // Creating a sound with a rate of its own fixes that rate, unlike the rate 0 above.
    VelkSound* fixed = velk_sound_create(device, 1000, s.data(), 11025);
    ASSERT_NE(streamed, nullptr);
    ASSERT_NE(fixed, nullptr);
    int rate = 0;
    sound_buffer_get_frequency(velk_dsound_buffer(streamed), &rate);
    EXPECT_EQ(rate, 22050);  // rate 0 plays at 22050 Hz until set
    EXPECT_EQ(velk_sound_set_rate(streamed, 30000), 1);
    sound_buffer_get_frequency(velk_dsound_buffer(streamed), &rate);
    EXPECT_EQ(rate, 30000);
    EXPECT_EQ(velk_sound_set_rate(fixed, 30000), 0);  // no frequency control

    EXPECT_EQ(velk_sound_update(device), 1);
    EXPECT_EQ(velk_sound_read(device), nullptr);
    EXPECT_EQ(velk_sound_open(nullptr), nullptr);  // a driver is current
    EXPECT_EQ(velk_sound_open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(velk_current_sound_driver, &velk_dsound_driver);

    // Without looping, 1000 samples at 30000 Hz last about 33 ms and could end before the check
    // that the sound is playing.
    velk_sound_set_loop(streamed, 1);
    EXPECT_EQ(velk_sound_play(streamed), 1);
    EXPECT_TRUE(sound_buffer_is_playing(velk_dsound_buffer(streamed)));
    EXPECT_EQ(velk_sound_stop(streamed), 1);
    EXPECT_FALSE(sound_buffer_is_playing(velk_dsound_buffer(streamed)));
    velk_sound_free(streamed);
    velk_sound_free(fixed);
}

// Locking can return the range as two pieces, the second null when there is no wrap, and they are
// joined in order. A failed lock gives an empty vector, which cannot match the expected bytes.
std::vector<uint8_t> buffer_bytes(SoundBuffer* buffer, int length) {
    uint8_t *p1, *p2;
    int n1, n2;
    std::vector<uint8_t> out;
    if (sound_buffer_lock(buffer, 0, length, &p1, &n1, &p2, &n2) != SOUND_OK) return out;
    out.assign(p1, p1 + n1);
    if (p2) out.insert(out.end(), p2, p2 + n2);
    sound_buffer_unlock(buffer);
    return out;
}

TEST_F(DsoundOpen, WritesWrapAndSurviveALostBuffer) {
    const int length = 100;
    // A model of what the buffer should hold, updated alongside each write.
    std::vector<uint8_t> want(length, 128);
    VelkSound* sound = velk_sound_create(device, length, want.data(), 0);
    SoundBuffer* buffer = velk_dsound_buffer(sound);
    struct Write { int count, position, first_at; } writes[] = {
        {10, 95, 95},   // wraps at the end
        {5, 120, 20},   // a start past the end is taken modulo the length
        {130, 7, 37},   // only the last 100 bytes, from 7 + 30
    };
    // Runs on across all the writes, 145 bytes in total, so no two written bytes share a value and
    // a misplaced one shows up.
    uint8_t next = 1;
    for (const Write& w : writes) {
        std::vector<uint8_t> bytes(size_t(w.count));
        for (uint8_t& b : bytes) b = next++;
        int kept = w.count < length ? w.count : length;
        for (int i = 0; i < kept; i++) want[size_t((w.first_at + i) % length)] = bytes[size_t(w.count - kept + i)];
        EXPECT_EQ(velk_sound_write(sound, w.count, bytes.data(), w.position), 1) << w.position;
        EXPECT_EQ(buffer_bytes(buffer, length), want) << w.position;
    }

    // The platform takes the buffer's memory away: a write fails but lands
    // in the copy, and the buffer comes back refilled from it, new bytes
    // included; so does a play that meets a lost buffer.
    SoundBufferService* service = sound_buffer_owner(buffer);
    sound_service_lose_buffers(service);
    std::vector<uint8_t> late(4, 7);
    // Returns 0 although the bytes were kept: the next line finds them in the restored buffer at
    // 50 to 53.
    EXPECT_EQ(velk_sound_write(sound, 4, late.data(), 50), 0);
    for (int i = 0; i < 4; i++) want[size_t(50 + i)] = 7;
    EXPECT_EQ(buffer_bytes(buffer, length), want);
    sound_service_lose_buffers(service);
    EXPECT_EQ(velk_sound_play(sound), 0);
    EXPECT_EQ(buffer_bytes(buffer, length), want);
    // The failed play has already restored the buffer, so a second attempt succeeds.
    EXPECT_EQ(velk_sound_play(sound), 1);
    velk_sound_free(sound);
}

TEST_F(DsoundOpen, PlayingSoundsAreHeardWhereTheyArePanned) {
    // A steady sample 64 above silence is 16384 in 16-bit output at 0 dB.
    std::vector<uint8_t> s(500, 192);
    VelkSound* sound = velk_sound_create(device, 500, s.data(), 0);
    // Looping keeps the sample steady through all the cases, however far the sound has advanced.
    velk_sound_set_loop(sound, 1);
    velk_sound_play(sound);
    SoundBufferService* service = sound_buffer_owner(velk_dsound_buffer(sound));
    struct Case { int volume, pan; double left, right; } cases[] = {
        {32767, 32767, 0, 16384},    // full right: nothing on the left
        {32767, -32768, 16384, 0},
        {32767, 0, 8192, 8192},      // centred: 6 dB down on both sides
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        velk_sound_set_volume(sound, c.volume);
        velk_sound_set_pan(sound, c.pan);
        int16_t out[2 * 64];
        sound_service_mix(service, out, 64);
        // Samples alternate left and right. The tolerance absorbs rounding: -6.03 dB of 16384 is
        // about 8183, not 8192.
        EXPECT_NEAR(out[0], c.left, 100) << c.volume << "," << c.pan;
        EXPECT_NEAR(out[1], c.right, 100) << c.volume << "," << c.pan;
        // Index 126 is the left sample of the last of the 64 frames, so the level holds across the
        // whole block.
        EXPECT_EQ(out[126], out[0]);
    }
    velk_sound_free(sound);
}

}  // namespace
