// Points-series files: what a ".series" file must hold to be read, the
// standings file read back into the places, the round ranks recomputed from
// them, and the two sample series the game ships.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_clock.h"
#include "platform/log_options.h"
#include "race/series_files.h"
#include "tests/support/file_fixtures.h"
#include "track/track_settings.h"

namespace {

// The tests build a series text in memory, write it under a fixture user folder, read it back
// through read_series_file and compare the resulting PointsSeries. The fixture sets the global
// track list before each test, because an event is accepted only if its track is in that list.
// Standings, when a test needs them, are written beside the series before the read, which loads
// both. The last test reads the shipped series through read_series_list instead and also checks
// what reaches the log.
const std::string ROOTS = DV_TEST_TMP_DIR "roots/";
const std::string LOG = DV_TEST_TMP_DIR "series.log";

// The log goes where the test can read it: named before anything of the
// program logs its first line (which decides the log file).
__attribute__((constructor(101))) void name_the_log() {
    // This runs before the ordinary static objects of the program are constructed, so the path is
    // spelled out as a literal here: LOG is a std::string that does not exist yet.
    make_fixture_folders(DV_TEST_TMP_DIR "series.log");
    setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "series.log", 1);
}

// Returns the whole file, not just the lines added since the last call, so a check that some text
// is absent has to come before the step that logs it.
std::string log_after_flush() {
    velk_log("\023FLUSH");
    velk_log("flushed\n");      // written out with everything before it
    return read_fixture_file(LOG);
}

// Every item is followed by a space, so two results can be joined without their numbers running
// together. A count of 0 gives an empty string.
std::string repeat(const std::string& item, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += item + " ";
    return out;
}

// A well-formed series file, each part replaceable.
struct SeriesText {
    std::string name = "\"Test Cup\"";
    // The number of robots and their skill. The count must agree with how many numbers the next
    // field lists, so a case that changes one usually changes both.
    std::string field = "3 Amateur";
    std::string numbers = "20 21 22";
    std::string count = "2";
    // Name, track, minutes and laps, in that order. This event spreads its points over the next
    // two lines, while last_event keeps everything on one, so the default text covers both
    // layouts.
    std::string event = "\"Moto 1\" sample 0 4";
    std::string moto_points = repeat("10", 40);
    std::string round_points = repeat("0", 40);
    std::string last_event = "\"Moto 2\" \"hill side\" 3 2 " + repeat("5", 40) + repeat("7", 40);
    std::string text() const {
        return name + "\n" + field + "\n" + numbers + "\n" + count + "\n" + event + "\n" + moto_points + "\n" +
               round_points + "\n" + last_event + "\n";
    }
};

struct SeriesFiles : ::testing::Test {
    FixtureRoots roots;
    char sample[7] = "sample", hills[10] = "hill side";
    // An event's track_index is a position in this array: 0 for "sample", 1 for "hill side". The
    // second name has a space so that quoted track names are exercised.
    char* folders[3] = {sample, hills, nullptr};
    void SetUp() override {
        roots = make_fixture_roots(ROOTS);
        track_folders = folders;
        track_count = 2;
    }
    // The global track list points into this fixture object, so it must be cleared before the
    // object is destroyed.
    void TearDown() override {
        free_series_list();
        track_folders = nullptr;
        track_count = 0;
    }
    // Writes the series (and its standings, when given) and reads it.
    bool read(const std::string& text, PointsSeries* out, const char* standings = nullptr) {
        write_fixture_file(roots.user + "series/t.series", text);
        // Without standings nothing is written or removed here, so a standings file left by an
        // earlier read would still be picked up.
        if (standings) write_fixture_file(roots.user + "series/t.series_standings", standings);
        return read_series_file("series/t.series", out) == 1;
    }
};

// The change is a plain function pointer, so the lambdas in the table cannot capture anything and
// work only on the text they are given.
struct Variant {
    const char* what;
    void (*change)(SeriesText*);
    bool read;
};

