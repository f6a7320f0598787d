// The skin lists from fixture data folders, the video-mode list from a
// display given by a test backend, and the list chooser's pick.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "frontend/choice_lists.h"
#include "tests/platform/fake_display.h"
#include "tests/support/file_fixtures.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Entries;  // label, value

Entries entries_of(int which) {
    Entries got;
    const VariantList& list = variant_lists[which];
    EXPECT_EQ(list.labels.count, list.values.count);
    for (int i = 0; i < list.labels.count; i++) {
        const char* value = variant_value(which, i);
        got.emplace_back(*grow_array_item<const char*>(&list.labels, i), value ? value : "(none)");
    }
    return got;
}

// Skins in both data roots, in folders and in an archive, with the maps
// and files that are not skins beside them.
struct SkinChoices : ::testing::Test {
    void SetUp() override {
        FixtureRoots roots = make_fixture_roots(DV_TEST_TMP_DIR "skins/");
        for (const char* name : {"wheels/wheels-red.png", "wheels/wheels-red_norm.png", "wheels/wheels-red_spec.png",
                                 "wheels-.png", "riders/rider_body-blue.png", "wheels-note.txt",
                                 "wheels-big.png.gz", "bikes/yz125-green.png", "notwheels-red.png"})
            write_fixture_file(roots.user + name, "x");
        write_fixture_file(roots.game + "more/rider_body-blue.png", "x");
        write_fixture_file(roots.game + "rider_head-gold.png", "x");
        write_fixture_file(roots.game + "extra.saf", make_saf({{"wheels/wheels-black.png", "x"},
                                                               {"wheels/wheels-black_norm.png", "x"}}));
    }
};

TEST_F(SkinChoices, EachSkinImageIsOneEntryLabelledWithoutItsPrefix) {
    struct Case {
        int which;
        const char* prefix;
        Entries want;
    } cases[] = {
        // One entry for the skin with its normal and specular maps; the
        // archive's member is listed like a loose file; exactly "wheels-.png"
        // has an empty label; names that only hold the prefix later, or do
        // not end in ".png", are not skins.
        {VARIANT_WHEEL_GRAPHICS, "wheels-",
         {{"default", "(none)"}, {"", "@wheels-.png"}, {"black", "@wheels/wheels-black.png"},
          {"red", "@wheels/wheels-red.png"}}},
        // The same file name in two folders gives two entries.
        {VARIANT_RIDING_GEAR, "rider_body-",
         {{"default", "(none)"}, {"blue", "@more/rider_body-blue.png"}, {"blue", "@riders/rider_body-blue.png"}}},
        {VARIANT_HELMET, "rider_head-", {{"default", "(none)"}, {"gold", "@rider_head-gold.png"}}},
        {VARIANT_BIKE_GRAPHICS, "yz125-", {{"default", "(none)"}, {"green", "@bikes/yz125-green.png"}}},
        {VARIANT_BIKE_GRAPHICS, "kx450-", {{"default", "(none)"}}},
    };
    for (const Case& c : cases) {
        ChoiceWidget choice = {"Skin", nullptr, 0, 0, {-1, -1, -1, -1}};
        build_variant_choice(c.which, c.prefix, &choice);
        EXPECT_EQ(entries_of(c.which), c.want) << c.prefix;
        ASSERT_EQ(choice.count, (int)c.want.size()) << c.prefix;
        for (int i = 0; i < choice.count; i++) EXPECT_EQ(choice.names[i], c.want[i].first) << c.prefix << i;
    }
    // Values are interned: the same skin gives the same pointer.
    build_variant_choice(VARIANT_HELMET, "rider_head-", nullptr);
    EXPECT_EQ(variant_value(VARIANT_HELMET, 1), intern_string("@rider_head-gold.png"));
    EXPECT_EQ(variant_value(VARIANT_HELMET, 2), nullptr);
    EXPECT_EQ(variant_value(VARIANT_HELMET, -1), nullptr);
    EXPECT_EQ(variant_value(VARIANT_LIST_COUNT, 0), nullptr);
}

