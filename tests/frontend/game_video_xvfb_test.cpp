// The game itself under Xvfb, recording its frames: the backdrop race on
// the sample track shows the sky above and the ground below, its trees and
// spectators, and the same command gives the same frames twice.  Skips
// without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/digest.h"
#include "tests/platform/window_xvfb_support.h"
#include "tests/support/game_video.h"

namespace {

using game_video::Frame;
using game_video::Game;

// `count` frames of the game: the digest of all the bytes and the last
// frame.  Each frame is also shown to `look`, when given, with its number.
struct Recording {
    bool complete = false;
    std::string digest;
    Frame last;
};

Recording record_game(const std::string& home, int count,
                      const std::function<void(int, const Frame&)>& look = nullptr) {
    Recording out;
    Game game(home);
    DigestContext digest;
    begin_digest(&digest);
    int frames = 0;
    for (; frames < count && game.next(&out.last); frames++) {
        char header[32];
        int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", out.last.width, out.last.height);
        add_to_digest(&digest, header, size_t(n));
        add_to_digest(&digest, out.last.rgb.data(), out.last.rgb.size());
        if (look) look(frames, out.last);
    }
    finish_digest(&digest);
    out.digest.assign((const char*)digest.digest, DIGEST_BYTES);
    out.complete = frames == count;
    return out;
}

// Mean difference of two frames per channel, 0..255.
double frame_difference(const Frame& a, const Frame& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) sum += abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / a.rgb.size();
}

// The pixels where two frames of one size differ, from row `top` down: how
// many, and the first and last rows that hold any (height and -1 when none).
struct Change {
    int pixels = 0, y0 = 0, y1 = -1;
};

Change change_between(const Frame& a, const Frame& b, int top = 0) {
    Change out;
    out.y0 = a.height;
    const size_t row = size_t(a.width) * 3;
    for (int y = top; y < a.height; y++) {
        if (memcmp(&a.rgb[y * row], &b.rgb[y * row], row) == 0) continue;
        for (int x = 0; x < a.width; x++) {
            const size_t at = (size_t(y) * a.width + x) * 3;
            if (memcmp(&a.rgb[at], &b.rgb[at], 3) == 0) continue;
            out.pixels++;
            out.y0 = std::min(out.y0, y), out.y1 = std::max(out.y1, y);
        }
    }
    return out;
}

// Writes the frame as a PPM file in the test's folder, for a look when a
// check fails.
void keep_frame(const Frame& f, const char* name) {
    if (FILE* out = fopen((std::string(DV_TEST_TMP_DIR) + name).c_str(), "wb")) {
        fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
        fwrite(f.rgb.data(), 1, f.rgb.size(), out);
        fclose(out);
    }
}

struct Band {
    double r = 0, g = 0, b = 0;
    size_t colours = 0;
};

// Mean colour and number of distinct colours of rows y0..y1-1.
Band band(const Frame& f, int y0, int y1) {
    Band out;
    std::set<uint32_t> seen;
    size_t n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < f.width; x++) {
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            out.r += p[0], out.g += p[1], out.b += p[2];
            seen.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            n++;
        }
    out.r /= n, out.g /= n, out.b /= n;
    out.colours = seen.size();
    return out;
}

