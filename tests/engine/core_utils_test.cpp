/*
 * Exercises the engine's core helpers by calling them directly and checking both their results and
 * the globals they keep, such as the message ring, the interned string list and the allocator
 * hook. That state outlives a single test, so tests set the values they depend on and put a
 * swapped allocator back through a guard. Code that must end the process runs in a death test's
 * child, and the parent then checks the exit code, the error output or the log file left behind.
 */
#include "engine/core_utils.h"

#include "engine/game_clock.h"
#include "platform/log_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The name is appended without a separator, so DV_TEST_TMP_DIR must end in a slash for the file to
// land in the folder created here.
std::string tmp_path(const char* name) {
    std::filesystem::create_directories(DV_TEST_TMP_DIR);
    return std::string(DV_TEST_TMP_DIR) + name;
}

// Binary mode keeps line ends exactly as written. A file that can't be opened reads as an empty
// string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void* failing_realloc(void*, size_t) { return nullptr; }

// New blocks succeed, growing an existing one fails.
void* growth_fails(void* block, size_t bytes) {
    // Like a failing realloc, this leaves the old block untouched and still owned by the caller.
    return block ? nullptr : malloc(bytes);
}
const char* unstored[2];  // kept reachable for the leak checker

// Saves the hook when constructed, so declare it before replacing core_realloc. The destructor
// restores it on every way out of the test.
struct ReallocGuard {
    void* (*saved)(void*, size_t) = core_realloc;
    ~ReallocGuard() { core_realloc = saved; }
};

}  // namespace

TEST(MessageLog, RingWrapsCutsLongLinesAndCapsVisibleLines) {
    clear_message_ring();
    message_visible = 0;
    message_line_limit = 5;
    game_time = 10.0;
    // The return value is the number of visible lines: 1 to 5, then 5 again for the sixth message.
    for (int i = 0; i < 6; i++) EXPECT_EQ(show_message("lap"), std::min(i + 1, 5));
    EXPECT_EQ(message_visible, 5);
    // A message stays up for two seconds after the game time at which it was shown, here 10 + 2.
    EXPECT_DOUBLE_EQ(message_expiry, 12.0);

    std::string long_line(300, 'x');
    show_message(long_line.c_str());
    // The six laps took slots 0 to 5, so the long line is in slot 6, cut from 300 characters to
    // 127.
    EXPECT_EQ(strlen(message_ring[6]), 127u);

    // Fills slots 7 to 999, after which the head wraps to 0 and the next message replaces the
    // oldest lap.
    for (int i = 7; i < MESSAGE_RING_LINES; i++) show_message("filler\n");
    EXPECT_EQ(message_head, 0);
    EXPECT_STREQ(message_ring[999], "filler\n");  // the line end is kept
    show_message("\033[31mred\033[0m wins");
    EXPECT_EQ(message_head, 1);
    EXPECT_STREQ(message_ring[0], "\033[31mred\033[0m wins");

    // A huge configured limit still never shows more lines than the ring has.
    message_line_limit = 5000;
    // One below the ring's size: the first message reaches 1000 and the second must not pass it.
    message_visible = 999;
    show_message("one");
    show_message("two");
    EXPECT_EQ(message_visible, 1000);
    message_line_limit = 5;
}

