// Engine sound set-up: the description by class, the ".braap" search and
// lines, the pipe taps, SOUNDTABLE files shared and refused.
#include "frontend/engine_sound.h"

#include "engine/file_system.h"
#include "engine/streams.h"
#include "frontend/engine_sound_test_support.h"
#include "physics/bike_instance.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test starts with no cached tables, an empty "t" folder, a fresh 250f bike and a zeroed
// sound. The world is opened once for the whole suite, so a test must not rely on files or tables
// of the one before.
class EngineSoundSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_engine_sound_world(); }
    void SetUp() override {
        // Tables are cached by name. One left from an earlier test would be found again without
        // its file being read.
        free_engine_sound_tables();
        remove_fixture_tree(std::string(data_root(0)) + "t");
        bike = ride_new_bike("kx250f(2016)", 256, 256);
        // Zeroed so that the values checked later come from the set-up and not from leftover
        // memory.
        memset(&sound, 0, sizeof sound);
    }
    void TearDown() override { free_bike(bike); }
    // A file "@t/<name>" in the user's folder.
    static void put(const std::string& name, const std::string& bytes) {
        // A failed assertion leaves this helper but not the test that called it, which goes on
        // with the failure recorded.
        ASSERT_TRUE(write_fixture_file(std::string(data_root(0)) + "t/" + name, bytes));
    }
    // Sets the bike's sound up from a description file of these lines.
    const EngineSoundTemplate& with_braap(const std::string& lines) {
        // The set-up is given the skin name "@t/bike.png" and swaps its ending, which leads it to
        // this file.
        put("bike.braap", lines);
        setup_engine_sound(&sound, bike, "@t/bike.png");
        // The reference points into the fixture's sound, so the next call overwrites what an
        // earlier one returned.
        return sound.sound_template;
    }
    BikeInstance* bike = nullptr;
    EngineSound sound;
};

TEST_F(EngineSoundSetup, TheBuiltInDescriptionFollowsTheEngineClass) {
    // A trailing "f" chooses the four-stroke and "50" must match as a whole: "5" and "500" both
    // fall to the two-stroke.
    struct Case {
        const char* engine_class;
        const EngineSoundTemplate* expected;
    } cases[] = {{"450f", &four_stroke_template}, {"250f", &four_stroke_template}, {"f", &four_stroke_template},
                 {"450", &two_stroke_template},   {"125", &two_stroke_template},   {"250", &two_stroke_template},
                 {"50", &fifty_cc_template},      {"5", &two_stroke_template},     {"500", &two_stroke_template}};
    // A file that is found but sets nothing ends the search before the class's default file, so
    // the built-in values show through.
    put("bike.braap", "# nothing but a comment\n");
    for (const Case& c : cases) {
        bike->definition.class_name = c.engine_class;
        setup_engine_sound(&sound, bike, "@t/bike.png");
        const EngineSoundTemplate& t = sound.sound_template;
        // Compares pointers: the description refers to the shared table and does not copy it.
        EXPECT_EQ(t.sound_table, c.expected->sound_table) << c.engine_class;
        EXPECT_EQ(t.cycles_per_revolution, c.expected->cycles_per_revolution) << c.engine_class;
        EXPECT_EQ(t.load_low, c.expected->load_low) << c.engine_class;
        EXPECT_EQ(t.load_high, c.expected->load_high) << c.engine_class;
        // A description without a pipe line leaves the resonance silent.
        for (const PipeTap& tap : t.taps) EXPECT_EQ(tap.gain, 0.0f) << c.engine_class;
    }
    EXPECT_EQ(four_stroke_template.cycles_per_revolution, 0.5f);
    EXPECT_EQ(two_stroke_template.cycles_per_revolution, 1.0f);
    EXPECT_EQ(fifty_cc_template.load_high, 1.5f);
    EXPECT_STREQ(four_stroke_template.sound_table->name, "default_four_stroke");
    EXPECT_STREQ(fifty_cc_template.sound_table->name, "default_two_stroke");

    // No bike: the four-stroke description with its own pipe, and the start
    // values of the synthesis.
    setup_engine_sound(&sound, nullptr, nullptr);
    // With no bike there is no description file to silence the taps, so the built-in pipe delay of
    // 386 remains.
    EXPECT_EQ(sound.sound_template.sound_table, four_stroke_template.sound_table);
    EXPECT_EQ(sound.sound_template.taps[0].delay, 386);
    // 11025 samples are 0.25 s at 44100 Hz, the lead the writer starts with.
    EXPECT_EQ(sound.write_position, 11025);
    EXPECT_EQ(sound.cycle_frequency, 10.0f);
    EXPECT_EQ(sound.previous_rpm, 1000.0f);
    EXPECT_EQ(sound.volume_factor, 1.0f);
    EXPECT_EQ(sound.voice, nullptr);   // no sound device
    EXPECT_EQ(sound.grains[0].samples, four_stroke_template.sound_table->cells[0].samples);
}

