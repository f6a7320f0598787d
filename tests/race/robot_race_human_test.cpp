// Robots learn from a human.  On a copy of the sample track without any
// lines files the pace rider (steering by the sample's shipped lines, which
// the test reads for him) rides three-lap races alone, learning on, until
// every store segment holds one of his lines - three races at most.  Then
// eight robots race on his lines alone and all finish.
#include <dirent.h>

#include "race/line_files.h"
#include "tests/race/robot_races.h"
#include "tests/support/pace_rider.h"
#include "track/track_loader.h"

using namespace robot_races;

namespace {

const std::string USER = DV_TEST_TMP_DIR "user/";

// The sample track's files but its lines, as the user's track "bare".
void copy_bare_track() {
    const std::string from = std::string(DV_TEST_DATA_DIR) + "sample/", to = USER + "Dirtvale/bare/";
    make_fixture_folders(to + "x");
    DIR* d = opendir(from.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] == '.' || name.rfind("lines_", 0) == 0 || name.find(".png") != std::string::npos) continue;
        write_fixture_file(to + name, read_fixture_file(from + name));
    }
    closedir(d);
    reset_file_system_for_tests();
}

// Segments of the store without a line.
std::vector<int> empty_segments() {
    std::vector<int> out;
    for (int g = 0; g < line_store_segments; g++) {
        bool any = false;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) any |= line_segment(g)[i].count > 0;
        if (!any) out.push_back(g);
    }
    return out;
}

// The pace rider's way round: the shipped lines of "sample", read into the
// store for him and then the store's own lines put back.
bool pace_rider_on_shipped_lines(PaceRider* pace, BikeInstance* bike) {
    const char* own = track_folder;
    clear_line_store();
    track_folder = "sample";
    load_lines(SKILL_EXPERT);
    const bool ok = pace_rider_init(pace, bike, 3);
    track_folder = own;
    clear_line_store();
    load_lines(SKILL_EXPERT);
    return ok;
}

}  // namespace

TEST_F(FullBuildRaceTest, RobotsRaceOnLinesLearnedFromTheHuman) {
    copy_bare_track();
    static char bare[] = "bare";
    static char* folders[] = {bare, nullptr};
    track_folders = folders;
    learn_lines = 1;
    std::vector<int> empty;
    int races = 0;
    for (; races < 3; races++) {
        start({LINEUP_HUMAN}, 0, 3);
        ASSERT_NE(riders[0], nullptr);
        ASSERT_STREQ(track_folder, "bare");
        if (races == 0) {
            ASSERT_EQ(empty_segments().size(), (size_t)line_store_segments) << "the copy has no lines";
        }
        PaceRider pace;
        ASSERT_TRUE(pace_rider_on_shipped_lines(&pace, riders[0]));
        ControlInputs in;
        for (int t = 0; t < 128 * 900 && !results_final; t++) {
            pace_rider_controls(&pace, riders[0], &in);
            apply_controls(riders[0], in);
            step_race();
            pace_rider_reset_if_stuck(&pace, riders[0]);
        }
        EXPECT_EQ(results_final, 1) << races;
        empty = empty_segments();
        printf("human race %d: %zu of %d segments without his lines, %d resets\n", races + 1, empty.size(),
               line_store_segments, pace.resets);
        if (empty.empty()) break;
    }
    std::string listed;
    for (int g : empty) listed += " " + std::to_string(g);
    ASSERT_TRUE(empty.empty()) << "segments without a line after three races:" << listed;
    const RobotRace race = robot_race(8, 3, SKILL_EXPERT, 128 * 900, false);
    learn_lines = 0;
    race.print("robots on his lines");
    EXPECT_EQ(race.finished, race.robots);
    EXPECT_TRUE(race.controls_sound && race.bodies_sound);
}
