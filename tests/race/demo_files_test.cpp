// Demo files on the sample track, headless: the header and the chunks the
// writer makes, the XOR chain, the backups and the console's name; the
// reader's round trip, its text chunks, the headers it refuses, and the
// old fixed-record demos played and sought by offset.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/demo_files.h"
#include "race/history.h"
#include "race/race_seams.h"
#include "race/race_step.h"
#include "race/robot_roster.h"
#include "race/timing.h"
#include "tests/support/old_demos.h"
#include "tests/support/demo_race.h"
#include "tests/support/track_fakes.h"
#include "track/track_loader.h"

namespace {

// DV_TEST_TMP_DIR has to be a string literal, since it is joined to "user/" by plain
// concatenation. DEMOS is built from USER, so the two must keep this order.
const std::string USER = DV_TEST_TMP_DIR "user/";
const std::string DEMOS = USER + "Dirtvale/demos/";

// Reads through unsigned char so that a byte of 0x80 or more isn't sign-extended into the higher
// ones; the top byte is widened before its shift because an int could overflow there. The caller
// sees to it that four bytes exist at the offset.
uint32_t le32(const std::string& s, size_t at) {
    const unsigned char* p = (const unsigned char*)s.data() + at;
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// A chunk's offset is that of its 9-byte head: a 4-byte length word, a 4-byte tick and a type
// byte. The length is already unchained and counts the payload alone, which starts at offset + 9.
struct Chunk {
    size_t at;
    uint32_t length, tick;
    int type;
};

// The chunks from `from` to the end of the file, following the chain.
std::vector<Chunk> chunks_of(const std::string& file, size_t from) {
    std::vector<Chunk> out;
    uint32_t previous = 0;
    // A tail shorter than a chunk head is ignored. A chunk whose length runs past the end is still
    // listed, so callers compare the last chunk's end with the file size.
    for (size_t at = from; at + 9 <= file.size();) {
        // The stored word is this length XOR the one before, with 0 before the first. For payloads
        // of 132 and 528 bytes the words are 132 and 660, and 660 ^ 132 gives 528 back.
        Chunk c{at, le32(file, at) ^ previous, le32(file, at + 4), (unsigned char)file[at + 8]};
        out.push_back(c);
        previous = c.length;
        at += 9 + c.length;
    }
    return out;
}

// Bytes of a version-6 header of `riders` riders.
size_t header_size(const std::string& file, int riders) {
    // Two lines for the race and the track, then four per rider, so three riders make 14 lines.
    // The header must be complete: a newline that isn't found gives npos, and npos + 1 starts the
    // search again at 0.
    size_t at = 0;
    for (int line = 0; line < 2 + 4 * riders; line++) at = file.find('\n', at) + 1;
    return at;
}

// Matches part of a line anywhere in the ring, old messages included, so a test clears the ring
// before it provokes the message it looks for.
bool message_posted(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}

const RosterRow* roster_row_numbered(const char* number) {
    for (int i = 0; i < ROBOT_ROSTER_ROWS; i++)
        if (!strcmp(robot_roster[i].number, number)) return &robot_roster[i];
    return nullptr;
}

// Tests swap global hooks, and a failed ASSERT leaves a test body at once, so the standard seams
// and art services are put back here and not at the end of each test.
struct DemoFiles : DemoRaceTest {
    void TearDown() override {
        DemoRaceTest::TearDown();
        race_seams = &headless_race_seams;
        set_art_services(nullptr);
    }
    // Recording and playing differ in two flags of start_race: the third argument records, the
    // second plays a demo.
    static void record(const std::vector<int>& kinds, int laps = 3) {
        std::vector<int> l = line_up(kinds);
        start_race(l.data(), 0, 1, 0, laps, 2);
    }
    // The line-up is empty because the riders come from the demo; when none can be opened, the
    // race starts with a single robot instead.
    static void play(int laps = 3) {
        std::vector<int> l = line_up({});
        start_race(l.data(), 1, 0, 0, laps, 2);
    }
    static void steps_to(int tick) {
        while (race_tick < tick) step_race();
    }
};

}  // namespace

// Bikes whose skins are textures the fakes name.
void fake_bike_visuals(BikeInstance* b, const char* rider, const char* head, const char* bike, const char* wheels) {
    // A null name gives texture 0 without a call to the loader.
    b->rider_texture = rider ? art_load_texture(rider) : 0;
    b->head_texture = head ? art_load_texture(head) : 0;
    b->bike_texture = bike ? art_load_texture(bike) : 0;
    b->wheels_texture = wheels ? art_load_texture(wheels) : 0;
}

TEST_F(DemoFiles, WriterHeaderAndChunksOfThreeRobots) {
    install_fake_art_services();
    fake_art_services.load_bike_visuals = fake_bike_visuals;
    record({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT});
    ASSERT_NE(demo_writer, nullptr);
    steps_to(16);
    // Rider 2's sample at tick 16 is the last entry of the last chunk, so these bytes must end the
    // file. They are copied while the race still stands at that tick.
    uint8_t newest[SNAPSHOT_BYTES];
    memcpy(newest, history[2].records[history[2].newest], SNAPSHOT_BYTES);
    stop_demo_recording();
    const std::string file = read_fixture_file(DEMOS + "default.dvdemo");

    // The header: the race, the track, then each robot's roster strings.
    std::string header = "DV06 3 0 3 " + std::to_string(race_start_tick) + "\nsample\n";
    // The rider's number is the key back to his roster row, from which the expected strings are
    // taken. The first line goes bike, body, bike skin, wheels, head; number, name and an empty
    // line follow.
    for (int k = 0; k < 3; k++) {
        const RosterRow* row = roster_row_numbered(bike_number(riders[k]));
        ASSERT_NE(row, nullptr);
        header += std::string(alias_bike_name(row->bike)) + "|" + row->body_skin + "|" + row->bike_skin + "|" +
                  row->wheel_skin + "|" + row->head_skin + "\n" + row->number + "\nRoborider\n\n";
    }
    // The chunks are searched from the end of this expected header, so a mismatch has to stop the
    // test before the walk starts in the wrong place.
    ASSERT_EQ(file.substr(0, header.size()), header);

    // The start's forced chunk (one sample each, its first word its own
    // length), then at tick 16 the four samples of each rider in rider order.
    std::vector<Chunk> chunks = chunks_of(file, header.size());
    ASSERT_EQ(chunks.size(), 2u);
    // Nothing precedes the first chunk in the chain, so its raw word is its plain length: three
    // entries of 44 bytes, 132.
    EXPECT_EQ(le32(file, chunks[0].at), 3u * 44);
    EXPECT_EQ(chunks[0].tick, 0u);
    EXPECT_EQ(chunks[1].length, 12u * 44);
    EXPECT_EQ(chunks[1].tick, 16u);
    EXPECT_EQ(chunks[1].at + 9 + chunks[1].length, file.size());
    for (const Chunk& c : chunks) EXPECT_EQ(c.type, 1);
    for (int e = 0; e < 12; e++) {
        // An entry is a rider byte, a 4-byte tick and the snapshot. Entry 6, for example, must
        // belong to rider 1 (6 / 4) and carry tick 12, which is 4 * (2 + 1).
        const size_t at = chunks[1].at + 9 + 44 * e;
        EXPECT_EQ((unsigned char)file[at], e / 4);
        EXPECT_EQ(le32(file, at + 1), 4u * (e % 4 + 1));
    }
    EXPECT_EQ(file.substr(file.size() - SNAPSHOT_BYTES), std::string((const char*)newest, SNAPSHOT_BYTES));
}

TEST_F(DemoFiles, RecordedSlotsFollowTheRaceAndNumberInSlotOrder) {
    start({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT});
    // The kinds are overwritten after the start, so one line-up holds a local rider, a history
    // rider and two robots for the rule to tell apart.
    rider_kinds[0] = SLOT_LOCAL;
    rider_kinds[2] = SLOT_HISTORY;
    // A history rider is recorded online but not offline. The local rider is left out when online
    // without a race entry, and an empty slot is left out in all three cases.
    const struct {
        const char* what;
        int socket, entry;
        bool recorded[5];       // slots 0..3 and the empty slot 4
    } cases[] = {
        {"offline", -1, NO_SLOT, {true, true, false, true, false}},
        {"online, racing", 7, 1, {true, true, true, true, false}},
        {"online, watching", 7, NO_SLOT, {false, true, true, true, false}},
    };
    for (const auto& c : cases) {
        net_socket = c.socket;
        race_entry_slot = c.entry;
        for (int s = 0; s < 5; s++) EXPECT_EQ(demo_slot_recorded(s) != 0, c.recorded[s]) << c.what << ", slot " << s;
    }
    // Back to offline before recording, as the file checked below depends on slot 2 being skipped.
    net_socket = -1;
    race_entry_slot = NO_SLOT;

    // Offline the history rider in slot 2 is left out: slot 3 is rider 2.
    start_demo_recording();
    // Passing 1 writes the single waiting sample of each rider as a chunk at once, without waiting
    // for four.
    record_demo_states(1);
    stop_demo_recording();
    const std::string file = read_fixture_file(DEMOS + "default.dvdemo");
    EXPECT_EQ(file.substr(0, 7), "DV06 3 ");
    std::vector<Chunk> chunks = chunks_of(file, header_size(file, 3));
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].length, 3u * 44);
    for (int e = 0; e < 3; e++) EXPECT_EQ((unsigned char)file[chunks[0].at + 9 + 44 * e], e);
    // 88 skips two entries of 44 bytes and 5 skips the third one's rider byte and tick. What
    // follows must be slot 3's snapshot, although the entry is numbered 2.
    EXPECT_EQ(file.substr(chunks[0].at + 9 + 88 + 5, SNAPSHOT_BYTES),
              std::string((const char*)history[3].records[history[3].newest], SNAPSHOT_BYTES));
}