// Beside the first run, the same race on the sample track with its
// billboards file empty in the user's folder (read before the game data's
// own): billboards don't collide, so the race and every frame are the same
// but where the trees and spectators stand, in the distance around the
// horizon at the gate.  The start-up log's lines at the top count the
// texture memory, which holds the billboards' own textures.
TEST(GameVideo, TheBackdropRaceShowsSkyAboveGroundBillboardsAndRecordsTheSameTwice) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    const int FRAMES = 64;   // two seconds of the race
    const std::string bare_home = DV_TEST_TMP_DIR "bare";
    const std::string make_bare = "rm -rf '" + bare_home + "' && mkdir -p '" + bare_home +
                                  "/Dirtvale/sample' && : > '" + bare_home + "/Dirtvale/sample/billboards'";
    ASSERT_EQ(system(make_bare.c_str()), 0);
    Recording first;
    int compared = 0;
    {
        Game bare(bare_home, {}, "", true);
        Frame without;
        first = record_game(DV_TEST_TMP_DIR "first", FRAMES, [&](int frame, const Frame& with) {
            if (!bare.next(&without)) return;
            compared++;
            if (HasFailure()) return;
            ASSERT_EQ(with.rgb.size(), without.rgb.size());
            Change change = change_between(with, without, with.height / 8);
            EXPECT_GT(change.pixels, with.width * with.height / 200) << "frame " << frame << ": billboards are drawn";
            EXPECT_GT(change.y0, with.height / 4) << "frame " << frame << ": the sky above them is the same";
            EXPECT_LT(change.y1, with.height * 3 / 4) << "frame " << frame << ": the ground before them is the same";
            if (HasFailure()) keep_frame(with, "with.ppm"), keep_frame(without, "without.ppm");
        });
    }
    ASSERT_TRUE(first.complete) << "the game stopped sending frames";
    EXPECT_EQ(compared, FRAMES) << "the game without billboards stopped sending frames";
    const Frame& f = first.last;
    Band sky = band(f, 0, f.height / 5), ground = band(f, f.height * 4 / 5, f.height);
    EXPECT_GT(sky.colours, 50u) << "the sky box's textures, not a cleared frame";
    EXPECT_GT(ground.colours, 50u) << "the textured ground";
    EXPECT_GT(sky.b, sky.r + 20) << "blue sky at the top";
    EXPECT_LT(ground.b, ground.r) << "earth and grass at the bottom";
    EXPECT_LT(ground.b, ground.g);

    Recording second = record_game(DV_TEST_TMP_DIR "second", FRAMES);
    ASSERT_TRUE(second.complete);
    EXPECT_EQ(first.digest, second.digest) << "the same command records the same frames";
}

TEST(GameVideo, DigitKeysSwitchTheTvViewsTracksideCameras) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    Game game(DV_TEST_TMP_DIR "keys");
    Frame frame;
    for (int i = 0; i < 8; i++) ASSERT_TRUE(game.next(&frame));
    std::string id = xvfb::window_id("Dirtvale");
    ASSERT_NE(id, "");
    // Out of the menu, then the chase view and the TV view.
    ASSERT_EQ(xvfb::xdotool("key --window " + id + " --delay 50 Escape Tab Tab"), 0);
    for (int i = 0; i < 16; i++) ASSERT_TRUE(game.next(&frame));
    for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "0"}) {
        Frame before = frame;
        ASSERT_EQ(xvfb::xdotool("key --window " + id + " " + key), 0);
        // Frames of one camera differ by well under 1 as the robot rides.
        double most = 0;
        // The key is queued before the game draws its next frames.
        for (int i = 0; i < 16 && most < 3; i++) {
            ASSERT_TRUE(game.next(&frame));
            most = std::max(most, frame_difference(before, frame));
        }
        EXPECT_GE(most, 3) << "key " << key << " changed the camera";
    }
}

// The game starts in the robot's helmet view.  With Hide 1st Person Rider
// "Yes" every frame of the race is the same as without (the race is the
// same), but for the gloves and forearms below the middle of the picture.
TEST(GameVideo, HidingTheHelmetViewsRiderChangesOnlyItsLowerHalf) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    Game shown(DV_TEST_TMP_DIR "shown"), hidden(DV_TEST_TMP_DIR "hidden", {}, "hide_rider=Yes\n");
    Frame a, b;
    int changed_frames = 0;
    for (int frame = 0; frame < 64; frame++) {
        ASSERT_TRUE(shown.next(&a));
        ASSERT_TRUE(hidden.next(&b));
        ASSERT_EQ(a.rgb.size(), b.rgb.size());
        Change change = change_between(a, b);
        if (change.pixels == 0) continue;
        changed_frames++;
        EXPECT_GE(change.y0, a.height / 2) << "frame " << frame << ": only below the middle";
        EXPECT_GT(change.y1, a.height * 3 / 4) << "frame " << frame << ": down to the bottom quarter";
        if (HasFailure()) break;
    }
    // The last frames compared, for a look when this fails.
    keep_frame(a, "shown.ppm");
    keep_frame(b, "hidden.ppm");
    // These frames are the wait at the gate, where the rider sits low and
    // only its sleeves show, in the bottom corners.  Riding, the grips lie
    // near the bottom edge of the 110 degree view (48 degrees below its
    // axis, 112 degrees apart as seen from the eye), so the gloves show in
    // the bottom rows of the outer quarters, never in the middle.
    EXPECT_GE(changed_frames, 8) << "the rider is drawn";
}

}  // namespace