TEST(MessageLog, LogGetsLineEndsAndColourResets) {
    std::string path = tmp_path("messages.txt");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child clears inherited log settings, writes four messages and closes the log before
    // exiting, so the parent reads a finished file.
    EXPECT_EXIT(
        {
            unsetenv("VELK_LOGFILE");
            unsetenv("VELK_LOGFILE_FLAGS");
            velk_log(("VELK_LOGFILE=" + path).c_str());
            show_message("plain");
            show_message("ends in newline\n");
            show_message("\033[32mgreen");
            show_message("100% %s %n safe");
            velk_close_log();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string text = read_file(path);
    // The "[" after a line end opens the next entry, which proves there is exactly one line end,
    // even where the message brought its own. The percent signs must come through as plain text.
    for (const char* line : {"] plain\n[", "] ends in newline\n[", "] \033[32mgreen\033[0m\n[", "] 100% %s %n safe\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
}

TEST(GuardedAllocation, ExhaustedMemoryClosesSoundAndWindowAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hooks are replaced in the child only, so the allocation after this still uses the
    // working allocator. The expected text also fixes the order: sound, window, then the error.
    EXPECT_EXIT(
        {
            out_of_memory_close_sound = [] { fprintf(stderr, "sound closed, "); };
            out_of_memory_destroy_window = [] { fprintf(stderr, "window destroyed, "); };
            core_realloc = failing_realloc;
            alloc_or_die(100);
        },
        ::testing::ExitedWithCode(1), "sound closed, window destroyed, Error: Out of virtual memory");
    void* block = alloc_or_die(0);  // a zero-byte request still gives a block
    EXPECT_NE(block, nullptr);
    free(block);
}

TEST(GrowArray, GrowsByDoublingAndKeepsElementsInOrder) {
    GrowArray array;
    grow_array_init(&array, sizeof(int));
    EXPECT_EQ(array.capacity, 16);
    for (int i = 0; i < 40; i++) EXPECT_EQ(grow_array_append(&array, &i), i);
    EXPECT_EQ(array.count, 40);
    // Forty elements take two doublings: 16, 32, 64.
    EXPECT_EQ(array.capacity, 64);
    for (int i = 0; i < 40; i++) EXPECT_EQ(*grow_array_item<int>(&array, i), i);
    // Index 40 is within the capacity of 64 but not below the count, so it is refused.
    EXPECT_EQ(grow_array_at(&array, 40), nullptr);
    EXPECT_EQ(grow_array_at(&array, -1), nullptr);

    int marker = -5;
    EXPECT_EQ(grow_array_insert(&array, 0, &marker), 0);
    EXPECT_EQ(grow_array_insert(&array, 41, &marker), 41);  // at the end
    EXPECT_EQ(grow_array_insert(&array, 43, &marker), -1);  // past the end
    // Of the 42 elements, this takes out the front marker and shifts the rest down; index 99 is
    // ignored. That leaves 0 to 39, with the other marker at index 40.
    grow_array_remove(&array, 0);
    grow_array_remove(&array, 99);
    EXPECT_EQ(array.count, 41);
    EXPECT_EQ(*grow_array_item<int>(&array, 0), 0);
    EXPECT_EQ(*grow_array_item<int>(&array, 40), -5);
    grow_array_free(&array);

    // A zeroed array with its element size set starts at 16 on first add.
    GrowArray lazy = {nullptr, 0, 0, 8};
    // A null source appends an element that reads as zero.
    EXPECT_EQ(grow_array_append(&lazy, nullptr), 0);
    EXPECT_EQ(lazy.capacity, 16);
    EXPECT_EQ(*grow_array_item<int64_t>(&lazy, 0), 0);
    grow_array_free(&lazy);
}

TEST(GrowArray, FailedGrowthDropsTheElementAndKeepsTheArray) {
    ReallocGuard guard;
    GrowArray array;
    grow_array_init(&array, 20);
    char record[20];
    // Sixteen records fill the first capacity exactly, so the next append or insert has to grow
    // the array.
    for (int i = 0; i < 16; i++) {
        memset(record, 'a' + i, sizeof record);
        grow_array_append(&array, record);
    }
    void* data = array.data;
    core_realloc = failing_realloc;
    EXPECT_EQ(grow_array_append(&array, record), -1);
    EXPECT_EQ(grow_array_insert(&array, 3, record), -1);
    EXPECT_EQ(array.count, 16);
    EXPECT_EQ(array.capacity, 16);
    EXPECT_EQ(array.data, data);
    // The last byte of the last record shows that the failed insert at 3 shifted nothing off the
    // end.
    EXPECT_EQ(grow_array_item<char>(&array, 15)[19], 'a' + 15);
    // Once memory is available again the same array goes on growing, with the new record at index
    // 16.
    core_realloc = guard.saved;
    EXPECT_EQ(grow_array_append(&array, record), 16);
    grow_array_free(&array);
}

TEST(InternString, EqualTextsShareOneStoredCopy) {
    char buffer[32] = "front wheel";
    const char* first = intern_string(buffer);
    EXPECT_NE(first, buffer);
    // Writes equal text again: the match is by content, and the result is the stored copy, not the
    // buffer.
    strcpy(buffer, "front wheel");
    EXPECT_EQ(intern_string(buffer), first);
    buffer[0] = 'F';
    EXPECT_STREQ(first, "front wheel");  // the caller's buffer is not kept
    EXPECT_NE(intern_string(buffer), first);  // case matters

    // When the list can't grow the copy is handed out but not stored, so
    // the next call makes another copy.
    char name[32];
    for (int added = 0; intern_list.count < intern_list.capacity; added++) {
        snprintf(name, sizeof name, "filler %d", added);
        intern_string(name);
    }
    ReallocGuard guard;
    // New blocks must still succeed here so that the text can be copied; only enlarging the full
    // list fails.
    core_realloc = growth_fails;
    unstored[0] = intern_string("not stored");
    unstored[1] = intern_string("not stored");
    EXPECT_NE(unstored[0], unstored[1]);
    EXPECT_STREQ(unstored[0], "not stored");
    // Finding a text already stored needs no growth, so it works even with the list full.
    EXPECT_EQ(intern_string("front wheel"), first);
}

TEST(HeapSort, SortsTablesOfInputs) {
    auto ascending = [](const void* a, const void* b) {
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    };
    std::vector<std::vector<int>> cases = {
        {}, {7}, {2, 1}, {1, 2}, {3, 1, 2, 3, 1, 3}, {5, 5, 5, 5}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {-4, 100, 0, -4, 17, 3, 3, 99, -100, 42, 8},
    };
    std::vector<int> big;
    unsigned x = 12345;
    // Unsigned wraparound makes this sequence repeatable, and reducing it to 0 to 49 gives a
    // thousand values with many duplicates.
    for (int i = 0; i < 1000; i++) big.push_back(int((x = x * 1103515245u + 12345u) >> 20) % 50);
    cases.push_back(big);
    for (std::vector<int> values : cases) {
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        heap_sort(values.data(), int(values.size()), sizeof(int), ascending);
        EXPECT_EQ(values, expected);
    }
}

TEST(HeapSort, MovesWholeTwentyByteRecords) {
    struct Record { int key; char name[16]; };
    static_assert(sizeof(Record) == 20, "20-byte records");
    std::vector<Record> records;
    for (int key : {4, 1, 3, 1, 5, 9, 2, 6}) {
        Record r{key, {}};
        snprintf(r.name, sizeof r.name, "rider %d", key);
        records.push_back(r);
    }
    heap_sort(records.data(), int(records.size()), sizeof(Record), [](const void* a, const void* b) {
        return static_cast<const Record*>(a)->key - static_cast<const Record*>(b)->key;
    });
    for (size_t i = 0; i < records.size(); i++) {
        if (i > 0) {
            EXPECT_LE(records[i - 1].key, records[i].key);
        }
        // Each name is built from its key, so a record moved only in part would no longer match.
        // The two records with key 1 are identical, so their order is not tested.
        EXPECT_EQ(std::string(records[i].name), "rider " + std::to_string(records[i].key));
    }
}

TEST(ReplaceSuffix, SwapsOnlyAnExactEnding) {
    struct Case { const char* name; const char* old_ending; const char* new_ending; const char* result; } cases[] = {
        {"bike.png", ".png", "_norm.png", "bike_norm.png"},
        {"bike.png", ".jpg", "_norm.png", nullptr},
        {"bike.png", ".PNG", "_norm.png", nullptr},
        {"png", "bike.png", "x", nullptr},   // ending longer than the name
        {".png", ".png", "_spec.png", "_spec.png"},
        {"terrain.png", "", "_norm", "terrain.png_norm"},
    };
    for (const Case& c : cases) {
        char* result = replace_suffix(c.name, c.old_ending, c.new_ending);
        if (c.result) {
            ASSERT_NE(result, nullptr) << c.name << " " << c.old_ending;
            EXPECT_STREQ(result, c.result);
        } else {
            EXPECT_EQ(result, nullptr) << c.name << " " << c.old_ending;
        }
        // The caller owns the result; freeing the null of a failed match does nothing.
        free(result);
    }
}

TEST(WorkingSet, RangeFollowsPhysicalMemory) {
    // 64 bits wide, because 4096 MB doesn't fit in 32.
    const uint64_t MB = 1024 * 1024;
    // The changed rows fit a maximum of physical memory, capped at 2048 MB, less 32 MB, and a
    // minimum of 1024 MB or that maximum if smaller: 512 MB gives 480 for both. With 48 MB the
    // range is refused and both outputs stay zero.
    struct Case { uint64_t physical; int changed; uint32_t minimum, maximum; } cases[] = {
        {1536 * MB, 1, 1024 * MB, 1536 * MB - 32 * MB},
        {4096 * MB, 1, 1024 * MB, 2048 * MB - 32 * MB},
        {48 * MB, 0, 0, 0},
        {64 * MB, 1, 32 * MB, 32 * MB},
        {512 * MB, 1, 480 * MB, 480 * MB},
    };
    for (const Case& c : cases) {
        uint32_t minimum = 0, maximum = 0;
        EXPECT_EQ(working_set_range(c.physical, &minimum, &maximum), c.changed) << c.physical;
        EXPECT_EQ(minimum, c.minimum) << c.physical;
        EXPECT_EQ(maximum, c.maximum) << c.physical;
    }
}