TEST_F(DemoFiles, TheChainWalksBackOverAWholeFileToTheHeaderEnd) {
    record({LINEUP_ROBOT, LINEUP_ROBOT});
    // Chunks of equal length have a stored word of 0, since 528 ^ 528 is 0. The text every 50
    // ticks breaks such runs, so the walk back has to undo real changes of length.
    while (race_tick < 400) {
        step_race();
        if (race_tick % 50 == 0) write_demo_text("a chat line between the chunks");
    }
    stop_demo_recording();
    const std::string file = read_fixture_file(DEMOS + "default.dvdemo");
    const int64_t header_end = (int64_t)header_size(file, 2);
    std::vector<Chunk> forward = chunks_of(file, (size_t)header_end);
    ASSERT_GT(forward.size(), 30u);
    ASSERT_EQ(forward.back().at + 9 + forward.back().length, file.size());
    // Backwards from the end, knowing only the last chunk's length.
    uint32_t previous = forward.back().length;
    // Signed, so that a wrong length which steps back past the start gives a small or negative
    // offset that the check in the loop catches.
    int64_t at = (int64_t)file.size();
    std::vector<size_t> back;
    while (at > header_end) {
        at -= previous + 9;
        ASSERT_GE(at, header_end);
        back.push_back((size_t)at);
        // The word holds this length XOR the previous one, so XOR with this length leaves the
        // previous. Lengths 132, 528, 528 unwind as 528 ^ 0 = 528, then 528 ^ 660 = 132, then 132
        // ^ 132 = 0; that closing 0 marks the first chunk.
        previous ^= le32(file, (size_t)at);
    }
    EXPECT_EQ(at, header_end);
    EXPECT_EQ(previous, 0u);
    ASSERT_EQ(back.size(), forward.size());
    for (size_t i = 0; i < back.size(); i++) EXPECT_EQ(back[i], forward[forward.size() - 1 - i].at);
}

