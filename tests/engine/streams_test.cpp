// Streams: lines and blocks, the scanf-like reader, gzip files (header
// variants, damage, truncation) and writing through a temporary name.
#include "engine/streams.h"

#include "engine/file_system.h"
#include "tests/support/file_fixtures.h"

#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

// A fresh folder for each test (tests may run in parallel processes).
std::string tmp_dir() {
    // Remembers the folder of the running test. The first call in a test makes the fixture roots;
    // later calls with the same test name return the same folder, so files made earlier in the
    // test stay.
    static std::string made_for, dir;
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test != made_for) {
        made_for = test;
        dir = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "streams/" + test + "/").base;
    }
    return dir;
}

// A plain file holding text; its path.
std::string file_with(const std::string& name, const std::string& text) {
    std::string path = tmp_dir() + name;
    // EXPECT is used because ASSERT can only return from a void function. After a failure the path
    // is still returned, and the open in the test then shows the problem.
    EXPECT_TRUE(write_fixture_file(path, text));
    return path;
}

std::string read_all(Stream* s) {
    std::string out;
    char buf[777];
    int n;
    while ((n = read_bytes(s, buf, sizeof(buf))) > 0) out.append(buf, n);
    return out;
}

// Produces the same text on each run, as the start value is fixed. The words repeat "height" with
// changing numbers, so the text compresses but still varies.
std::string sample_text(size_t n) {
    std::string s;
    unsigned x = 12345;
    while (s.size() < n) {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The number and
        // the choice between space and newline come from the higher bits, as the low bits repeat
        // after few steps.
        x = x * 1103515245u + 12345u;
        s += "height " + std::to_string((x >> 8) % 1000) + ((x >> 20) % 7 == 0 ? "\n" : " ");
    }
    // The last word usually goes past n, so the text is cut to exactly n bytes and may end in the
    // middle of a number.
    s.resize(n);
    return s;
}

TEST(Streams, ReadLineFollowsFgets) {
    std::string path = file_with("lines.txt", "first\n" + std::string(30, 'x') + "\nlast");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char buf[16];
    ASSERT_NE(read_line(s, buf, sizeof(buf)), nullptr);
    EXPECT_STREQ(buf, "first\n");
    // A line longer than the buffer comes in pieces of size - 1 bytes.
    ASSERT_NE(read_line(s, buf, sizeof(buf)), nullptr);
    EXPECT_STREQ(buf, std::string(15, 'x').c_str());
    ASSERT_NE(read_line(s, buf, sizeof(buf)), nullptr);
    EXPECT_STREQ(buf, std::string(15, 'x').c_str());
    ASSERT_NE(read_line(s, buf, sizeof(buf)), nullptr);
    // The 30 letters took two reads of 15, so only the newline is left for the third. It comes as
    // a line of its own, as fgets would give it.
    EXPECT_STREQ(buf, "\n");
    // Size 1 stores only the NUL.
    EXPECT_EQ(read_line(s, buf, 1), buf);
    EXPECT_STREQ(buf, "");
    // The last line has no '\n'; then the end.
    ASSERT_NE(read_line(s, buf, sizeof(buf)), nullptr);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(read_line(s, buf, sizeof(buf)), nullptr);
    EXPECT_EQ(read_char(s), -1);
    EXPECT_EQ(close_stream(s), 1);
}

