#include "platform/log_options.h"
#include "platform/sdl_queue_driver.h"
#include "platform/sound_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Per process: test runners may run several cases of this program at once.
const std::string tmp_dir = DV_TEST_TMP_DIR;
const std::string disk_file = tmp_dir + "waveout" + std::to_string(getpid()) + ".raw";
const std::string log_path = tmp_dir + "log" + std::to_string(getpid()) + ".txt";

// The options and audio set before anything reads them: waveOut with a
// long mix-ahead over SDL's disk audio, which writes what it plays to a file.
struct Environment {
    Environment() {
        std::string command = "mkdir -p '" + tmp_dir + "'";
        if (system(command.c_str()) != 0) abort();
        setenv("VELK_OPTIONS", "[dsnd:no][sound-mixahead:500]", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
        setenv("VELK_LOGFILE", log_path.c_str(), 1);
    }
    ~Environment() {
        remove(disk_file.c_str());
        remove(log_path.c_str());
    }
} environment;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SoundDrivers, FragmentsAndMixAhead) {
    struct Frames { int rate, frames; } frames[] = {{22050, 344}, {44100, 689}, {64, 1}, {63, 0}};
    for (const Frames& f : frames) EXPECT_EQ(velk_waveout_fragment_frames(f.rate), f.frames) << f.rate;
    struct Ahead { int ms, fragments; } ahead[] = {{125, 8}, {1, 1}, {0, 1}, {-40, 1}, {1000, 32}, {500, 32}, {100, 6}};
    for (const Ahead& a : ahead) EXPECT_EQ(velk_waveout_fragments_ahead(a.ms), a.fragments) << a.ms;
}