TEST_F(DemoFiles, BackupsMoveOnAndTheConsoleNamesTheDemo) {
    // Each file's content tells where it came from, and 01 is missing on purpose, to show that a
    // gap in the numbers doesn't stop the others from moving.
    write_fixture_file(DEMOS + "default.dvdemo", "d");
    write_fixture_file(DEMOS + "default00.dvdemo", "0");
    write_fixture_file(DEMOS + "default02.dvdemo", "old 2");
    demo_backup_count = 3;
    start_demo_recording();
    stop_demo_recording();
    // 01 -> 02 had nothing to move and left 02 alone; the rest moved on.
    EXPECT_EQ(read_fixture_file(DEMOS + "default02.dvdemo"), "old 2");
    EXPECT_EQ(read_fixture_file(DEMOS + "default01.dvdemo"), "0");
    EXPECT_EQ(read_fixture_file(DEMOS + "default00.dvdemo"), "d");
    EXPECT_EQ(read_fixture_file(DEMOS + "default.dvdemo").substr(0, 4), "DV06");
    // Now no number is missing, so each file moves up by one and the content of 02 is overwritten:
    // "old 2" is gone and the first recording arrives in 00.
    start_demo_recording();
    stop_demo_recording();
    EXPECT_EQ(read_fixture_file(DEMOS + "default02.dvdemo"), "0");
    EXPECT_EQ(read_fixture_file(DEMOS + "default01.dvdemo"), "d");
    EXPECT_EQ(read_fixture_file(DEMOS + "default00.dvdemo").substr(0, 4), "DV06");

    demo_backup_count = 0;
    start_demo_recording();
    // The name is set while the recording runs. Stopping moves default.dvdemo to it and then
    // clears it, so that the next recording doesn't take the same name.
    strcpy(demo_name, "race.dvdemo");
    stop_demo_recording();
    EXPECT_EQ(read_fixture_file(DEMOS + "race.dvdemo").substr(0, 4), "DV06");
    EXPECT_FALSE(fixture_exists(DEMOS + "default.dvdemo"));
    EXPECT_EQ(demo_name[0], 0);

    clear_message_ring();
    start_demo_recording();
    // A name that leads out of the demos folder is refused: the recording stays under its default
    // name, the console is told, and the name is cleared all the same.
    strcpy(demo_name, "../escaped.dvdemo");
    stop_demo_recording();
    EXPECT_TRUE(fixture_exists(DEMOS + "default.dvdemo"));
    EXPECT_FALSE(fixture_exists(USER + "Dirtvale/escaped.dvdemo"));
    EXPECT_TRUE(message_posted("demo name was refused"));
    EXPECT_EQ(demo_name[0], 0);
}