TEST_F(EngineSoundSetup, TheBuiltInTablesHoldTheirWaveforms) {
    // Run for its side effect: the built-in templates are looked at only after a set-up.
    setup_engine_sound(&sound, nullptr, nullptr);
    for (const EngineSoundTemplate* t : {&four_stroke_template, &two_stroke_template}) {
        const SoundTable* table = t->sound_table;
        ASSERT_EQ(table->rows, 1);
        ASSERT_EQ(table->columns, 2);
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(table->cells[c].sample_count, 1024);
            EXPECT_EQ(table->cells[c].grain_count, 1);
            EXPECT_EQ(table->cells[c].column_key, float(c));
        }
        // Column 0 is column 1 at a quarter of the level. Scaling by a power of two loses no bits
        // at these sizes, so exact equality holds. Every seventh sample is enough to show it.
        for (int i = 0; i < 1024; i += 7) EXPECT_EQ(table->cells[0].samples[i], table->cells[1].samples[i] * 0.25f);
    }
    // Four-stroke at t = 0: 0.5 (|sin 0.5246| - 0.5); two-stroke silent from t = 0.25.
    EXPECT_NEAR(four_stroke_template.sound_table->cells[1].samples[0], 0.5 * (sin(0.5246) - 0.5), 1e-6);
    const float* two = two_stroke_template.sound_table->cells[1].samples;
    // Sample 64 is at t = 64/1023, about 0.063, near the first peak of the sine: 1 times the fade
    // of 0.75 gives about 0.75. Sample 300 is at t = 0.29, past the end of the burst.
    EXPECT_NEAR(two[64], sin(8 * M_PI * 64 / 1023) * (1 - 4 * 64.0 / 1023), 1e-6);
    EXPECT_EQ(two[300], 0.0f);
}

TEST_F(EngineSoundSetup, TheDescriptionIsSearchedFromTheSkinName) {
    // Which file was read shows in its minimum rpm.
    struct Case {
        // These say which of the two files exist in the case. 1111 means the full skin name was
        // matched, 2222 the name without its dashed endings, and 1500 the class's default file. A
        // leading "!" is ignored, while a name without "@" or ".png", or with "..", goes straight
        // to the default.
        bool blue, stem;
        const char* skin;
        float min_rpm;
    } cases[] = {
        {true, true, "@t/yz250f-blue.png", 1111},   {false, true, "@t/yz250f-blue.png", 2222},
        {false, false, "@t/yz250f-blue.png", 1500}, {true, true, "!@t/yz250f-blue.png", 1111},
        {false, true, "@t/yz250f-works-red.png", 2222}, {true, true, "@t/yz250f-blue", 1500},
        {true, true, "t/yz250f-blue.png", 1500},    {true, true, "@t/../t/yz250f-blue.png", 1500},
    };
    for (const Case& c : cases) {
        // Clears the files of the previous case, which could otherwise answer for this one.
        remove_fixture_tree(std::string(data_root(0)) + "t");
        if (c.blue) put("yz250f-blue.braap", "minrpm 1111\n");
        if (c.stem) put("yz250f.braap", "minrpm 2222\n");
        setup_engine_sound(&sound, bike, c.skin);
        EXPECT_EQ(sound.sound_template.min_rpm, c.min_rpm) << c.skin << " " << c.blue << c.stem;
    }
    // The class default is the generated "@default250f.braap".
    Stream* s = default_braap_file(bike);
    // The stream belongs to the caller, who has to close it.
    ASSERT_NE(s, nullptr);
    close_stream(s);
    // No default file exists for this class, and the skin below has none either, so the search
    // runs out and the built-in values stay, pipe included.
    bike->definition.class_name = "350f";
    EXPECT_EQ(default_braap_file(bike), nullptr);
    setup_engine_sound(&sound, bike, "@t/none.png");
    EXPECT_EQ(sound.sound_template.min_rpm, 1000.0f);   // the built-in, unchanged
    EXPECT_EQ(sound.sound_template.taps[0].delay, 386);
}