TEST_F(SeriesFiles, EveryRuleOfTheFormatDecidesWhetherTheSeriesIsRead) {
    // Limits are tested from both sides, such as 159 and 160 robots: with the player added, 159
    // robots fill the 160 places a standings file may name.
    const Variant cases[] = {
        {"as written", [](SeriesText*) {}, true},
        {"159 robots", [](SeriesText* t) { t->field = "159 Expert", t->numbers = repeat("30", 159); }, true},
        {"160 robots", [](SeriesText* t) { t->field = "160 Expert", t->numbers = repeat("30", 160); }, false},
        {"no robots", [](SeriesText* t) { t->field = "0 Novice", t->numbers = ""; }, true},
        {"a negative field", [](SeriesText* t) { t->field = "-1 Expert"; }, false},
        {"a robot number missing", [](SeriesText* t) { t->numbers = "20 21"; }, false},
        {"a negative robot number", [](SeriesText* t) { t->numbers = "20 -999 22"; }, false},
        {"no events", [](SeriesText* t) { t->count = "0"; }, false},
        {"1001 events", [](SeriesText* t) { t->count = "1001"; }, false},
        {"a count beyond any int", [](SeriesText* t) { t->count = "99999999999"; }, false},
        {"fewer events than counted", [](SeriesText* t) { t->count = "3"; }, false},
        {"an unreadable count", [](SeriesText* t) { t->count = "two"; }, false},
        {"a track not installed", [](SeriesText* t) { t->event = "\"Moto 1\" desert 0 4"; }, false},
        {"a track differing in case", [](SeriesText* t) { t->event = "\"Moto 1\" Sample 0 4"; }, false},
        {"39 moto points", [](SeriesText* t) { t->moto_points = repeat("10", 39); }, false},
        {"39 round points in the last event",
         [](SeriesText* t) { t->last_event = "M2 sample 0 4 " + repeat("5", 40) + repeat("7", 39); }, false},
        {"an unreadable point", [](SeriesText* t) { t->moto_points = "ten " + repeat("10", 39); }, false},
        {"points of +-1000000", [](SeriesText* t) { t->moto_points = "1000000 -1000000 " + repeat("1", 38); }, true},
        {"a point of 1000001", [](SeriesText* t) { t->moto_points = "1000001 " + repeat("1", 39); }, false},
        {"a point of -1000001", [](SeriesText* t) { t->round_points = "-1000001 " + repeat("1", 39); }, false},
        {"negative minutes", [](SeriesText* t) { t->event = "M1 sample -1 4"; }, false},
        {"negative laps", [](SeriesText* t) { t->event = "M1 sample 0 -4"; }, false},
        // 279620 minutes are 2147481600 ticks; one more leaves the int range.
        {"the longest race", [](SeriesText* t) { t->event = "M1 sample 279620 0"; }, true},
        {"a race longer than the clock", [](SeriesText* t) { t->event = "M1 sample 279621 0"; }, false},
        {"a name without its closing quote", [](SeriesText* t) { t->name = "\"Test Cup"; }, false},
        {"a name of 1024 characters", [](SeriesText* t) { t->name = "\"" + std::string(1024, 'x') + "\""; }, false},
    };
    for (const Variant& c : cases) {
        SeriesText t;
        c.change(&t);
        PointsSeries s;
        EXPECT_EQ(read(t.text(), &s), c.read) << c.what;
        // Runs after refused files too, so read_series_file must leave the series fit to be freed
        // even when it fails.
        free_series(&s);
    }
}

TEST_F(SeriesFiles, ReadsNamesSkillsEventsAndPoints) {
    PointsSeries s;
    ASSERT_TRUE(read(SeriesText().text(), &s));
    EXPECT_STREQ(s.name, "Test Cup");
    EXPECT_STREQ(s.standings_name, "@series/t.series_standings");
    EXPECT_EQ(s.robot_skill, 1);
    // Counts the robots only. The player comes on top, which is why a standings line for this
    // series has four places.
    EXPECT_EQ(s.entrant_count, 3);
    EXPECT_EQ(s.robot_numbers[2], 22);
    ASSERT_EQ(s.event_count, 2);
    EXPECT_EQ(s.completed_events, 0);
    const SeriesEvent& e = s.events[1];
    EXPECT_STREQ(e.name, "Moto 2");
    EXPECT_EQ(e.track_index, 1);
    EXPECT_EQ(e.minutes, 3);
    EXPECT_EQ(e.laps, 2);
    EXPECT_EQ(e.moto_points[39], 5);
    // The file's 40 values fill indexes 0 to 39; the array goes on beyond them and must read as
    // zero there.
    EXPECT_EQ(e.moto_points[40], 0);
    EXPECT_EQ(e.round_points[0], 7);
    free_series(&s);

    // A name without quotes is one word; skill words are exact, anything
    // else is Expert.
    const struct {
        const char* name;
        const char* skill;
        const char* read_name;
        int read_skill;
    } words[] = {{"Cup", "Novice", "Cup", 0}, {"\"Cup\"", "Expert", "Cup", 2}, {"Cup", "expert", "Cup", 2},
                 {"Cup", "Pro", "Cup", 2}};
    for (const auto& w : words) {
        SeriesText t;
        t.name = w.name;
        t.field = std::string("3 ") + w.skill;
        ASSERT_TRUE(read(t.text(), &s)) << w.name << " " << w.skill;
        EXPECT_STREQ(s.name, w.read_name);
        EXPECT_EQ(s.robot_skill, w.read_skill) << w.skill;
        free_series(&s);
    }
    SeriesText two_words;
    two_words.name = "Test Cup";
    // Unquoted, the name ends at "Test", which leaves "Cup" where the number of robots is
    // expected.
    EXPECT_FALSE(read(two_words.text(), &s));
}