TEST_F(DemoFiles, APlayedDemoGivesBackItsRidersSamplesAndTexts) {
    record({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT});
    const int start_tick = race_start_tick;
    std::string numbers[3];
    for (int k = 0; k < 3; k++) numbers[k] = bike_number(riders[k]);
    while (race_tick < 304) {       // the last chunk is written at 304
        step_race();
        if (race_tick == 200) write_demo_text("checkered flag ahead");
    }
    // Keyed by tick, since the place of a sample in the ring says nothing about its time; a
    // negative tick marks an empty place. This must be copied before playing, which fills the same
    // rings.
    std::vector<std::map<int, std::string>> recorded(3);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < HISTORY_SAMPLES; i++)
            if (history[k].ticks[i] >= 0)
                recorded[k][history[k].ticks[i]] = std::string((const char*)history[k].records[i], SNAPSHOT_BYTES);
    // Samples at ticks 0, 4, ... 304 make 304 / 4 + 1 = 77, so the ring has dropped none of them
    // and the comparison covers the whole race.
    ASSERT_EQ(recorded[0].size(), 77u);

    race_tick = 12345;      // the first chunk sets the clock
    clear_message_ring();
    play();
    ASSERT_EQ(demo_rider_count, 3);
    EXPECT_EQ(demo_version_playing(), 6);
    EXPECT_EQ(race_tick, 0);
    EXPECT_EQ(race_start_tick, start_tick);
    EXPECT_STREQ(track_folder, "sample");
    for (int k = 0; k < 3; k++) {
        ASSERT_NE(riders[k], nullptr);
        EXPECT_EQ(rider_kinds[k], SLOT_HISTORY);
        EXPECT_EQ(demo_rider_slot[k], k);
        EXPECT_EQ(numbers[k], demo_riders[k].number);
        EXPECT_STREQ(remote_riders[k].name, "Roborider");
    }
    EXPECT_EQ(riders[3], nullptr);
    int shown_at = -1;
    while (race_tick < 304) {
        step_race();
        if (shown_at < 0 && message_posted("checkered flag ahead")) shown_at = race_tick;
    }
    // Shown when read: at most 64 ticks (and one chunk) before its tick.
    EXPECT_LT(shown_at, 200);
    // The lower bound is 120. It also catches a text that was never shown, because -1 would pass
    // the check above.
    EXPECT_GE(shown_at, 200 - 64 - 16);
    for (int k = 0; k < 3; k++) {
        std::map<int, std::string> played;
        for (int i = 0; i < HISTORY_SAMPLES; i++)
            if (history[k].ticks[i] >= 0)
                played[history[k].ticks[i]] = std::string((const char*)history[k].records[i], SNAPSHOT_BYTES);
        // Equal sizes rule out extra samples, and the loop then finds missing or changed ones. The
        // count is tested first there, since [] would insert a missing tick.
        EXPECT_EQ(played.size(), recorded[k].size()) << "rider " << k;
        for (const auto& [tick, bytes] : recorded[k])
            EXPECT_TRUE(played.count(tick) && played[tick] == bytes) << "rider " << k << " tick " << tick;
    }
}