TEST(SoundDrivers, TablesAnswerForTheOthers) {
    EXPECT_EQ(velk_sound_drivers[0], &velk_waveout_driver);
    EXPECT_EQ(velk_sound_drivers[1], &velk_dsound_driver);
    EXPECT_EQ(velk_sound_drivers[2], &velk_readback_driver);
    for (const SoundDriver* d : velk_sound_drivers) EXPECT_EQ(d->update(nullptr), 1);
    EXPECT_EQ(velk_waveout_driver.read(nullptr), nullptr);
    EXPECT_EQ(velk_dsound_driver.read(nullptr), nullptr);
    EXPECT_EQ(velk_readback_driver.open(nullptr), nullptr);
    EXPECT_EQ(velk_waveout_driver.open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(velk_dsound_driver.open_readback(nullptr, 88320, 690), nullptr);
}

TEST(SoundDrivers, ReadbackGivesConsecutiveBlocks) {
    EXPECT_EQ(velk_sound_open_readback(nullptr, 0, 690), nullptr);
    EXPECT_EQ(velk_sound_open_readback(nullptr, 88320, 0), nullptr);
    VelkSoundDevice* device = velk_sound_open_readback(nullptr, 88320, 690);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(velk_current_sound_driver, &velk_readback_driver);
    EXPECT_EQ(velk_sound_open(nullptr), nullptr);
    EXPECT_EQ(velk_sound_open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(velk_sound_update(device), 1);

    const uint8_t* silent = velk_sound_read(device);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(silent, silent + 1380), std::vector<uint8_t>(1380, 128));

    // A looping sound that never crosses zero, panned hard right.
    std::vector<uint8_t> ramp(1000);
    for (int i = 0; i < 1000; i++) ramp[size_t(i)] = uint8_t(130 + i % 120);
    VelkSound* sound = velk_sound_create(device, 1000, ramp.data(), 0);
    velk_sound_set_loop(sound, 1);
    velk_sound_set_pan(sound, 32767);
    velk_sound_play(sound);
    std::vector<uint8_t> heard;
    for (int r = 0; r < 2; r++) {
        const uint8_t* block = velk_sound_read(device);
        heard.insert(heard.end(), block, block + 1380);
    }
    for (int i = 0; i < 1380; i++) {
        int d = ramp[size_t(i % 1000)] - 128;
        ASSERT_EQ(heard[size_t(2 * i)], 128) << i;
        ASSERT_EQ(heard[size_t(2 * i + 1)], 128 + (d - 1) * 31 / 32) << i;
    }
    EXPECT_EQ(velk_sound_get_position(sound), 1380 % 1000);
    velk_sound_free(sound);
    velk_sound_close(device);
    EXPECT_EQ(velk_current_sound_driver, nullptr);
}

// A script of voice operations, run before the mixing of each block.  It
// fits the 32 fragments of mix-ahead, so waveOut has queued all of it before
// its device starts: a busy machine cannot put a gap in it.
const int SCRIPT_BLOCKS = 32;
const int FRAGMENT_BYTES = 2 * 344;
VelkSoundDevice* script_device = nullptr;
VelkSound* engine = nullptr;
VelkSound* blip = nullptr;

void run_script(int block) {
    if (block == 0) {
        std::vector<uint8_t> wave(500);
        for (int i = 0; i < 500; i++) wave[size_t(i)] = uint8_t(i % 50 < 25 ? 170 + i % 25 : 90 - i % 25);
        engine = velk_sound_create(script_device, 500, wave.data(), 11025);
        velk_sound_set_loop(engine, 1);
        velk_sound_set_volume(engine, 24000);
        velk_sound_play(engine);
        std::vector<uint8_t> ramp(300);
        for (int i = 0; i < 300; i++) ramp[size_t(i)] = uint8_t(i < 150 ? 129 + i / 2 : 200 - i / 2);
        blip = velk_sound_create(script_device, 300, ramp.data(), 0);
        velk_sound_set_pan(blip, 20000);
    }
    if (block == 3 || block == 21) velk_sound_play(blip);
    if (block == 8) velk_sound_set_volume(engine, 8000);
    if (block == 10) velk_sound_set_rate(engine, 30000);
    if (block == 13) velk_sound_set_pan(engine, -30000);
    if (block == 17) {
        std::vector<uint8_t> patch(700, 240);
        velk_sound_write(engine, 700, patch.data(), velk_sound_get_position(engine) + 100);
    }
    if (block == 25) velk_sound_stop(engine);
    if (block == 28) velk_sound_play(engine);
}

// The script through the readback driver, at the waveOut fragment size.
std::string recorded_script() {
    script_device = velk_sound_open_readback(nullptr, 22050, 344);
    EXPECT_NE(script_device, nullptr);
    std::string recorded;
    for (int b = 0; b < SCRIPT_BLOCKS; b++) {
        run_script(b);
        recorded.append(reinterpret_cast<const char*>(velk_sound_read(script_device)), FRAGMENT_BYTES);
    }
    velk_sound_free(engine);
    velk_sound_free(blip);
    velk_sound_close(script_device);
    EXPECT_NE(recorded, std::string(recorded.size(), char(128)));
    return recorded;
}

std::atomic<bool> script_opened{false};
std::atomic<int> fragments_seen{0};

// The sound calls go to waveOut only once its open has returned: the first
// fragment waits for that.
void scripted_fragment(int fragment) {
    if (fragment == 0)
        while (!script_opened) std::this_thread::yield();
    if (fragment < SCRIPT_BLOCKS) run_script(fragment);
    fragments_seen = fragment + 1;
}

// The same script through waveOut, run by its mixing thread, over a disk
// device that takes one buffer each `delay_ms` (0: in real time), until the
// device has written the first `wanted` fragments.  Gives what it wrote.
std::string played_script(int delay_ms, int wanted) {
    if (delay_ms) setenv("SDL_DISKAUDIODELAY", std::to_string(delay_ms).c_str(), 1);
    script_opened = false;
    fragments_seen = 0;
    velk_waveout_fragment_hook = scripted_fragment;
    script_device = velk_sound_open(nullptr);
    unsetenv("SDL_DISKAUDIODELAY");
    EXPECT_NE(script_device, nullptr);
    if (!script_device) return "";
    script_opened = true;
    EXPECT_EQ(velk_current_sound_driver, &velk_waveout_driver);
    EXPECT_EQ(velk_sound_open(nullptr), nullptr);
    EXPECT_EQ(velk_waveout_driver.open(nullptr), nullptr);  // "Audio already open"
    EXPECT_EQ(velk_sound_open_readback(nullptr, 22050, 344), nullptr);
    // Fragment n is mixed once the one 32 places before it has been taken.
    // Waiting for the one after the last wanted means that one is written,
    // not only taken.
    while (fragments_seen < wanted + 33) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    velk_sound_free(engine);
    velk_sound_free(blip);
    velk_sound_close(script_device);
    velk_waveout_fragment_hook = nullptr;
    EXPECT_EQ(velk_current_sound_driver, nullptr);
    return read_file(disk_file);
}

// `played` is `recorded` after some silence.
void expect_recording_after_silence(const std::string& played, const std::string& recorded) {
    size_t at = played.find(recorded);
    ASSERT_NE(at, std::string::npos) << "played " << played.size() << " bytes";
    EXPECT_EQ(played.substr(0, at), std::string(at, char(128)));
}

TEST(SoundDrivers, WaveOutPlaysWhatReadbackReads) {
    std::string recorded = recorded_script();
    expect_recording_after_silence(played_script(0, SCRIPT_BLOCKS), recorded);

    std::string log = read_file(log_path);
    for (const char* line : {"Opening waveOut audio...\n", "Waveout rate: 22050\n", "Waveout channels: 16\n",
                             "Waveout mixahead: 500\n", "Audio opened!\n", "Audio thread begin\n",
                             "Audio already open\n", "Closing audio\n", "Audio thread end\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Closing returned only after the thread had ended.
    EXPECT_LT(log.find("Closing audio\n"), log.find("Audio thread end\n"));
    EXPECT_EQ(log.find("Timeout"), std::string::npos);
}

TEST(SoundDrivers, ASlowDeviceIsWaitedForAndLosesNothing) {
    // Each 256-frame buffer takes 550 ms, so a fragment of 344 frames can
    // take 1.1 s: longer than the stall budget, though the device never stops.
    std::string recorded = recorded_script();
    const int blocks = 4;
    size_t log_start = read_file(log_path).size();
    std::string played = played_script(550, blocks);
    expect_recording_after_silence(played, recorded.substr(0, blocks * FRAGMENT_BYTES));
    EXPECT_EQ(read_file(log_path).find("Timeout", log_start), std::string::npos);
}

std::atomic<int> fragments_mixed{0};
void count_fragment(int fragment) { fragments_mixed = fragment + 1; }

TEST(SoundDrivers, AStalledDeviceIsResetAndTheThreadGoesOn) {
    // The disk device takes one buffer every 3 s: the queue stops draining.
    setenv("SDL_DISKAUDIODELAY", "3000", 1);
    velk_waveout_fragment_hook = count_fragment;
    VelkSoundDevice* device = velk_sound_open(nullptr);
    unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_NE(device, nullptr);
    bool timed_out = false;
    for (int waited = 0; !timed_out && waited < 20000; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        timed_out = read_file(log_path).find("Audio thread: Timeout on fragment 32\n") != std::string::npos;
    }
    EXPECT_TRUE(timed_out);
    // After the reset the whole queue counts as played and mixing goes on.
    for (int waited = 0; fragments_mixed <= 33 && waited < 20000; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(fragments_mixed, 33);
    velk_sound_close(device);
    velk_waveout_fragment_hook = nullptr;
}

}  // namespace