TEST_F(SeriesFiles, StandingsCountTheCompleteEventsBeforeTheFirstGap) {
    SeriesText t;
    t.count = "3";
    // Two events in one string, each with 80 ones: 40 moto points followed by 40 round points.
    // Together with the default first event they make the three that are counted.
    t.last_event = "M2 sample 0 4 " + repeat("1", 80) + "\nM3 sample 0 4 " + repeat("1", 80);
    const struct {
        const char* standings;
        int completed;
        int second_winner;      // place of entrant 0 in the second event
    } cases[] = {
        {nullptr, 0, 0},
        {"2 1 4 3 \n1 3 2 4 \n", 2, 0},
        {"2 1 4 3 \n1 3 2 4 \n1 2 \n", 2, 0},            // the third event is short
        {"2 1 4 3 \n1 3 2 4 \n1 2 3 4 \n1 2 3 4\n", 3, 0},  // more lines than events
        {"2 1 4 3 \n1 0 2 4 \n", 1, 0},                  // a place of 0
        {"2 1 4 3 \n1 161 2 4 \n", 1, 0},                // beyond the 160 places
        {"2 1 4 3 \n160 3 2 4 \n", 2, 159},
        {"2 x 4 3 \n", 0, 0},
    };
    for (const auto& c : cases) {
        // All cases share one path, so the old file must go for the case without standings to find
        // none.
        remove_fixture_tree(roots.user + "series/t.series_standings");
        PointsSeries s;
        ASSERT_TRUE(read(t.text(), &s, c.standings)) << (c.standings ? c.standings : "none");
        EXPECT_EQ(s.completed_events, c.completed) << (c.standings ? c.standings : "none");
        if (c.completed >= 1) {
            EXPECT_EQ(s.events[0].place[0], 1);
        }
        if (c.completed >= 2) {
            // Places are stored from zero, one less than in the file: "1 3 2 4" becomes 0, 2, 1,
            // 3, and the highest place, 160, becomes 159.
            const int second[] = {c.second_winner, 2, 1, 3};
            for (int i = 0; i < 4; i++) EXPECT_EQ(s.events[1].place[i], second[i]);
        }
        if (c.completed < 3) {
            // Zero is also the winner's stored place, so completed_events, not the place, tells
            // whether an event has been ridden.
            for (int i = 0; i < 4; i++) EXPECT_EQ(s.events[2].place[i], 0) << "a short event leaves no places";
        }
        free_series(&s);
    }
}

