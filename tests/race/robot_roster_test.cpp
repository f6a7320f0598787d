// The built-in robot roster: numbers 20 to 99, the bike classes and
// personalities a line-up asks for, and skin names the game may open.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>

#include "engine/file_system.h"
#include "engine/png_files.h"
#include "physics/bike_definitions.h"
#include "race/robot_roster.h"
#include "tests/support/file_fixtures.h"

// The first test walks the roster table once, checking each row and tallying personalities and
// bike classes, whose totals are compared only after the loop. Another resolves old bike names to
// the defined ones. The last collects the distinct skin names and decodes each image, so it alone
// needs the game data folders set first.
TEST(RobotRoster, RowsAndTheirMix) {
    std::map<std::string, int> personalities, classes;
    for (int i = 0; i < ROBOT_ROSTER_ROWS; i++) {
        const RosterRow& r = robot_roster[i];
        // The row index fixes the number: row 0 must read "20", and with the 80 rows that the
        // totals below add up to, row 79 reads "99".
        EXPECT_EQ(std::string(r.number), std::to_string(20 + i));
        personalities[r.personality]++;
        const BikeDefinition* def = find_bike_definition(r.bike);
        ASSERT_NE(def, nullptr) << r.bike;
        std::string kind = def->class_name;
        // A bike whose name starts with 350 counts as a 450f whatever class its definition gives,
        // which the total of 32 relies on.
        if (!strncmp(r.bike, "350", 3)) kind = "450f";
        classes[kind]++;
        for (const char* skin : {r.body_skin, r.head_skin, r.bike_skin, r.wheel_skin})
            EXPECT_TRUE(is_safe_data_name(skin)) << skin;
        EXPECT_EQ(strncmp(r.body_skin, "@riders/rider_body-", 19), 0);
        EXPECT_EQ(strncmp(r.head_skin, "@riders/rider_head-", 19), 0);
        EXPECT_EQ(strncmp(r.wheel_skin, "@wheels/wheels-", 15), 0);
        int bike = 0;
        while (bike < BIKE_DEFINITION_COUNT && strcmp(bike_names[bike], r.bike)) bike++;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The index found in bike_names also selects the texture prefix, so both arrays must
        // keep the same order.
        EXPECT_EQ(std::string(r.bike_skin).rfind(std::string("@bikes/") + bike_texture_prefixes[bike], 0), 0u)
            << r.bike_skin;
        if (i > 0) {
            const RosterRow& p = robot_roster[i - 1];
            // The first 19 characters are the shared folder and file prefix, so only what follows
            // tells neighbouring riders apart.
            EXPECT_STRNE(p.body_skin + 19, r.body_skin + 19);
            EXPECT_STRNE(p.wheel_skin, r.wheel_skin);
        }
    }
    EXPECT_EQ(personalities["dorn"], 32);
    EXPECT_EQ(personalities["kelvor"], 24);
    EXPECT_EQ(personalities["pell"], 24);
    EXPECT_EQ(classes["450f"], 32);
    EXPECT_EQ(classes["250f"], 24);
    EXPECT_EQ(classes["250"], 8);
    EXPECT_EQ(classes["125"], 16);
    EXPECT_EQ(classes["50"], 0);
}

TEST(BikeAliases, OldNamesGainTheirModelYear) {
    EXPECT_STREQ(alias_bike_name("yz250f"), "yz250f(2008)");
    EXPECT_STREQ(alias_bike_name("crf250"), "crf250(2008)");
    EXPECT_STREQ(alias_bike_name("yz250f(2016)"), "yz250f(2016)");
    EXPECT_STREQ(alias_bike_name("yz250"), "yz250");
    EXPECT_EQ(alias_bike_name(nullptr), nullptr);
    for (const BikeAlias& a : bike_aliases) EXPECT_NE(find_bike_definition(a.new_name), nullptr) << a.new_name;
}

// The generated art follows the roster: every skin a robot wears is there,
// as a skin-sized image.
TEST(RobotRoster, EverySkinItNamesOpens) {
    use_game_data(DV_TEST_DATA_DIR, std::string(DV_TEST_TMP_DIR) + "user");
    std::set<std::string> skins;
    for (const RosterRow& r : robot_roster)
        for (const char* skin : {r.body_skin, r.head_skin, r.bike_skin, r.wheel_skin}) skins.insert(skin);
    EXPECT_GE(skins.size(), 100u);
    for (const std::string& skin : skins) {
        // Both pointers start null so that the frees below are harmless if the read fails before
        // setting them.
        unsigned char* pixels = nullptr;
        char* text = nullptr;
        int w = 0, h = 0, channels = 0;
        EXPECT_TRUE(read_png(skin.c_str(), &pixels, &w, &h, &channels, &text)) << skin;
        EXPECT_EQ(w, 512) << skin;
        free(pixels);
        free(text);
    }
}