TEST_F(EngineSoundSetup, SomeBikesHaveAPipeOfTheirOwn) {
    // Found from the bike's own skin and from a coloured skin of the same
    // bike; other bikes of the class keep the class's pipe.
    struct Case {
        const char* bike;
        bool coloured;
        int first_delay;
    } cases[] = {{"yz450f(2016)", false, 417}, {"yz450f(2016)", true, 417}, {"crf450(2016)", false, 386},
                 {"cr125", true, 123},         {"kx125", false, 135}};
    for (const Case& c : cases) {
        // A second bike beside the fixture's own, so the loop frees it itself.
        BikeInstance* other = ride_new_bike(c.bike, 256, 256);
        std::string skin = other->definition.bike_skin_file;
        // Drops the first character and the four of ".png": a name of the form "@cr125.png"
        // becomes "@bikes/cr125-blue.png".
        if (c.coloured) skin = "@bikes/" + skin.substr(1, skin.size() - 5) + "-blue.png";
        setup_engine_sound(&sound, other, skin.c_str());
        EXPECT_EQ(sound.sound_template.taps[0].delay, c.first_delay) << skin;
        // The built-in tables have a single row, so any other count shows that a table file was
        // read.
        EXPECT_NE(sound.sound_template.sound_table->rows, 1) << skin;   // the class's generated table
        free_bike(other);
    }
}

TEST_F(EngineSoundSetup, PipeTapsAreRoundTripsAlongThePipe) {
    const int SILENT = -1;   // the delay the start of every file gives the tap
    struct Tap {
        int index, delay;
        float gain;
    };
    // The first tap is the round trip over the whole length: 2 * 5 / 1140.63 * 44100 = 386.6, cut
    // to 386. The last tap is shorter by the second number: 2 * (5 - 0.918) gives 315.6, cut to
    // 315. The gain is shared among the taps in use, so sixteen get -0.85 / 16 each and a single
    // one gets the full 0.5.
    struct Case {
        const char* line;
        Tap taps[3];
    } cases[] = {
        {"pipe 5 0.918 -0.85 0 15", {{0, 386, -0.85f / 16}, {15, 315, -0.85f / 16}, {7, 354, -0.85f / 16}}},
        {"pipe 4", {{0, 309, -0.85f / 16}, {15, 238, -0.85f / 16}, {8, 272, -0.85f / 16}}},
        // Only tap 3; the others stay as the file's start silenced them.
        {"pipe 2 1 0.5 3 3", {{3, 154, 0.5f}, {2, SILENT, 0}, {4, SILENT, 0}}},
        // Taps clamped into 0..15, the last to at least the first.
        {"pipe 2 1 0.5 20 4", {{15, 154, 0.5f}, {14, SILENT, 0}, {0, SILENT, 0}}},
        {"pipe 2 1 0.5 -4 0", {{0, 154, 0.5f}, {1, SILENT, 0}, {15, SILENT, 0}}},
        // Delays stay inside the ring.
        {"pipe 1e9", {{0, 32767, -0.85f / 16}, {15, 32767, -0.85f / 16}, {5, 32767, -0.85f / 16}}},
        {"pipe -3", {{0, 0, -0.85f / 16}, {15, 0, -0.85f / 16}, {9, 0, -0.85f / 16}}},
        // Not finite, or no length: the taps are not changed.
        {"pipe nan 1", {{0, SILENT, 0}, {15, SILENT, 0}, {3, SILENT, 0}}},
        {"pipe 3 inf", {{0, SILENT, 0}, {15, SILENT, 0}, {3, SILENT, 0}}},
        {"pipe 3 1 1e39", {{0, SILENT, 0}, {15, SILENT, 0}, {3, SILENT, 0}}},
        {"pipe", {{0, SILENT, 0}, {15, SILENT, 0}, {3, SILENT, 0}}},
        {" pipe 4", {{0, SILENT, 0}, {15, SILENT, 0}, {3, SILENT, 0}}},
        {"pipe 4 # pipe 2", {{0, 309, -0.85f / 16}, {15, 238, -0.85f / 16}, {8, 272, -0.85f / 16}}},
    };
    // Repeats the silencing at the start of a file. It changes the delays as well as the gains, so
    // the delays expected of untouched taps are taken from here and not from the template.
    EngineSoundTemplate silenced = four_stroke_template;
    set_pipe_resonance(&silenced, 1, 1, 0, 0, 15);
    for (const Case& c : cases) {
        // Each call starts again from the built-in description, so the taps of one case do not
        // leak into the next.
        const EngineSoundTemplate& t = with_braap(std::string(c.line) + "\n");
        for (const Tap& tap : c.taps) {
            const int delay = tap.delay == SILENT ? silenced.taps[tap.index].delay : tap.delay;
            EXPECT_EQ(t.taps[tap.index].delay, delay) << c.line << " tap " << tap.index;
            EXPECT_FLOAT_EQ(t.taps[tap.index].gain, tap.gain) << c.line << " tap " << tap.index;
        }
    }
    // Straight through the setter: taps outside first..last keep theirs.
    EngineSoundTemplate t = four_stroke_template;
    // Called directly, the setter does no silencing first, so a tap outside the range keeps its
    // template delay and gain.
    set_pipe_resonance(&t, 2, 1, 0.5f, 3, 3);
    EXPECT_EQ(t.taps[3].delay, 154);
    EXPECT_EQ(t.taps[4].delay, four_stroke_template.taps[4].delay);
    EXPECT_EQ(t.taps[4].gain, four_stroke_template.taps[4].gain);
    // A length that is not finite is refused before any tap changes, even with the full range 0 to
    // 15 given.
    set_pipe_resonance(&t, NAN, 1, 0.5f, 0, 15);
    EXPECT_EQ(t.taps[4].delay, four_stroke_template.taps[4].delay);
}