TEST_F(DemoFiles, HeaderFieldsAreCheckedAndOptionalOnesDefault) {
    const std::string path = DEMOS + "fields.dvdemo";
    write_fixture_file(path,
                       "DV06 2 0\nsample\n"
                       "cr125|@riders/rider_body-teal.png|../../etc/passwd|@wheels/wheels-gold.png\n1234\nLong Name\n"
                       "comment line\n\n"
                       "/abs/bike\n7\nSeven\n\n");
    // demo_argument points into the path's own buffer, so the string has to outlive each use of it
    // and stay unchanged.
    demo_argument = path.c_str();
    race_extra_laps = 5;
    ASSERT_EQ(open_demo(), 1);
    EXPECT_EQ(demo_rider_count, 2);
    EXPECT_EQ(race_extra_laps, 5);     // three numbers: the laps stay
    // The fourth number is absent too, and the start tick then becomes 1792.
    EXPECT_EQ(race_start_tick, 1792);
    EXPECT_STREQ(demo_reader.track, "sample");
    const RemoteRider& a = demo_riders[0];
    EXPECT_STREQ(a.bike, "cr125");
    EXPECT_STREQ(a.body_skin, "@riders/rider_body-teal.png");
    EXPECT_EQ(a.bike_skin, nullptr);   // refused
    EXPECT_STREQ(a.wheel_skin, "@wheels/wheels-gold.png");
    EXPECT_EQ(a.head_skin, nullptr);   // missing
    // The file says 1234; the number is cut to three characters.
    EXPECT_STREQ(a.number, "123");
    EXPECT_STREQ(a.name, "Long Name");
    // The bike is refused for being a path, but the rider is kept with his number and name, and
    // the count stays 2.
    EXPECT_EQ(demo_riders[1].bike, nullptr);
    EXPECT_STREQ(demo_riders[1].name, "Seven");
    const std::string header = read_fixture_file(path);
    EXPECT_EQ(demo_reader.header_end, (int64_t)header.size());
}

