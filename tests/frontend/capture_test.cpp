// Screenshot numbering and files, the PPM stream through a pipe whose
// reader goes away, and the audio recording's blocks, without a window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/png_files.h"
#include "frontend/recording.h"
#include "frontend/screenshots.h"
#include "platform/velk.h"
#include "tests/support/file_fixtures.h"

namespace {

const std::string LOG = DV_TEST_TMP_DIR "capture.log";

struct Environment {
    Environment() {
        make_fixture_folders(DV_TEST_TMP_DIR);
        setenv("VELK_LOGFILE", LOG.c_str(), 1);
        setenv("VELK_OPTIONS", "[messagebox:no]", 1);
    }
} environment;

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

std::string newest_message() { return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES]; }
bool message_posted(const std::string& text) {
    for (const auto& line : message_ring)
        if (text == line) return true;
    return false;
}

TEST(ScreenshotNumbers, NextIsPastTheHighestNumberedScreenshot) {
    struct Case {
        std::vector<const char*> names;
        int want;
    } cases[] = {
        {{}, 1},
        {{"screenshot004.ppm", "screenshot009.png", "track.png"}, 10},
        {{"screenshot000.png"}, 1},
        {{"screenshot999.png"}, 1000},
        {{"screenshot1000.png", "screenshot12.png"}, 1001},
        // The number counts as soon as it reads, whatever follows.
        {{"screenshot7", "screenshot6x.bmp"}, 8},
        // Not screenshots of ours: no number, another folder, another case.
        {{"screenshot.png", "screenshotx1.png", "shots/screenshot50.png", "Screenshot40.png", "screenshot-5.png"}, 1},
        // Numbers above 999999 are ignored, however long.
        {{"screenshot999999.png", "screenshot1000000.png"}, 1000000},
        {{"screenshot3.png", "screenshot99999999999999999999999999.png", "screenshot4294967297.png"}, 4},
    };
    for (const Case& c : cases) {
        std::vector<const char*> names = c.names;
        names.push_back(nullptr);
        EXPECT_EQ(screenshot_number_after(names.data()), c.want) << (c.names.empty() ? "none" : c.names[0]);
    }
}