TEST_F(EngineSoundSetup, SpeedListsAndNumbersReadAsTheyShould) {
    // A list ends at the first word that is not a finite number, so "1 2 x 3" gives two entries.
    // An empty list leaves the single default: 0 for bias, 1 for scale. 1e40 is too large for a
    // float and is refused like inf, so the default load limit stays.
    struct Case {
        const char* lines;
        int bias_count;
        float bias[3];
        int scale_count;
        float scale0, min_rpm, load_low, load_high;
    } cases[] = {
        {"bias 100 -100\n", 2, {100, -100}, 1, 1, 1000, -2.5f, 2.5f},
        {"bias\n", 1, {0}, 1, 1, 1000, -2.5f, 2.5f},
        {"  bias 1 2 x 3\nscale 2 3\n", 2, {1, 2}, 2, 2, 1000, -2.5f, 2.5f},
        {"bias 1 nan 3\n", 1, {1}, 1, 1, 1000, -2.5f, 2.5f},
        {"biasx 5\nscale\n", 1, {0}, 1, 1, 1000, -2.5f, 2.5f},
        {"minrpm 1800\nlowtorque -4\nhightorque 30\n", 1, {0}, 1, 1, 1800, -4, 30},
        {"minrpm nan\nlowtorque inf\nhightorque 1e40\n", 1, {0}, 1, 1, 1000, -2.5f, 2.5f},
        {"minrpm 1800 # minrpm 900\nunknown line\n\n", 1, {0}, 1, 1, 1800, -2.5f, 2.5f},
    };
    for (const Case& c : cases) {
        const EngineSoundTemplate& t = with_braap(c.lines);
        ASSERT_EQ(t.bias_count, c.bias_count) << c.lines;
        // Compares just the entries in use. The rest of the case's array is zero filler.
        for (int i = 0; i < c.bias_count; i++) EXPECT_EQ(t.bias[i], c.bias[i]) << c.lines;
        EXPECT_EQ(t.scale_count, c.scale_count) << c.lines;
        EXPECT_EQ(t.scale[0], c.scale0) << c.lines;
        EXPECT_EQ(t.min_rpm, c.min_rpm) << c.lines;
        EXPECT_EQ(t.load_low, c.load_low) << c.lines;
        EXPECT_EQ(t.load_high, c.load_high) << c.lines;
    }
    // 150 numbers are offered and the list stops at 100. The surplus is dropped without giving up
    // the line.
    std::string many = "bias";
    for (int i = 0; i < 150; i++) many += " " + std::to_string(i);
    EXPECT_EQ(with_braap(many + "\n").bias_count, 100);
}