TEST_F(DemoFiles, MalformedHeadersOpenNothingAndTheRaceStartsWithoutThem) {
    // A complete, valid rider, so that most of the cases below fail for the reason they name and
    // not for the rider's lines.
    const std::string lone = "450sxf(2016)||||\n7\nName\n\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not a demo", "XX06 1 0 3 100\nsample\n" + lone},
        {"two numbers", "DV06 1\nsample\n" + lone},
        {"version 7", "DV07 1 0 3 100\nsample\n" + lone},
        {"version 3", "DV03 1 0 3 100\nsample\n" + lone},
        {"161 riders", "DV06 161 0 3 100\nsample\n" + lone},
        {"-1 riders", "DV06 -1 0 3 100\nsample\n" + lone},
        {"no blank line at the end", "DV06 1 0 3 100\nsample\n450sxf(2016)||||\n7\nName\n"},
        {"no newline at the end", "DV05 1 0 3 100\nsample\n450sxf(2016)||||\n7"},
        {"a rider short", "DV06 2 0 3 100\nsample\n" + lone},
        {"line over 1023 bytes", "DV06 1 0 3 100" + std::string(1100, ' ') + "\nsample\n" + lone},
        {"no track", "DV06 0 0 3 100\n"},
        {"empty track", "DV06 0 0 3 100\n\n"},
        {"refused track", "DV06 0 0 3 100\n../sample\n"},
        {"v5 rider without number", "DV05 1 0 3 100\nsample\n450sxf(2016)||||\n"},
        {"empty file", ""},
    };
    const std::string path = DEMOS + "bad.dvdemo";
    demo_argument = path.c_str();
    for (const auto& c : cases) {
        write_fixture_file(path, c.text);
        EXPECT_EQ(open_demo(), 0) << c.what;
        // A header can fail late: with a rider short, the first rider has been read in full by
        // then. The count, version, track and rider strings must all be back to empty.
        EXPECT_EQ(demo_rider_count, 0) << c.what;
        EXPECT_EQ(demo_version_playing(), 0) << c.what;
        EXPECT_EQ(demo_reader.track, nullptr) << c.what;
        EXPECT_EQ(demo_riders[0].bike, nullptr) << c.what;
        // The Track option's track and a lone robot for the empty line-up.
        play();
        EXPECT_STREQ(track_folder, "sample") << c.what;
        ASSERT_NE(riders[0], nullptr) << c.what;
        EXPECT_EQ(rider_kinds[0], SLOT_ROBOT) << c.what;
        EXPECT_EQ(riders[1], nullptr) << c.what;
    }
    const std::string missing = DEMOS + "missing.dvdemo";
    demo_argument = missing.c_str();
    EXPECT_EQ(open_demo(), 0);
    // The strings it pointed into end with this test.
    demo_argument = nullptr;
}