TEST(Streams, PeekAndBlocksShareThePushback) {
    std::string path = file_with("blocks.bin", "abcdef");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    // Peeking twice gives the same byte, so a peek does not advance the position.
    EXPECT_EQ(peek_char(s), 'a');
    EXPECT_EQ(peek_char(s), 'a');
    char buf[8] = {};
    EXPECT_EQ(read_bytes(s, buf, 0), 0);      // keeps the pushed-back byte
    // The peeked 'a' has to come first in the block, ahead of bytes not yet read. If the block
    // read skipped it, the result would be "bcd".
    EXPECT_EQ(read_bytes(s, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(read_char(s), 'd');
    // Eight bytes are asked for but only "ef" is left, so the count is 2.
    EXPECT_EQ(read_bytes(s, buf, 8), 2);
    EXPECT_EQ(peek_char(s), -1);
    // A plain file can be repositioned even after its end was met. The seek must also forget the
    // end and any pushed-back byte, or the next read would not give the 'b' at offset 1.
    EXPECT_EQ(seek_stream(s, 1), 1);
    EXPECT_EQ(read_char(s), 'b');
    close_stream(s);
}

// ---- the scanf-like reader ---------------------------------------------------

struct IntCase {
    const char* format;
    const char* input;
    // The number of values stored, or -1. The table shows -1 when the input ends before the first
    // conversion and also when a literal doesn't match, even after a stored value: "%d%%" on "5x"
    // gives -1, where scanf would give 1.
    int result;
    int first;       // the first target (checked when result >= 1)
    int next;        // the next byte read afterwards, -1 for the end
};

TEST(ScanFormatted, IntegersAndLiterals) {
    // The reader can push back only the byte that stopped it. "%i" on "0xg" has already used up
    // "0x", so it fails and leaves 'g'; "-a" loses its sign the same way. "%i" on "08" reads octal
    // 0 and stops at the 8. "%x" takes no "0x" prefix here, so it reads 0 and leaves the 'x'. The
    // unknown "%y" ends the scan after the space before it was consumed, leaving '4'.
    const IntCase cases[] = {
        {"%d %d", "12 x", 1, 12, 'x'},
        {"ct03 %d ", "ct04", -1, 0, '4'},
        {"ct03 %d ", "ct03 7\n\nz", 1, 7, 'z'},
        {"%d", "-a", 0, 0, 'a'},
        {"%d", "-", 0, 0, -1},
        {"%d", "  -42\n", 1, -42, '\n'},
        {"%d", "+8;", 1, 8, ';'},
        {"%i", "017", 1, 15, -1},
        {"%i", "0x1F", 1, 31, -1},
        {"%i", "-0x10 ", 1, -16, ' '},
        {"%i", "08", 1, 0, '8'},
        {"%i", "0xg", 0, 0, 'g'},
        {"%x", "0x1F", 1, 0, 'x'},
        {"%X", "fF", 1, 255, -1},
        {"%o", "777", 1, 511, -1},
        {"%3d", "12345", 1, 123, '4'},
        {"%*d %d", "1 2", 1, 2, -1},
        {"%d%%", "5%!", 1, 5, '!'},
        {"%d%%", "5x", -1, 5, 'x'},
        {"%d", "", -1, 0, -1},
        {" ", "", 0, 0, -1},
        {"x", "", -1, 0, -1},
        {"%d", "   ", -1, 0, -1},
        {"%d,%d", "3,", 1, 3, -1},
        {"%d %y", "3 4", 1, 3, '4'},
    };
    int k = 0;
    for (const IntCase& c : cases) {
        std::string path = file_with("int" + std::to_string(k++), c.input);
        Stream* s = open_stream(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        int a = -999, b = -999;
        // Two targets are passed for every format; those with fewer conversions leave b untouched.
        int r = scan_formatted(s, c.format, &a, &b);
        EXPECT_EQ(r, c.result) << c.format << " on '" << c.input << "'";
        if (c.result >= 1) {
            EXPECT_EQ(a, c.first) << c.format << " on '" << c.input << "'";
        }
        // Reading one more byte shows exactly how much was consumed. This matters because the next
        // call continues from that byte.
        EXPECT_EQ(read_char(s), c.next) << c.format << " on '" << c.input << "'";
        close_stream(s);
    }
}

TEST(ScanFormatted, ShortTargetsTruncate) {
    std::string path = file_with("short", "70000 -2");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    int16_t a = 0, b = 0;
    EXPECT_EQ(scan_formatted(s, "%hd %hi", &a, &b), 2);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464. The value still counts as converted.
    EXPECT_EQ(a, (int16_t)4464);
    EXPECT_EQ(b, -2);
    close_stream(s);
}

struct FloatCase {
    const char* format;
    const char* input;
    int result;
    double value;
    int next;
};

TEST(ScanFormatted, FloatsInEveryWidth) {
    // A lone "." counts as 0, and "3.25e" is accepted with its 'e' consumed although no exponent
    // follows. "-x" loses the sign before it fails, while "e5" fails at once and leaves the 'e'.
    // The width in "%4f" includes the point: "12.3" is read and '4' stays.
    const FloatCase cases[] = {
        {"%f", "1e3", 1, 1000, -1},
        {"%f", "-.5e-1", 1, -0.05, -1},
        {"%f", ".", 1, 0, -1},
        {"%f", "1.5.3", 1, 1.5, '.'},
        {"%f", "3.25e", 1, 3.25, -1},
        {"%f", "2E+2x", 1, 200, 'x'},
        {"%f", "e5", 0, 0, 'e'},
        {"%f", "-x", 0, 0, 'x'},
        {"%4f", "12.345", 1, 12.3, '4'},
        {"%f", "  0.1\n", 1, 0.1, '\n'},
        {"%f", "", -1, 0, -1},
        {"%f", "000123.4500", 1, 123.45, -1},
    };
    int k = 0;
    for (const FloatCase& c : cases) {
        std::string path = file_with("float" + std::to_string(k++), c.input);
        Stream* s = open_stream(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        float f = -999;
        int r = scan_formatted(s, c.format, &f);
        EXPECT_EQ(r, c.result) << c.format << " on '" << c.input << "'";
        if (c.result == 1) {
            // The expected double is rounded to float before comparing. Without the cast 0.1 would
            // differ, because float and double hold different neighbours of it.
            EXPECT_EQ(f, (float)c.value) << c.format << " on '" << c.input << "'";
        }
        EXPECT_EQ(read_char(s), c.next) << c.format << " on '" << c.input << "'";
        close_stream(s);
    }
}

TEST(ScanFormatted, NumbersRoundLikeTheCompiler) {
    // The same bits as a literal in the source: track files must read the
    // same on every machine.
    std::string path = file_with("round", "0.1 0.1 2.5e-3 1234567.891 0.3 1e999 "
                                          "0.000000000000000000000000000000000000000001");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    double d = 0, e = 0, huge = 0;
    float f = 0, g = 0, tiny = -1;
    long double ld = 0;
    // The length modifier must match the target: none for float, l for double, L for long double.
    // All seven count as converted, including the one that overflows and the one below the normal
    // float range.
    EXPECT_EQ(scan_formatted(s, "%lf %f %lf %f %Lf %lf %f", &d, &f, &e, &g, &ld, &huge, &tiny), 7);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(e, 2.5e-3);
    EXPECT_EQ(g, 1234567.891f);
    EXPECT_EQ(ld, 0.3L);
    // 1e999 is beyond the largest double and becomes infinity instead of stopping the scan.
    EXPECT_TRUE(isinf(huge));
    // 1e-42 is smaller than the smallest normal float, about 1.18e-38. It must be kept as a
    // subnormal value and not flushed to 0.
    EXPECT_EQ(tiny, 1e-42f);
    close_stream(s);
}

TEST(ScanFormatted, LongDecimalsRoundByEveryDigit) {
    // Exactly halfway between two neighbours rounds to the even one; a
    // nonzero digit far past the 800th tips it up, a zero does not.
    const std::string float_half = "1.000000059604644775390625";   // 1 + 2^-24
    const std::string double_half = "1.00000000000000011102230246251565404236316680908203125";   // 1 + 2^-53
    struct Case {
        const char* what;
        std::string text;
        // The halfway points lie between 1 and its next neighbour, 1 + 2^-23 for float and 1 +
        // 2^-52 for double. 1.0 is the even one of each pair, so a tie gives 1.0 and a nonzero
        // digit after 900 zeros gives the neighbour. In the last row the digits mean 10^899 and
        // the exponent brings them back to 1, so integer digits too far along to be stored must
        // still count in the scale.
        double expected;
        bool as_float;
    } cases[] = {
        {"float halfway", float_half, 1.0, true},
        {"float just above halfway", float_half + std::string(900, '0') + "1", 1.0 + 0x1p-23, true},
        {"float halfway with zeros", float_half + std::string(900, '0'), 1.0, true},
        {"double halfway", double_half, 1.0, false},
        {"double just above halfway", double_half + std::string(900, '0') + "1", 1.0 + 0x1p-52, false},
        {"double just above halfway, exponent after", double_half + std::string(900, '0') + "3e0", 1.0 + 0x1p-52, false},
        {"integer digits beyond 800", "1" + std::string(899, '0') + "e-899", 1.0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = file_with("long" + std::to_string(n++), c.text);
        Stream* s = open_stream(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        double d = 0;
        float f = 0;
        // The format and the pointer are chosen by the same flag and must agree. The casts to
        // void* give both arms of the conditional one type.
        EXPECT_EQ(scan_formatted(s, c.as_float ? "%f" : "%lf", c.as_float ? (void*)&f : (void*)&d), 1) << c.what;
        // Widening a float to double is exact, so a single comparison with == serves both kinds.
        EXPECT_EQ(c.as_float ? (double)f : d, c.expected) << c.what;
        close_stream(s);
    }
}

TEST(ScanFormatted, ShortFloatsMatchTheLibraryBitForBit) {
    // Numbers of a few digits, as model and track files write them, at every
    // decimal place and with small exponents, and a few at the edges.
    std::vector<std::string> texts = {"0",        "-0.0",    ".",         "9999999",   "0.0000001", "1e10",
                                      "1234567e-10", "16777217", "0.1",      "-3.402823", "7e-11",     "1.5e11",
                                      "0.300000", "12.34e+2"};
    uint32_t state = 12345;
    // The assignment inside the return both advances the state and gives the new value. The fixed
    // start makes the 20000 texts the same on each run.
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int i = 0; i < 20000; i++) {
        const int digits = 1 + next() % 9;   // 8 and 9 digits take the long way
        std::string text = next() % 2 ? "-" : "";
        // The point may stand before any digit or be absent: with 3 digits, 0 gives ".123" and 3
        // is never reached by the loop, so no point is written.
        const int point = next() % (digits + 1);
        for (int d = 0; d < digits; d++) {
            if (d == point) text += '.';
            // The shift drops the low bits, which have short periods in this kind of generator and
            // would make the digits follow a pattern.
            text += (char)('0' + (next() >> 8) % 10);
        }
        // The remainder is 0 to 24, so the exponent runs from -12 to 12. The cast to int comes
        // before the subtraction, which would otherwise wrap in unsigned arithmetic.
        if (next() % 4 == 0) text += "e" + std::to_string((int)(next() % 25) - 12);
        texts.push_back(text);
    }
    std::string all;
    // All numbers share one file. %f skips the space before a number, so a number read too short
    // or too long would also upset the ones after it.
    for (const std::string& t : texts) all += t + " ";
    std::string path = file_with("short_floats", all);
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    for (const std::string& t : texts) {
        float f = 1;
        ASSERT_EQ(scan_formatted(s, "%f", &f), 1) << t;
        // The reader takes a lone point as 0, while strtof finds no number in it, so the expected
        // value is written out.
        const float expected = t == "." ? 0.0f : strtof(t.c_str(), nullptr);
        uint32_t got_bits, expected_bits;
        memcpy(&got_bits, &f, 4);
        memcpy(&expected_bits, &expected, 4);
        // Comparing bits also tells -0.0 from 0.0, which == treats as equal.
        EXPECT_EQ(got_bits, expected_bits) << t;
    }
    close_stream(s);
}

struct TextCase {
    const char* format;
    const char* input;
    int result;
    const char* text;   // the first target (checked when result >= 1)
    int next;
};

TEST(ScanFormatted, StringsCharactersAndSets) {
    // %s skips leading white space, %c and sets do not. In a set a ']' in first place and a '-' in
    // last place are ordinary members, and a set with no closing bracket fails without reading. A
    // short "%3c" gives -1. In the comment pattern "%*[^\n]" may match nothing, as in "#\nnext":
    // the '#' is already stored, so the result is still 1.
    const TextCase cases[] = {
        {"%5s", "abcdefgh", 1, "abcde", 'f'},
        {"%s", "  word\tnext", 1, "word", '\t'},
        {"%s", "   ", -1, "", -1},
        {"%c", " x", 1, " ", 'x'},
        {"%c", "\nx", 1, "\n", 'x'},
        {"%3c", "ab", -1, "", -1},
        {"%[a-c]", "abcd", 1, "abc", 'd'},
        {"%[^\n]", "hi there\nx", 1, "hi there", '\n'},
        {"%[]a]", "]]ab", 1, "]]a", 'b'},
        {"%[a-]", "a-b", 1, "a-", 'b'},
        {"%[x]", "abc", 0, "", 'a'},
        {"%[x]", "", -1, "", -1},
        {"%[ab", "ab", 0, "", 'a'},
        {"%2[0-9]", "12345", 1, "12", '3'},
        {" %1[#]%*[^\n]", "  # a comment\nnext", 1, "#", '\n'},
        {" %1[#]%*[^\n]", "#\nnext", 1, "#", '\n'},
        {" %1[#]%*[^\n]", "  12", 0, "", '1'},
        {" %1[#]%*[^\n]", "  \n ", -1, "", -1},
        {"%1023s", "@tracks/a/terrain.png rest", 1, "@tracks/a/terrain.png", ' '},
    };
    int k = 0;
    for (const TextCase& c : cases) {
        std::string path = file_with("text" + std::to_string(k++), c.input);
        Stream* s = open_stream(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        char text[1024];
        // %c and "%3c" store no NUL, so the cleared buffer is what ends the string for the
        // comparison. Its 1024 bytes fit "%1023s" and the NUL.
        memset(text, 0, sizeof(text));
        int r = scan_formatted(s, c.format, text);
        EXPECT_EQ(r, c.result) << c.format << " on '" << c.input << "'";
        if (c.result >= 1) {
            EXPECT_STREQ(text, c.text) << c.format << " on '" << c.input << "'";
        }
        EXPECT_EQ(read_char(s), c.next) << c.format << " on '" << c.input << "'";
        close_stream(s);
    }
}

TEST(ScanFormatted, CountsConsumedBytes) {
    std::string path = file_with("count", "abc\n  17 x");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    int n = -1, m = -1, v = 0;
    // A suppressed conversion and %n don't count as stored values, so the result is 0 although
    // three bytes were consumed.
    EXPECT_EQ(scan_formatted(s, "%*[^\n]%n", &n), 0);
    EXPECT_EQ(n, 3);
    // %n counts from this call's start; the pushed-back '\n' is not consumed.
    EXPECT_EQ(scan_formatted(s, " %d%n", &v, &m), 1);
    EXPECT_EQ(v, 17);
    // The newline, two spaces and "17" make 5. The newline that stopped the first call is counted
    // in this one.
    EXPECT_EQ(m, 5);
    close_stream(s);
}

TEST(ScanFormatted, NumbersMaySpanLinesLikeTrackFiles) {
    std::string path = file_with("records", "# gates\n3\n1.5 -2\n  4.25\n7 8 bad\n");
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char hash[2];
    int count = 0;
    EXPECT_EQ(scan_formatted(s, " %1[#]%*[^\n]", hash), 1);
    // Callers can repeat this pattern to skip comment lines. Here it passes the newline, meets '3'
    // and gives 0 without consuming it, so the count can be read next.
    EXPECT_EQ(scan_formatted(s, " %1[#]%*[^\n]", hash), 0);
    EXPECT_EQ(scan_formatted(s, "%d", &count), 1);
    float x = 0, y = 0, z = 0;
    // White space in a format, and before a number, includes newlines, so one record may be spread
    // over several lines.
    EXPECT_EQ(scan_formatted(s, "%f %f %f", &x, &y, &z), 3);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.0f);
    EXPECT_EQ(z, 4.25f);
    EXPECT_EQ(scan_formatted(s, "%f %f %f", &x, &y, &z), 2);   // the record that doesn't read
    // The failed third number left the 'b' unread, so another try stops at the same place and
    // gives 0.
    EXPECT_EQ(scan_formatted(s, "%f", &x), 0);
    close_stream(s);
}

// ---- gzip ----------------------------------------------------------------------

TEST(GzipStreams, HeaderVariantsReadTheSameData) {
    const std::string data = sample_text(5000);
    const int variants[] = {0,
                            GZ_FTEXT,
                            GZ_FNAME,
                            GZ_FCOMMENT,
                            GZ_FNAME | GZ_FCOMMENT,
                            GZ_FEXTRA,
                            GZ_FHCRC,
                            GZ_FEXTRA | GZ_FNAME | GZ_FCOMMENT | GZ_FHCRC};
    for (int flags : variants) {
        // Opened by its plain name: the ".gz" variant is found and inflated.
        std::string path = tmp_dir() + "gz" + std::to_string(flags) + "/terrain.hf";
        ASSERT_TRUE(write_fixture_file(path + ".gz", make_gzip(data, flags)));
        Stream* s = open_stream(path.c_str(), "rb");
        ASSERT_NE(s, nullptr) << "flags " << flags;
        // Blocks across several windows and refills, bytes and lines mixed.
        std::string got(5000, '\0');
        // 1500 + 1 + 3499 = 5000, so the last block ends exactly at the end of the data. The
        // single byte in between checks that byte reads and block reads share one position.
        EXPECT_EQ(read_bytes(s, &got[0], 1500), 1500);
        got[1500] = (char)read_char(s);
        EXPECT_EQ(read_bytes(s, &got[1501], 3499), 3499) << "flags " << flags;
        EXPECT_EQ(got, data) << "flags " << flags;
        EXPECT_EQ(read_char(s), -1);
        // Reading to the end without a failure means the CRC and length in the trailer matched
        // too.
        EXPECT_EQ(stream_failed(s), 0);
        // An inflated stream can't be repositioned, not even to 0. The refused seek is not damage:
        // the close below still gives 1.
        EXPECT_EQ(seek_stream(s, 0), 0);
        EXPECT_EQ(close_stream(s), 1);
    }
}

TEST(GzipStreams, LargeDataByteWise) {
    const std::string data = sample_text(200000);
    std::string path = tmp_dir() + "big.txt";
    ASSERT_TRUE(write_fixture_file(path + ".gz", make_gzip(data)));
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    std::string got;
    // An int, so that the byte 255 stays distinct from the -1 at the end.
    int c;
    while ((c = read_char(s)) >= 0) got += (char)c;
    EXPECT_EQ(got, data);
    EXPECT_EQ(close_stream(s), 1);
}

TEST(GzipStreams, BadHeadersDontOpen) {
    std::string good = make_gzip("data", GZ_FEXTRA);
    std::string reserved = good;
    // Byte 3 of a gzip header holds the flags, and 32 is one of the bits the format reserves. A
    // reader can't know what such a bit would add to the header, so it has to refuse.
    reserved[3] = (char)(reserved[3] | 32);
    // The fixed header has 10 bytes and the extra field starts with a 2-byte length. 11 bytes
    // therefore keep half of that length, and 14 keep the length and two bytes of the field.
    const std::string cases[] = {
        "",                                   // a ".gz" file of 0 bytes
        good.substr(0, 3),                    // cut before the flags
        "\x1e" + good.substr(1),              // ID1
        good.substr(0, 1) + "\x8c" + good.substr(2),  // ID2
        good.substr(0, 2) + "\x07" + good.substr(3),  // CM
        reserved,                             // a reserved flag bit
        good.substr(0, 11),                   // FEXTRA length cut
        good.substr(0, 14),                   // FEXTRA data cut
    };
    int k = 0;
    for (const std::string& bytes : cases) {
        std::string path = tmp_dir() + "badhead" + std::to_string(k);
        ASSERT_TRUE(write_fixture_file(path + ".gz", bytes));
        // A bad header is found while opening, so the caller gets no Stream and has nothing to
        // close.
        EXPECT_EQ(open_stream(path.c_str(), "rb"), nullptr) << "case " << k;
        k++;
    }
}

// Reads what the Stream gives; whether it reported damage.
bool read_gzip(const std::string& path, std::string* data, bool* opened) {
    Stream* s = open_stream(path.c_str(), "rb");
    *opened = (s != nullptr);
    data->clear();
    // A file that didn't open counts as reported damage, with the data left empty. The opened flag
    // lets the caller tell the two apart.
    if (!s) return true;
    *data = read_all(s);
    // The state must be asked for before the close, which ends the Stream. The two must agree: a
    // failed Stream closes with 0, a good one with 1.
    bool failed = stream_failed(s);
    int closed = close_stream(s);
    EXPECT_EQ(closed, failed ? 0 : 1);
    return failed;
}

TEST(GzipStreams, DamageIsReportedNeverSilent) {
    const std::string data = sample_text(3000);
    const std::string gz = make_gzip(data, GZ_FNAME);
    std::string path = tmp_dir() + "damaged.bin";
    std::string got;
    bool opened;
    // Trailer CRC and length: the data come complete but the Stream fails,
    // and the last window is held back, so a reader of a known size fails too.
    const size_t crc_at = gz.size() - 8, len_at = gz.size() - 4;
    for (size_t at : {crc_at, len_at}) {
        std::string bad = gz;
        // The last 8 bytes of a gzip file are the CRC and the length of the data, 4 bytes each.
        // The compressed data stays intact, so only the check at the end can notice the change.
        bad[at] = (char)(bad[at] ^ 0x40);
        ASSERT_TRUE(write_fixture_file(path + ".gz", bad));
        EXPECT_TRUE(read_gzip(path, &got, &opened));
        EXPECT_TRUE(opened);
        EXPECT_LT(got.size(), data.size());
        EXPECT_EQ(got, data.substr(0, got.size()));
    }
    // Every truncation fails; what was read is a prefix of the data.
    for (size_t cut = 0; cut < gz.size(); cut++) {
        ASSERT_TRUE(write_fixture_file(path + ".gz", gz.substr(0, cut)));
        bool failed = read_gzip(path, &got, &opened);
        EXPECT_TRUE(failed || !opened) << "cut at " << cut;
        // The data must come up short even when only a trailer byte is missing, so a reader that
        // just counts its bytes notices too.
        EXPECT_LT(got.size(), data.size()) << "cut at " << cut;
        EXPECT_EQ(got, data.substr(0, got.size())) << "cut at " << cut;
    }
}

TEST(GzipStreams, EveryBitFlipIsCaughtOrHarmless) {
    const std::string data = sample_text(600);
    const std::string gz = make_gzip(data, GZ_FNAME | GZ_FCOMMENT);
    std::string path = tmp_dir() + "flipped.bin";
    for (size_t at = 0; at < gz.size(); at++) {
        // Two flips for each byte, by 1 and by 32. In the flag byte they differ: bit 0 only marks
        // the content as text and changes nothing, bit 5 is reserved and stops the file from
        // opening.
        for (int bit : {0, 5}) {
            std::string bad = gz;
            bad[at] = (char)(bad[at] ^ (1 << bit));
            ASSERT_TRUE(write_fixture_file(path + ".gz", bad));
            std::string got;
            bool opened;
            bool failed = read_gzip(path, &got, &opened);
            // Either refused, reported, or (a flip in the time stamp or the
            // file name) exactly the original data.
            if (opened && !failed) {
                EXPECT_EQ(got, data) << "byte " << at << " bit " << bit;
            }
        }
    }
}

// ---- writing -----------------------------------------------------------------------

TEST(WritingStreams, ReplacesTheOldFileOnlyWhenClosedWell) {
    std::string path = tmp_dir() + "out/config";
    ASSERT_TRUE(write_fixture_file(path, "old settings\n"));
    Stream* s = open_stream(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    print_formatted(s, "%s = %.2f\n", "Field Of View", 72.5);
    write_text(s, "Enable Ground Mipmaps = Yes\n");
    write_char(s, '#');
    write_bytes(s, "\n", 1);
    // Until the close the old file stands.
    EXPECT_EQ(read_fixture_file(path), "old settings\n");
    EXPECT_TRUE(fixture_exists(path + ".tmp"));
    // The close finishes the temporary file and puts it in place of the old one. Its result is the
    // one to check, as the writes above go unchecked.
    EXPECT_EQ(close_stream(s), 1);
    EXPECT_EQ(read_fixture_file(path), "Field Of View = 72.50\nEnable Ground Mipmaps = Yes\n#\n");
    EXPECT_FALSE(fixture_exists(path + ".tmp"));

    // Given up: the old file stays, no temporary is left.
    s = open_stream(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    write_text(s, "half");
    // Ends the Stream in place of close_stream, so it must not be closed afterwards.
    discard_stream(s);
    EXPECT_EQ(read_fixture_file(path), "Field Of View = 72.50\nEnable Ground Mipmaps = Yes\n#\n");
    EXPECT_FALSE(fixture_exists(path + ".tmp"));
}

TEST(WritingStreams, AFailedWriteKeepsTheOldFile) {
    std::string path = tmp_dir() + "full/results.txt";
    ASSERT_TRUE(write_fixture_file(path, "1st Rider\n"));
    // A file size limit makes the writes fail as on a full disk.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the Stream can notice.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    Stream* s = open_stream(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again below.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string block(1000, 'r');
    // 20 blocks of 1000 bytes go well past the 4096 allowed. The results are not looked at here:
    // an error in any of them has to be remembered until the close.
    for (int i = 0; i < 20; i++) write_bytes(s, block.data(), (int)block.size());
    int closed = close_stream(s);
    // The limit and the handler are restored before the checks, so a failing check can't leave
    // them in force for the test output or for later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(read_fixture_file(path), "1st Rider\n");
    EXPECT_FALSE(fixture_exists(path + ".tmp"));
}

TEST(WritingStreams, ARenameOverAFolderFails) {
    std::string path = tmp_dir() + "taken";
    // Writing a file inside makes "taken" a folder that is not empty. The temporary "taken.tmp"
    // lies beside it and opens normally, so the trouble shows only at the rename in the close.
    ASSERT_TRUE(write_fixture_file(path + "/inside", "x"));
    Stream* s = open_stream(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    write_text(s, "data");
    EXPECT_EQ(close_stream(s), 0);
    EXPECT_EQ(read_fixture_file(path + "/inside"), "x");
    // After the failed rename the close also removes its temporary file, and the folder keeps its
    // content.
    EXPECT_FALSE(fixture_exists(path + ".tmp"));
}

TEST(WritingStreams, AppendWritesInPlace) {
    std::string path = tmp_dir() + "append.txt";
    ASSERT_TRUE(write_fixture_file(path, "a"));
    // Append mode has to keep the existing bytes, so the 'b' lands behind the 'a' that is already
    // there.
    Stream* s = open_stream(path.c_str(), "ab");
    ASSERT_NE(s, nullptr);
    write_text(s, "b");
    EXPECT_EQ(close_stream(s), 1);
    EXPECT_EQ(read_fixture_file(path), "ab");
}

}  // namespace