TEST_F(EngineSoundSetup, ASharedTableIsReadOnceAndItsSamplesShared) {
    // The length is passed because the bytes include zeros, which would end a plain C string. They
    // read as little-endian 16-bit samples: 00 80 is -32768, ff 7f is 32767, 00 00 is 0, and the
    // lone 01 is dropped.
    put("a.raw", std::string("\x00\x80\xff\x7f\x00\x00\x01", 7));   // an odd last byte
    // One row and two columns, then the row key, the column keys and the cells. A cell is a remap
    // list ended by -1, a grain count and a raw file. Only -1 ends the list: the -3 before it is
    // an entry.
    put("shared.soundtable", "SOUNDTABLE 1 2\n0\n0 1\n 5 -3 -1 2 @t/a.raw\n-1 1 @t/a.raw\n");
    // The extra blanks around the name must not become part of it, or the table's name and the
    // cache lookup would differ.
    put("one.braap", "soundtable  @t/shared.soundtable  \n");
    put("two.braap", "soundtable @t/shared.soundtable\n");
    setup_engine_sound(&sound, bike, "@t/one.png");
    const SoundTable* table = sound.sound_template.sound_table;
    ASSERT_STREQ(table->name, "@t/shared.soundtable");
    EXPECT_EQ(sound_table_cache, table);
    const SoundTableCell* cells = table->cells;
    // Both cells name the same raw file, so they point at one block of samples.
    EXPECT_EQ(cells[0].samples, cells[1].samples);
    ASSERT_EQ(cells[0].sample_count, 3);
    EXPECT_EQ(cells[0].samples[0], -1.0f);
    EXPECT_EQ(cells[0].samples[1], 32767 / 32768.0f);
    EXPECT_EQ(cells[0].samples[2], 0.0f);
    // Remap entries modulo the grain count, negatives included.
    ASSERT_EQ(cells[0].remap_count, 2);
    // With 2 grains, 5 becomes 1 and -3 also becomes 1. The plain C++ remainder of -3 would be -1,
    // an index before the first grain.
    EXPECT_EQ(cells[0].remap[0], 1);
    EXPECT_EQ(cells[0].remap[1], 1);
    EXPECT_EQ(cells[1].remap, nullptr);
    EXPECT_EQ(cells[1].column_key, 1.0f);
    EXPECT_EQ(sound.grains[2].samples, cells[0].samples);

    // A second rider's file names it: the table is not read again.
    remove_fixture_tree(std::string(data_root(0)) + "t/shared.soundtable");
    EngineSound* other = new EngineSound();
    setup_engine_sound(other, bike, "@t/two.png");
    EXPECT_EQ(other->sound_template.sound_table, table);
    // The list still holds one entry: the second use added no copy.
    EXPECT_EQ(sound_table_cache->next, nullptr);
    delete other;
}