TEST_F(DemoFiles, BadChunksEndOrSkipQuietly) {
    // One rider; chunks: entries for riders without a slot, a length that
    // is no multiple of 44, an unknown type, a tick beyond 2^30, then a
    // chunk that would have been read.
    std::string file = "DV06 1 0 3 100\nsample\n450sxf(2016)||||\n7\nName\n\n";
    uint32_t previous = 0;
    auto u32 = [](uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; };
    // The length word is chained exactly as the reader undoes it, which keeps the later chunks
    // reachable after one that is skipped.
    auto chunk = [&](uint32_t tick, int type, const std::string& payload) {
        file += u32((uint32_t)payload.size() ^ previous) + u32(tick) + (char)type + payload;
        previous = (uint32_t)payload.size();
    };
    // One byte, four bytes and 39 bytes of filler make the 44 of a state entry.
    auto entry = [&](int index, uint32_t tick) { return std::string(1, (char)index) + u32(tick) + std::string(39, '\x40'); };
    // Riders 1 and 200 have no slot, so their entries are dropped while ticks 10 and 14 of rider 0
    // stay. The chunk's own tick, 10, also sets the clock when play starts.
    chunk(10, 1, entry(0, 10) + entry(1, 10) + entry(200, 10) + entry(0, 14));
    // The payload is 44 + 3 = 47 bytes. The whole chunk is skipped, its valid first entry
    // included, so tick 20 must not turn up.
    chunk(20, 1, entry(0, 20) + "xyz");
    chunk(24, 9, std::string(100, 'q'));
    // Here just the one entry is dropped: 0x80000000 is no valid tick, while tick 28 beside it is
    // kept.
    chunk(28, 1, entry(0, 28) + entry(0, 0x80000000u));
    // A chunk tick past 2^30 ends the reading for good, so the sound chunk at 36 after it is never
    // reached.
    chunk(0x40000001u, 1, entry(0, 32));
    chunk(36, 1, entry(0, 36));
    const std::string path = DEMOS + "chunks.dvdemo";
    write_fixture_file(path, file);
    demo_argument = path.c_str();
    play();
    ASSERT_EQ(demo_rider_count, 1);
    EXPECT_EQ(race_tick, 10);
    steps_to(200);
    std::vector<int> ticks;
    for (int i = 0; i < HISTORY_SAMPLES; i++)
        if (history[0].ticks[i] >= 0) ticks.push_back(history[0].ticks[i]);
    std::sort(ticks.begin(), ticks.end());
    EXPECT_EQ(ticks, (std::vector<int>{10, 14, 28}));
    EXPECT_TRUE(demo_reader.ended);

    // A chunk running past the end of the file ends reading too.
    file.resize(file.size() - 60);
    // The last two chunks take 9 + 44 = 53 bytes each. Cutting 60 removes the last one and 7 bytes
    // of the one before, which is left with 37 of the 44 payload bytes it announces.
    write_fixture_file(path, file);
    play();
    steps_to(200);
    EXPECT_TRUE(demo_reader.ended);
}

namespace {

// A record at a point that moves with the tick: x and z codes along the
// track's box, y at the middle, both quaternions the identity.
std::vector<uint8_t> moving_record(int tick, int rider) {
    // Positions are three 24-bit codes, low byte first. A tick adds 256 to x, so a rider's records
    // all differ even though the byte at 36 repeats after 256 ticks.
    std::vector<uint8_t> r(SNAPSHOT_BYTES, 128);
    const uint32_t x = 0x600000 + tick * 256 + rider * 0x10000, y = 0x800000, z = 0x700000;
    const uint32_t p[3] = {x, y, z};
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) r[3 * a + b] = (uint8_t)(p[a] >> (8 * b));
    // Each quaternion is four 16-bit values, low byte first: 0xffff for the first and 0x7fff, the
    // middle of the range, for the other three.
    for (int q : {9, 26}) {
        r[q] = r[q + 1] = 0xff;
        for (int c = 2; c < 8; c += 2) r[q + c] = 0xff, r[q + c + 1] = 0x7f;
    }
    r[36] = (uint8_t)tick;
    return r;
}

// Static, because the seam is given a plain function that can't carry an object. The map therefore
// outlives a pass and is cleared for each version.
struct GainLog {
    static std::map<int, float> last;
    static void set(int slot, float gain) { last[slot] = gain; }
};
std::map<int, float> GainLog::last;

}  // namespace

