// The player's description: its long and short forms in both rooms, a
// changed description sent again while racing (not while the chooser or
// Bike Setup is open), and the race-length message of each kind of race.
#include "race/race_options.h"
#include "race/timing.h"
#include "tests/net/net_session.h"

namespace {

const char* const RIDER_SKIN = "@bikes/rider-red.png";
const char* const BIKE_SKIN = "@bikes/bike-blue.png";
const char* const* const no_files[SKIN_KINDS] = {};

struct PlayerInfo : ::testing::Test {
    const char* rider_files[2] = {nullptr, RIDER_SKIN};
    const char* bike_files[2] = {nullptr, BIKE_SKIN};
    const char* names[2] = {"default", "colour"};
    void SetUp() override {
        reset_race_options();
        skin_files[SKIN_RIDER] = rider_files;
        skin_files[SKIN_BIKE] = bike_files;
        rider_texture_option.names = bike_texture_option.names = names;
        rider_texture_option.count = bike_texture_option.count = 2;
        rider_texture_option.selected = 1;
        bike_texture_option.selected = 1;
    }
    void TearDown() override {
        for (int k = 0; k < SKIN_KINDS; k++) skin_files[k] = no_files[k];
        reset_race_options();
    }
    static std::string info(int room) {
        std::vector<char> b(size_t(room) + 8, 'Z');
        format_player_info(b.data(), room);
        EXPECT_EQ(b[size_t(room)], 'Z') << "written past the room";
        return b.data();
    }
};

}  // namespace

TEST_F(PlayerInfo, LongAndShortForms) {
    EXPECT_EQ(info(982), "450sxf(2016)|@bikes/rider-red.png|@bikes/bike-blue.png||\n999\nIvo Ruttman");
    // A 63-character name: still the long form in the client information,
    // the short form in the reliable message.
    set_text_field(&name_option, std::string(63, 'n').c_str());
    const std::string long_name(63, 'n');
    EXPECT_EQ(info(982), "450sxf(2016)|@bikes/rider-red.png|@bikes/bike-blue.png||\n999\n" + long_name);
    // Room 120 leaves no space for the long form (12 + 20 + 20 + 3 + 63 + 6).
    EXPECT_EQ(info(120), "450sxf(2016)\n999\n" + long_name);
    // Too small even for the short form: cut within the room.
    EXPECT_EQ(info(20), std::string("450sxf(2016)\n999\nnn"));
}

TEST_F(NetSession, AChangedDescriptionGoesAgainOutsideTheChooserAndBikeSetup) {
    ASSERT_GE(join(), 0);
    ASSERT_EQ(peer.descriptions.size(), 1u);
    static int editing = 1;
    struct Seams {
        static int being_edited() { return editing; }
        static int no() { return 0; }
        static void start(const int* l, int r, int t, int n) { headless_net_seams.start_race(l, r, t, n); }
    };
    static const NetSeams seams = {Seams::being_edited, Seams::no, Seams::start};
    net_seams = &seams;
    set_text_field(&name_option, "New Name");
    player_info_changed = 1;
    steps(8);
    EXPECT_EQ(peer.descriptions.size(), 1u);
    editing = 0;
    steps(8);
    ASSERT_EQ(peer.descriptions.size(), 2u);
    EXPECT_EQ(peer.descriptions[1], "450sxf(2016)||||\n999\nNew Name");
    EXPECT_EQ(player_info_changed, 0);
    reset_race_options();
}

TEST_F(NetSession, TheRaceLengthMessageOnEnteringTheRace) {
    struct Case {
        uint32_t ticks, laps;
        const char* message;
    } cases[] = {
        {0, 3, "3 laps"},
        {5 * 60 * 128, 0, "5 minutes"},
        {10 * 60 * 128 - 64, 2, "10 minutes + 2 laps"},
    };
    for (const Case& c : cases) {
        peer.close();
        peer = RaceServerPeer{};
        peer.script.time_limit = c.ticks;
        peer.script.laps = c.laps;
        reset_network_client();
        first_message = message_head;
        ASSERT_GE(join(), 0);
        EXPECT_TRUE(said(c.message)) << c.message << " " << ::testing::PrintToString(messages());
    }
}