TEST_F(EngineSoundSetup, BrokenTablesAreRefusedAndThePreviousKept) {
    // 64 bytes are 32 samples, which is why the case with 33 grains below has one too many.
    put("good.raw", std::string(64, '\x10'));
    put("good.soundtable", "SOUNDTABLE 1 1 0 1 -1 1 @t/good.raw\n");
    put("empty.raw", "");
    // One sample over the limit, at two bytes a sample.
    put("huge.raw", std::string((size_t(RAW_SAMPLE_MAX) + 1) * 2, '\x01'));
    std::string long_remap;
    for (int i = 0; i < SOUND_REMAP_MAX + 1; i++) long_remap += "1 ";
    // Each table breaks one rule. Faults inside a cell also post a message with its row and
    // column, counted from 0, while faults in the header or keys post the table's message alone.
    struct Case {
        const char* what;
        std::string table;
        const char* cell_message;   // before the table's own, or ""
    } cases[] = {
        {"no rows", "SOUNDTABLE 0 1 0 -1 1 @t/good.raw", ""},
        {"no columns", "SOUNDTABLE 1 0 0 -1 1 @t/good.raw", ""},
        {"a billion rows", "SOUNDTABLE 1000000000 3 0 1 2", ""},
        {"too many cells", "SOUNDTABLE 65 64", ""},
        {"no header", "SOUNDTABEL 1 1 0 1 -1 1 @t/good.raw", ""},
        {"a key not finite", "SOUNDTABLE 1 1 inf 1 -1 1 @t/good.raw", ""},
        {"keys run short", "SOUNDTABLE 3 1 0 1", ""},
        {"no grains", "SOUNDTABLE 1 1 0 1 -1 0 @t/good.raw", ""},
        {"more grains than samples", "SOUNDTABLE 1 1 0 1 -1 33 @t/good.raw", ""},
        {"grains not a number", "SOUNDTABLE 1 1 0 1 -1 nan @t/good.raw", ""},
        {"an empty raw file", "SOUNDTABLE 1 1 0 1 -1 1 @t/empty.raw", "(0, 0) Error reading '@t/empty.raw'"},
        {"a missing raw file", "SOUNDTABLE 1 2 0 0 1 -1 1 @t/good.raw -1 1 @t/gone.raw",
         "(0, 1) Error reading '@t/gone.raw'"},
        {"a raw file too long", "SOUNDTABLE 1 1 0 1 -1 1 @t/huge.raw", "(0, 0) Error reading '@t/huge.raw'"},
        {"a refused raw name", "SOUNDTABLE 1 1 0 1 -1 1 @t/../t/good.raw", "(0, 0) Error reading '@t/../t/good.raw'"},
        {"a bad remap entry", "SOUNDTABLE 1 1 0 1 3 x -1 1 @t/good.raw", "(0, 0) Bad remap entry"},
        {"a remap list too long", "SOUNDTABLE 1 1 0 1 " + long_remap + "-1 1 @t/good.raw", ""},
        {"a cell cut short", "SOUNDTABLE 1 1 0 1 -1", "(0, 0) Error reading ''"},
    };
    for (const Case& c : cases) {
        put("bad.soundtable", c.table);
        // Empties the cache so that both tables are read anew and the count at the end of the pass
        // starts from nothing.
        free_engine_sound_tables();
        // Marks the place in the message log, so messages of earlier cases are not searched.
        const int mark = message_head;
        const EngineSoundTemplate& t =
            with_braap("soundtable @t/good.soundtable\nsoundtable @t/bad.soundtable\nminrpm 1234\n");
        ASSERT_NE(t.sound_table, nullptr);
        // The bad table is named after the good one, so keeping the good name shows that a refusal
        // leaves the earlier choice standing.
        EXPECT_STREQ(t.sound_table->name, "@t/good.soundtable") << c.what;
        EXPECT_EQ(t.min_rpm, 1234.0f) << c.what;   // the rest of the file still read
        const std::string posted = messages_since(mark);
        // Looks for one joined string, which also fixes the order: the cell's message comes
        // directly before the table's.
        EXPECT_NE(posted.find(std::string(c.cell_message) + (*c.cell_message ? "\n" : "") +
                              "Error reading '@t/bad.soundtable'"),
                  std::string::npos)
            << c.what << ": " << posted;
        // A refused table must not stay in the cache, where a later lookup by name would find it
        // half read.
        EXPECT_EQ(sound_table_cache->next, nullptr) << c.what;   // only the good one kept
    }
    // A refused or missing table name: its message, and the class's table stays.
    for (const char* name : {"@t/../t/good.soundtable", "/etc/passwd", "@t/none.soundtable", ""}) {
        const int mark = message_head;
        const EngineSoundTemplate& t = with_braap(std::string("soundtable ") + name + "\n");
        // No good table is named first here, so what must survive is the built-in four-stroke
        // table of the 250f class.
        EXPECT_EQ(t.sound_table, four_stroke_template.sound_table) << name;
        EXPECT_NE(messages_since(mark).find(std::string("Error reading '") + name + "'"), std::string::npos) << name;
    }
}

}  // namespace