TEST_F(DemoFiles, OldDemosPlayAndSeekByOffset) {
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        const int ticks = 400, size = demo_record_size(version);
        std::vector<std::vector<std::vector<uint8_t>>> records(ticks);
        for (int t = 0; t < ticks; t++) records[t] = {moving_record(t, 0), moving_record(t, 1)};
        const std::vector<OldDemoRider> two = {{"450sxf(2016)||||", "7"}, {"cr125", "12"}};
        const std::string path = DEMOS + "old.dvdemo";
        write_fixture_file(path, old_demo_bytes(version, "sample", two, records, 0, 2, 900, 10));
        // A copy of the headless seams with one function replaced, so the shared set stays as it
        // was.
        RaceSeams seams = headless_race_seams;
        seams.set_engine_gain = GainLog::set;
        race_seams = &seams;
        GainLog::last.clear();
        demo_argument = path.c_str();
        play();
        ASSERT_EQ(demo_rider_count, 2);
        EXPECT_EQ(demo_version_playing(), version);
        EXPECT_EQ(race_start_tick, 900);
        // The 2 comes from the file's header and wins over the 3 that play passes.
        EXPECT_EQ(race_extra_laps, 2);
        // The record of tick t of rider d in slot d's ring at tick t.
        auto ring_holds = [&](int slot, int t) {
            // A version 4 record is stored in converted form, so the expected bytes go through the
            // same conversion and are padded with zeros to a full snapshot.
            for (int i = 0; i < HISTORY_SAMPLES; i++)
                if (history[slot].ticks[i] == t) {
                    std::vector<uint8_t> want = version == 4 ? format4_record(records[t][slot]) : records[t][slot];
                    want.resize(SNAPSHOT_BYTES, 0);
                    return std::vector<uint8_t>(history[slot].records[i], history[slot].records[i] + SNAPSHOT_BYTES) ==
                           want;
                }
            return false;
        };
        // Right at the start the records up to 8 ticks ahead of the clock have been read.
        for (int t = 0; t <= 8; t++) EXPECT_TRUE(ring_holds(1, t)) << t;
        steps_to(100);
        EXPECT_TRUE(ring_holds(0, 100) && ring_holds(1, 107));
        EXPECT_EQ(GainLog::last[1], 1.0f);

        seek_demo(-0.2);      // t = 100 - 25.6 - 1
        // A second is 128 ticks, so 0.2 s back is 25.6 ticks and 100 - 25.6 - 1 = 73.4. Reading
        // restarts at record 73 and the clock stands one tick later.
        EXPECT_EQ(race_tick, 74);
        EXPECT_TRUE(ring_holds(0, 73) && ring_holds(1, 73) && ring_holds(1, 81));
        // Tick 72 was in the ring before the seek, so its absence shows that seeking drops the old
        // samples.
        EXPECT_FALSE(ring_holds(0, 72));
        seek_demo(1.0);       // by offset too: t = 74 + 128 - 1
        EXPECT_EQ(race_tick, 202);
        EXPECT_TRUE(ring_holds(0, 201) && ring_holds(1, 209));
        // At tick 202 the reader is 8 ticks ahead, so records 0 to 210 lie behind it: 211 ticks of
        // two riders each. The product is widened to 64 bits like the position itself.
        EXPECT_EQ(demo_reader.read_position, demo_reader.header_end + (int64_t)211 * 2 * size);

        // The last record is short: that rider's engine goes quiet.
        steps_to(ticks);
        // In the last tick rider 0's record is whole and rider 1's is cut, so one engine keeps its
        // gain while the other goes to 0 and its sample isn't stored.
        EXPECT_EQ(GainLog::last[0], 1.0f);
        EXPECT_EQ(GainLog::last[1], 0.0f);
        EXPECT_TRUE(ring_holds(0, ticks - 1));
        EXPECT_FALSE(ring_holds(1, ticks - 1));

        // A seek beyond what the file holds changes nothing but is harmless.
        seek_demo(1e7);
        // 1e7 seconds is 1.28e9 ticks, which still fits an int, but the byte offset it leads to is
        // beyond 32 bits.
        EXPECT_GE(race_tick, ticks);
        // The seams belong to this pass of the loop, so the global must let go of them before they
        // end.
        race_seams = &headless_race_seams;
    }
}