TEST_F(SkinChoices, RebuildingReplacesTheEntriesAndLeavesTheSelection) {
    ChoiceWidget choice = {"Bike Graphics", nullptr, 0, 0, {-1, -1, -1, -1}};
    build_variant_choice(VARIANT_BIKE_GRAPHICS, "yz125-", &choice);
    choice.selected = 1;
    build_variant_choice(VARIANT_BIKE_GRAPHICS, "yz125-", &choice);
    EXPECT_EQ(choice.count, 2);   // not appended to the old entries
    EXPECT_EQ(choice.selected, 1);
    // Another bike's prefix: its own entries; the caller resets the choice.
    build_variant_choice(VARIANT_BIKE_GRAPHICS, "kx450-", &choice);
    EXPECT_EQ(choice.count, 1);
    EXPECT_EQ(choice.selected, 1);
    EXPECT_STREQ(choice.names[0], "default");
}

struct VideoModeList : ::testing::Test {
    void SetUp() override { display.install(); }
    void TearDown() override { display.remove(); }
    // The entries built for a display whose desktop is its first mode
    // (none: the desktop can't be read), as "label widthxheight".
    std::vector<std::string> build(const std::vector<VelkModeInfo>& modes, ChoiceWidget* choice) {
        FakeDisplay::modes() = modes;
        FakeDisplay::desktop() = modes.empty() ? VelkModeInfo{} : modes[0];
        FakeDisplay::desktop_readable() = !modes.empty();
        velk_forget_display_modes();
        build_video_mode_list(choice);
        std::vector<std::string> got;
        EXPECT_EQ(video_modes.count, video_mode_labels.count);
        for (int i = 0; i < video_modes.count; i++) {
            const VideoMode* m = grow_array_item<VideoMode>(&video_modes, i);
            got.push_back(std::string(*grow_array_item<const char*>(&video_mode_labels, i)) + " " +
                          std::to_string(m->width) + "x" + std::to_string(m->height));
        }
        return got;
    }
    FakeDisplay display;
};

TEST_F(VideoModeList, OffersTheTwoFixedEntriesThenTheModesOfTheDesktopsDepth) {
    ChoiceWidget choice = {"Video Mode", nullptr, 0, 3, {-1, -1, -1, -1}};
    std::vector<std::string> want = {"Default Fullscreen 0x0", "Windowed 0x0", "1920x1080 1920x1080",
                                     "1280x720 1280x720", "800x600 800x600"};
    EXPECT_EQ(build({{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1280, 720, 16, 60}, {800, 600, 32, 60},
                     {640, 480, 16, 60}},
                    &choice),
              want);
    ASSERT_EQ(choice.count, 5);
    EXPECT_STREQ(choice.names[4], "800x600");
    EXPECT_EQ(choice.selected, 3);   // left as the configuration set it

    // A 16-bit desktop offers only its 16-bit modes.
    want = {"Default Fullscreen 0x0", "Windowed 0x0", "1024x768 1024x768", "640x480 640x480"};
    EXPECT_EQ(build({{1024, 768, 16, 60}, {1280, 720, 32, 60}, {640, 480, 16, 60}}, &choice), want);

    // No display modes: only the fixed entries, and any other index opens
    // the display's own size.
    want = {"Default Fullscreen 0x0", "Windowed 0x0"};
    EXPECT_EQ(build({}, &choice), want);
    EXPECT_EQ(choice.count, 2);
    struct Case {
        int index, want;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {-1, 0}, {1 << 30, 0}};
    for (const Case& c : cases) EXPECT_EQ(checked_video_mode(c.index), c.want) << c.index;
    build({{1920, 1080, 32, 60}}, &choice);
    EXPECT_EQ(checked_video_mode(2), 2);
}

TEST(ListChooser, APickSelectsThatEntryOfTheChoiceBeingChosen) {
    const char* names[] = {"a", "b", "c"};
    ChoiceWidget choice = {"Track", names, 3, 0, {-1, -1, -1, -1}};
    ChoiceWidget other = choice;
    chooser_state = {store_picked_choice, &choice, 0};
    chooser_state.pick(2);
    EXPECT_EQ(choice.selected, 2);
    EXPECT_EQ(other.selected, 0);
    // A pick past the entries (an empty row of the last page) changes nothing.
    for (int index : {3, -1, 1000}) {
        store_picked_choice(index);
        EXPECT_EQ(choice.selected, 2) << index;
    }
    chooser_state.choice = nullptr;
    store_picked_choice(1);   // nothing to choose for: no crash
}

}  // namespace