TEST_F(SeriesFiles, RoundsRankByTheirOwnPointsAndBreakTiesByTheLastEvent) {
    // Two robots and the player.  Moto points 25, 22, 20 for places 1..3.
    // Event 1 ends no round; events 2 and 3 end one each.
    const std::string moto = "25 22 20 " + repeat("0", 37), round = "3 2 1 " + repeat("0", 37);
    // Robots 7 and 8 are entrants 0 and 1 and the player comes last as entrant 2; the standings
    // columns and the expected ranks below follow that order.
    std::string text = "Tied\n2 Expert 7 8\n3\n";
    // Forty zero round points are what marks E1 as ending no round, so its moto points carry over
    // into E2.
    text += "E1 sample 0 4 " + moto + repeat("0", 40) + "\n";
    text += "E2 sample 0 4 " + moto + round + "\n";
    text += "E3 sample 0 4 " + moto + round + "\n";
    // E1: player 1st, robot 7 2nd, robot 8 3rd; E2: robot 8, robot 7,
    // player.  Totals after E2: player 45, robot 7 44, robot 8 45: the tie
    // goes to robot 8, better placed in E2.  E3 counts alone: robot 7 wins it.
    PointsSeries s;
    ASSERT_TRUE(read(text, &s, "2 3 1 \n2 1 3 \n1 2 3 \n"));
    ASSERT_EQ(s.completed_events, 3);
    // Ranks count from zero and are indexed by entrant: in E2 robot 7 is last with 2, robot 8
    // leads with 0 and the player has 1.
    const int e2[] = {2, 0, 1}, e3[] = {0, 1, 2};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s.events[1].round_rank[i], e2[i]) << "entrant " << i;
        EXPECT_EQ(s.events[2].round_rank[i], e3[i]) << "entrant " << i;
        EXPECT_EQ(s.events[0].round_rank[i], 0) << "an event that ends no round ranks nobody";
    }
    free_series(&s);

    // Equal totals and equal places: the lower entrant first.  Totals that
    // run below the mark of a ranked entrant still rank the whole field.
    const std::string lowest = "-1000000 -1000000 " + repeat("0", 38);
    // Both entrants are placed first in both events, so each totals -2000000 when E2 ends the
    // round. Neither points nor the last place separates them, leaving the entrant order to
    // decide.
    std::string low = "Low\n1 Expert 7\n2\nE1 sample 0 4 " + lowest + repeat("0", 40) + "\nE2 sample 0 4 " + lowest +
                      round + "\n";
    ASSERT_TRUE(read(low, &s, "1 1 \n1 1 \n"));
    EXPECT_EQ(s.events[1].round_rank[0], 0);
    EXPECT_EQ(s.events[1].round_rank[1], 1);
    free_series(&s);
}

TEST_F(SeriesFiles, TheSampleSeriesShipWithTheGame) {
    use_game_data(DV_TEST_DATA_DIR, ROOTS + "shipped/");
    // Cuts the list to "sample" alone, so a shipped series naming another track would be refused
    // and the count of two below would fail.
    track_folders[1] = nullptr;
    track_count = 1;
    // Only the debug log names the series read.
    read_series_list();
    EXPECT_EQ(log_after_flush().find("series series/"), std::string::npos);
    debug_level = 1;
    // The second read must replace the list from the first instead of adding to it, or
    // series_count would come to 4.
    read_series_list();
    debug_level = 0;
    const std::string log = log_after_flush();
    EXPECT_NE(log.find("] series series/sample_cup.series (Sample Cup)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("]   event sample (Moto 6)\n"), std::string::npos);
    ASSERT_EQ(series_count, 2);
    const PointsSeries& cup = series_list[0];
    EXPECT_STREQ(cup.name, "Sample Cup");
    EXPECT_EQ(cup.entrant_count, 9);
    EXPECT_EQ(cup.robot_skill, 1);
    ASSERT_EQ(cup.event_count, 6);
    const int top[] = {25, 22, 20, 18, 16, 15};
    for (int e = 0; e < 6; e++) {
        const SeriesEvent& ev = cup.events[e];
        EXPECT_EQ(ev.track_index, 0);
        EXPECT_EQ(ev.minutes, 0);
        EXPECT_EQ(ev.laps, e == 5 ? 6 : 4);
        for (int p = 0; p < 6; p++) EXPECT_EQ(ev.moto_points[p], top[p]);
        // Place 20, at index 19, is the last to score; index 20 must already be zero.
        EXPECT_EQ(ev.moto_points[19], 1);
        EXPECT_EQ(ev.moto_points[20], 0);
        EXPECT_EQ(ev.round_points[0] != 0, e % 2 == 1) << "motos 2, 4 and 6 end a round";
        if (e % 2) {
            EXPECT_EQ(ev.round_points[19], 1);
        }
    }
    const PointsSeries& open = series_list[1];
    EXPECT_STREQ(open.name, "Sample Open");
    EXPECT_EQ(open.entrant_count, 24);
    EXPECT_EQ(open.robot_skill, 2);
    EXPECT_EQ(open.event_count, 4);
    EXPECT_EQ(open.completed_events, 0);
}

}  // namespace