// 3 x 2 RGB pixels, bottom row first as a frame buffer reads them.
const unsigned char BOTTOM_FIRST[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

TEST(Screenshots, AreNumberedOnFromTheUsersFilesAndSavedUpright) {
    FixtureRoots roots = make_fixture_roots(DV_TEST_TMP_DIR "shots/");
    write_fixture_file(roots.user + "screenshot004.ppm", "P6\n1 1\n255\nabc");
    write_fixture_file(roots.game + "screenshot009.png", "x");
    screenshot_number = 0;
    ASSERT_EQ(write_screenshot(BOTTOM_FIRST, 3, 2), 1);
    EXPECT_EQ(newest_message(), "Saved \"screenshot010.png\"");
    // A file that can't be written posts nothing; its number is used up.
    make_fixture_folders(roots.user + "screenshot011.png/full/");
    EXPECT_EQ(write_screenshot(BOTTOM_FIRST, 3, 2), 0);
    EXPECT_FALSE(message_posted("Saved \"screenshot011.png\""));
    EXPECT_EQ(write_screenshot(BOTTOM_FIRST, 3, 2), 1);
    EXPECT_EQ(newest_message(), "Saved \"screenshot012.png\"");

    unsigned char* pixels = nullptr;
    char* text = nullptr;
    int w = 0, h = 0, channels = 0;
    ASSERT_EQ(read_png((roots.user + "screenshot010.png").c_str(), &pixels, &w, &h, &channels, &text), 1);
    free(text);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    ASSERT_EQ(channels, 3);
    std::vector<unsigned char> got(pixels, pixels + 18);
    free(pixels);
    std::vector<unsigned char> upright(BOTTOM_FIRST + 9, BOTTOM_FIRST + 18);
    upright.insert(upright.end(), BOTTOM_FIRST, BOTTOM_FIRST + 9);
    EXPECT_EQ(got, upright);

    // Past 999 the names grow a digit.
    screenshot_number = 1000;
    EXPECT_EQ(write_screenshot(BOTTOM_FIRST, 3, 2), 1);
    EXPECT_TRUE(fixture_exists(roots.user + "screenshot1000.png"));
    EXPECT_EQ(newest_message(), "Saved \"screenshot1000.png\"");
    // The key only asks; the next drawn frame takes the shot.
    screenshot_requested = 0;
    save_screenshot();
    EXPECT_EQ(screenshot_requested, 1);
    EXPECT_FALSE(fixture_exists(roots.user + "screenshot1001.png"));
    screenshot_requested = 0;
}

TEST(VideoStream, WritesPPMFramesTopRowFirstAndStopsOnceWhenTheReaderGoes) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    video_output_fd = pipe_ends[1];
    video_stream_stopped = 0;
    ASSERT_EQ(write_video_frame(BOTTOM_FIRST, 3, 2), 1);
    ASSERT_EQ(write_video_frame(BOTTOM_FIRST, 1, 1), 1);   // the size follows the window
    std::string want = "P6\n3 2\n255\n";
    want.append((const char*)BOTTOM_FIRST + 9, 9);
    want.append((const char*)BOTTOM_FIRST, 9);
    want += "P6\n1 1\n255\n";
    want.append((const char*)BOTTOM_FIRST, 3);
    std::string got(want.size() + 1, '\0');
    ASSERT_EQ(read(pipe_ends[0], &got[0], got.size()), (ssize_t)want.size());
    got.resize(want.size());
    EXPECT_EQ(got, want);

    // The encoder exits: the game lives on, logs once and writes no more.
    close(pipe_ends[0]);
    int before = count_of(read_fixture_file(LOG), "Video stream stopped");
    EXPECT_EQ(write_video_frame(BOTTOM_FIRST, 3, 2), 0);
    EXPECT_EQ(video_stream_stopped, 1);
    EXPECT_EQ(write_video_frame(BOTTOM_FIRST, 3, 2), 0);
    EXPECT_EQ(count_of(read_fixture_file(LOG), "Video stream stopped"), before + 1);
    close(pipe_ends[1]);
    video_output_fd = 1;
    video_stream_stopped = 0;
}

TEST(AudioRecording, AppendsOneStepOfMixedStereoPerBlock) {
    std::string path = DV_TEST_TMP_DIR "audio.raw";
    remove_fixture_tree(path);
    VelkSoundDevice* device = open_audio_recording(nullptr, path.c_str());
    ASSERT_NE(device, nullptr);
    std::vector<uint8_t> square(4096);
    for (size_t i = 0; i < square.size(); i++) square[i] = (i / 32) % 2 ? 228 : 28;
    VelkSound* sound = velk_sound_create(device, (int)square.size(), square.data(), 0);
    ASSERT_NE(sound, nullptr);
    velk_sound_set_loop(sound, 1);
    velk_sound_set_volume(sound, 32767);
    velk_sound_play(sound);
    for (int step = 0; step < 12; step++) write_audio_block(device);
    velk_sound_free(sound);
    velk_sound_close(device);
    EXPECT_EQ(close_audio_recording(), 1);
    std::string raw = read_fixture_file(path);
    // 690 stereo frames of one byte per channel for every step: 1380 bytes,
    // 88320 frames per simulated second.
    ASSERT_EQ(raw.size(), 12u * AUDIO_BLOCK_BYTES);
    EXPECT_EQ(AUDIO_BLOCK_BYTES * 128, 2 * AUDIO_RECORD_RATE);
    int loud = 0;
    for (unsigned char c : raw) loud += c > 160 || c < 96;
    EXPECT_GT(loud, (int)raw.size() / 4);   // the sound is in it, not silence

    // A file that can't be opened: one log line, the driver still opens
    // and nothing is written.
    int before = count_of(read_fixture_file(LOG), "Can't open the audio recording file");
    device = open_audio_recording(nullptr, (LOG + "/a.raw").c_str());
    EXPECT_NE(device, nullptr);
    write_audio_block(device);
    velk_sound_close(device);
    EXPECT_EQ(close_audio_recording(), 1);
    EXPECT_EQ(count_of(read_fixture_file(LOG), "Can't open the audio recording file"), before + 1);
}

}  // namespace
