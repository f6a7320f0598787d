// The control bindings: configuration texts into records and back, axis
// readings into control values (a zero-width range gives 0), and names that
// resolve to no key binding nothing.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "engine/engine_settings.h"
#include "frontend/bindings.h"

namespace {

// Keeps a null name apart from an empty one, which the "(k)" row needs, and avoids building a
// string from null.
std::string text(const char* p) { return p ? p : "(none)"; }

TEST(Bindings, ConfigurationTextsBindKeysAndAxes) {
    struct Row {
        const char* value;
        const char* key;
        const char* axis;
        float lo, hi;
        const char* written;
    };
    // The "(k)" mark is optional on reading but is written out. A bracket that is not closed or
    // holds no numbers is no range, so the whole text becomes a key name. Keys get the range 0 to
    // 1.
    const Row rows[] = {
        {"(k)right ctrl", "right ctrl", nullptr, 0, 1, "(k)right ctrl"},
        {"x", "x", nullptr, 0, 1, "(k)x"},
        {"  \t(k)b", "b", nullptr, 0, 1, "(k)b"},
        {"(0.250000,0.750000)cursor-x", nullptr, "cursor-x", 0.25f, 0.75f, "(0.250000,0.750000)cursor-x"},
        {"(-1,1)Pad axis 2", nullptr, "Pad axis 2", -1, 1, "(-1.000000,1.000000)Pad axis 2"},
        {"(0.5,0.5)cursor-y", nullptr, "cursor-y", 0.5f, 0.5f, "(0.500000,0.500000)cursor-y"},
        {"(k)", "", nullptr, 0, 1, "(k)"},
        {"(1,2", "(1,2", nullptr, 0, 1, "(k)(1,2"},
        {"(a,b)cursor-x", "(a,b)cursor-x", nullptr, 0, 1, "(k)(a,b)cursor-x"},
    };
    for (const Row& r : rows) {
        // Starts with a stale key code of 77 and bounds of 9, so a field that parse_binding fails
        // to set shows up.
        ControlBinding b = {"Test", nullptr, 77, nullptr, nullptr, 9, 9, {-1, -1, -1, -1}};
        EXPECT_EQ(parse_binding(&b, r.value), 1);
        EXPECT_EQ(text(b.key_name), text(r.key)) << r.value;
        EXPECT_EQ(text(b.axis_name), text(r.axis)) << r.value;
        // Parsing stores only the name; resolve_bindings finds the code later, and a code left
        // from the former key must not survive until then.
        EXPECT_EQ(b.key_code, 0) << r.value;
        EXPECT_EQ(b.lo, r.lo) << r.value;
        EXPECT_EQ(b.hi, r.hi) << r.value;
        char written[256];
        EXPECT_EQ(format_binding(&b, written, sizeof written), 1);
        EXPECT_STREQ(written, r.written);
        // What is written reads back the same.
        ControlBinding again = b;
        parse_binding(&again, written);
        EXPECT_EQ(text(again.key_name), text(b.key_name)) << written;
        EXPECT_EQ(text(again.axis_name), text(b.axis_name)) << written;
        EXPECT_EQ(again.lo, b.lo);
        EXPECT_EQ(again.hi, b.hi);
    }
    // Bounds that are not finite numbers leave the binding as it was.
    ControlBinding b = {"Test", nullptr, 0, nullptr, nullptr, 0, 1, {-1, -1, -1, -1}};
    // The baseline that the two refused texts must leave in place: 1e999 overflows to infinity,
    // and nan is not a number.
    parse_binding(&b, "(k)z");
    parse_binding(&b, "(1e999,1)cursor-x");
    parse_binding(&b, "(0,nan)cursor-x");
    EXPECT_EQ(text(b.key_name), "z");
    EXPECT_EQ(b.axis_name, nullptr);
    // A binding with neither is not written.
    ControlBinding none = {"None", nullptr, 0, nullptr, nullptr, 0, 1, {-1, -1, -1, -1}};
    // Filled beforehand to show that the buffer is emptied and not just left alone.
    char written[16] = "junk";
    EXPECT_EQ(format_binding(&none, written, sizeof written), 0);
    EXPECT_STREQ(written, "");
}

TEST(Bindings, AxisReadingsBecomeControlValues) {
    struct Row {
        float lo, hi;
        int reading;
        float value;
    };
    // A reading is divided by 32768 and then placed between lo and hi, with the result held to
    // 0..1. For 0.25..0.75, 16384 is 0.5 and gives (0.5 - 0.25) / 0.5 = 0.5, while 32767 would
    // give about 1.5 and stops at 1. A reversed range turns the axis round: 8192 in 1..0 gives
    // 0.75.
    const Row rows[] = {
        {0, 1, 0, 0},         {0, 1, 16384, 0.5f},     {0, 1, 32767, 32767 / 32768.0f},
        {0, 1, -32767, 0},    {0.25f, 0.75f, 16384, 0.5f}, {0.25f, 0.75f, 32767, 1},
        {1, 0, 8192, 0.75f},  {-1, 1, 0, 0.5f},        {0.5f, 0.5f, 16384, 0},
        {0.5f, 0.5f, 32767, 0},
    };
    for (const Row& r : rows) {
        ControlBinding b = {"Axis", nullptr, 0, "cursor-x", nullptr, r.lo, r.hi, {-1, -1, -1, -1}};
        float v = binding_axis_value(&b, r.reading);
        // A zero-width range would otherwise divide by zero.
        EXPECT_TRUE(isfinite(v));
        EXPECT_FLOAT_EQ(v, r.value) << r.lo << ".." << r.hi << " at " << r.reading;
    }
}

TEST(Bindings, UnknownNamesResolveToNoKey) {
    reset_bindings();
    parse_binding(&throttle_binding, "(k)no such key anywhere");
    // Stale codes here and in menu_keys show that resolving replaces them even when the name is
    // unknown; otherwise the old key would go on working.
    throttle_binding.key_code = 1234;
    menu_keys[MENU_KEY_ESC] = 99999;
    resolve_bindings(nullptr);
    EXPECT_EQ(throttle_binding.key_code, 0);
    EXPECT_NE(front_brake_binding.key_code, 0);     // "c"
    EXPECT_NE(left_binding.key_code, 0);            // "left"
    EXPECT_NE(left_binding.key_code, right_binding.key_code);
    EXPECT_NE(menu_keys[MENU_KEY_ESC], 99999);
    EXPECT_NE(menu_keys[MENU_KEY_ESC], 0);
    // The bindings are globals, so they are put back for whichever test runs next.
    release_binding_axes();
    reset_bindings();
}

}  // namespace
