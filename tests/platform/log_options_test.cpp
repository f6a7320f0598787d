// The log file is decided once per process, so every case that depends on
// the first message runs in a fresh copy of this program (a death test in
// the "threadsafe" style re-executes the binary for just that test).
#include "platform/clock.h"
#include "platform/log_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Microseconds, as in_fresh_process shows: 125 * 1000000 + 500000 stands for 125.5 s.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// The name is appended without a separator, so the directory macro has to end in one. Creating the
// directory again when it exists does no harm.
std::string tmp_path(const char* name) {
    std::filesystem::create_directories(DV_TEST_TMP_DIR);
    return std::string(DV_TEST_TMP_DIR) + name;
}

// A missing file reads as an empty string, so tests that need to prove absence use file_exists
// instead.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Replaces any earlier contents. The temporary stream closes at the end of the statement, so the
// text is in the file before a child process starts.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the body in a fresh process with no log variables set and the clock
// at 125.5 s.
template <class Body>
void in_fresh_process(Body body) {
    // The child runs the enclosing test again from its beginning up to this point, so files
    // written or unlinked earlier in the test are prepared a second time. This also rebuilds the
    // locals that the body captures by reference.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("VELK_LOGFILE");
            unsetenv("VELK_LOGFILE_FLAGS");
            fake_now = int64_t(125) * 1000000 + 500000;
            velk_set_clock_source(fake_clock);
            body();
            velk_close_log();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The fake 125.5 s is 2 minutes and 5.5 seconds, hence 0:02:05.50.
const char OPENED_LINES[] = "[0:02:05.50] Logfile \"%s\" opened\n[0:02:05.50] VELK 0.31\n";

std::string opened_lines(const std::string& path) {
    char text[1024];
    snprintf(text, sizeof text, OPENED_LINES, path.c_str());
    return text;
}

}  // namespace

TEST(LogFile, NamingMessageOpensTheNamedFileWithTwoLines) {
    // The path holds printf directives: it must be taken literally.
    std::string path = tmp_path("named %s%n.txt");
    // Text that must be gone afterwards, which shows that a plain path replaces the file.
    write_file(path, "stale text of an earlier run\n");
    in_fresh_process([&] { velk_log(("VELK_LOGFILE=" + path).c_str()); });
    EXPECT_EQ(read_file(path), opened_lines(path));
}

TEST(LogFile, EnvironmentPathWithDoubleAngleAppendsAndWins) {
    std::string named = tmp_path("ignored.txt");
    std::string real = tmp_path("appended.txt");
    // A file left by an earlier run would make the final check for absence fail.
    unlink(named.c_str());
    write_file(real, "earlier line\n");
    in_fresh_process([&] {
        // The two angle brackets select appending and are not part of the file name, as the
        // opening line logs the bare path.
        setenv("VELK_LOGFILE", (">>" + real).c_str(), 1);
        velk_log(("VELK_LOGFILE=" + named).c_str());
        velk_log("race %d\n", 3);
    });
    EXPECT_EQ(read_file(real), "earlier line\n" + opened_lines(real) + "[0:02:05.50] race 3\n");
    EXPECT_FALSE(file_exists(named));
}

TEST(LogFile, FlagsVariableGivesTheOpenMode) {
    std::string path = tmp_path("flags.txt");
    write_file(path, "kept\n");
    in_fresh_process([&] {
        setenv("VELK_LOGFILE", path.c_str(), 1);
        setenv("VELK_LOGFILE_FLAGS", "a", 1);
        velk_log("first\n");
    });
    EXPECT_EQ(read_file(path), "kept\n" + opened_lines(path) + "[0:02:05.50] first\n");

    // A mode that is not a write mode is not used: the path's own mode is.
    in_fresh_process([&] {
        setenv("VELK_LOGFILE", path.c_str(), 1);
        setenv("VELK_LOGFILE_FLAGS", "r", 1);
        velk_log("second\n");
    });
    // Neither "kept" nor "first" remains, because a bare path opens the file for replacement.
    EXPECT_EQ(read_file(path), opened_lines(path) + "[0:02:05.50] second\n");
}

// The first message neither names a file nor finds one in the environment, which settles the
// matter: the naming message that follows comes too late.
TEST(LogFile, OtherFirstMessageMeansNoLogForTheWholeRun) {
    std::string path = tmp_path("never.txt");
    unlink(path.c_str());
    in_fresh_process([&] {
        velk_log("hello\n");
        velk_log(("VELK_LOGFILE=" + path).c_str());
        velk_log("more\n");
    });
    EXPECT_FALSE(file_exists(path));
}

// A null format ends logging for the process. Neither an ordinary message nor a new naming message
// opens a file after it.
TEST(LogFile, NullFormatClosesForGood) {
    std::string path = tmp_path("closed.txt");
    std::string other = tmp_path("closed-other.txt");
    unlink(other.c_str());
    in_fresh_process([&] {
        velk_log(("VELK_LOGFILE=" + path).c_str());
        velk_log("before\n");
        const char* no_format = nullptr;
        velk_log(no_format);
        velk_log("after\n");
        velk_log(("VELK_LOGFILE=" + other).c_str());
    });
    EXPECT_EQ(read_file(path), opened_lines(path) + "[0:02:05.50] before\n");
    EXPECT_FALSE(file_exists(other));
}

// The clock stands at 25 hours and 61 seconds, so lines start with 25:01:01.00 and not with
// 1:01:01.00.
TEST(LogFile, ControlMessagesAndErrorsAndHoursThatDoNotWrap) {
    std::string path = tmp_path("control.txt");
    // The body reports what the file held at each point on stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Written out here because the result is read from stderr. After NOFLUSH, line b is not yet in
    // the file, and FLUSHx does not count as FLUSH, so c is missing too. The literals are split
    // after \x13 because F is a hex digit and would otherwise be taken into the escape.
    EXPECT_EXIT(
        {
            unsetenv("VELK_LOGFILE");
            unsetenv("VELK_LOGFILE_FLAGS");
            fake_now = (int64_t(25) * 3600 + 61) * 1000000;
            velk_set_clock_source(fake_clock);
            velk_log(("VELK_LOGFILE=" + path).c_str());
            auto has = [&](const char* text) { return read_file(path).find(text) != std::string::npos; };
            velk_log("a\n");
            fprintf(stderr, "a:%d ", has("a\n"));
            velk_log("\x13NOFLUSH");
            velk_log("b\n");
            fprintf(stderr, "b:%d ", has("b\n"));
            velk_log("\x13" "FLUSHx");
            velk_log("c\n");
            fprintf(stderr, "c:%d ", has("c\n"));
            velk_log("\x13" "FLUSH");
            velk_error("disk 100% full");
            fprintf(stderr, "error:%d\n", has("Error: disk 100% full\n"));
            velk_close_log();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "a:1 b:0 c:0 error:1");
    std::string text = read_file(path);
    // The lines held back earlier are all present and in order, so NOFLUSH delays output without
    // losing it.
    EXPECT_NE(text.find("[25:01:01.00] a\n[25:01:01.00] b\n[25:01:01.00] c\n"), std::string::npos) << text;
    // Control messages are never written to the log, not even the misspelt one.
    EXPECT_EQ(text.find("FLUSH"), std::string::npos) << text;
}

namespace {

// Prints each option's value on stderr for the parent to check.
void report_options(const std::string& log_path) {
    unsetenv("VELK_LOGFILE");
    // Text outside brackets, such as "junk", is skipped. The number for sound-channels may have a
    // leading space and a sign, giving -8.
    setenv("VELK_OPTIONS",
           "junk[threaded:on][dsnd:no][fullscreen:On][sound-rate:11025x]"
           "[sound-mixahead:fast][sound-channels: -8][threaded:no]",
           1);
    // The log has to be open before the options are read, since complaints about bad values go
    // there.
    velk_log(("VELK_LOGFILE=" + log_path).c_str());
    struct Case { const char* name; int is_bool, fallback; } cases[] = {
        {"threaded", 1, 0},          // first occurrence wins
        {"dsnd", 1, 1},
        {"fullscreen", 1, 0},        // case matters: default, logged
        {"waveout", 1, 1},           // absent: default, silent
        {"sound-rate", 0, 22050},    // digits then anything
        {"sound-mixahead", 0, 125},  // no digits: default, logged
        {"sound-channels", 0, 16},
        {"dinput", 0, 7},
    };
    for (const Case& c : cases)
        fprintf(stderr, "%s=%d ", c.name,
                c.is_bool ? velk_option_bool(c.name, c.fallback) : velk_option_int(c.name, c.fallback));
    // The text was fetched once; a later change has no effect.
    setenv("VELK_OPTIONS", "[threaded:no]", 1);
    fprintf(stderr, "again=%d\n", velk_option_bool("threaded", 0));
    velk_close_log();
    exit(0);
}

}  // namespace

TEST(Options, BracketedEntriesGiveValuesOrDefaults) {
    std::string path = tmp_path("options.txt");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The values come from the child's stderr. again=1 shows that the first text is still in use
    // after the variable was changed to "no".
    EXPECT_EXIT(report_options(path), ::testing::ExitedWithCode(0),
                "threaded=1 dsnd=0 fullscreen=0 waveout=1 sound-rate=11025 sound-mixahead=125 "
                "sound-channels=-8 dinput=7 again=1");
    std::string text = read_file(path);
    EXPECT_NE(text.find("unrecognized setting for fullscreen\n"), std::string::npos) << text;
    EXPECT_NE(text.find("unrecognized setting for sound-mixahead\n"), std::string::npos) << text;
    // Only a value that is present but unreadable is reported. An absent option is silent, and so
    // is 11025x, which yields a number.
    EXPECT_EQ(text.find("unrecognized setting for waveout"), std::string::npos) << text;
    EXPECT_EQ(text.find("unrecognized setting for sound-rate"), std::string::npos) << text;
}
