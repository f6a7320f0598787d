/*
 * Checks the mapping between key names and numeric key codes under three sources of layout names:
 * a backend that supplies none, one that supplies a few unusual ones, and the SDL backend. The
 * fixture installs the backend chosen by the test parameter, and the table-driven test then looks
 * up names and codes, comparing each row with the column for that provider. Separate tests cover
 * aliases, interned strings, loose comparison and the conversion between SDL keys and scan codes.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/internal/velk_internal.h"
#include "platform/velk.h"

namespace {

const char* no_names(int) { return nullptr; }

// A layout whose names differ from the English table: Y and Z swapped, and
// the key at 0x10 called "Pause", which then wins over the table's Pause.
const char* other_layout(int scan) {
    switch (scan) {
        case 0x2c: return "Y";
        case 0x15: return "Z";
        case 0x10: return "Pause";
        case 0x01: return "Echap";
        default: return nullptr;
    }
}

// Only key_name is replaced, in a copy, so the shared velk_sdl_backend keeps its own function for
// the SDL run.
VelkBackend with_names(const char* (*names)(int)) {
    VelkBackend b = velk_sdl_backend;
    b.key_name = names;
    return b;
}

const int NONE = -1;

struct NameCase {
    const char* name;
    int plain, layout, sdl;  // the code under each name provider
};

// Keyboard codes here are 0x1000 plus the scan code. other_layout calls scan code 0x2c "Y", so
// that column expects 0x102c where the others expect 0x1015. "Return" is found only through SDL's
// names, while "Enter" is found under all three providers.
const NameCase name_cases[] = {
    {"esc", 0x1001, 0x1001, 0x1001},
    {"ESC", 0x1001, 0x1001, 0x1001},
    {"Esc", 0x1001, 0x1001, 0x1001},
    {"Escape", NONE, NONE, 0x1001},
    {"echap", NONE, 0x1001, NONE},
    {"page_up", 0x1149, 0x1149, 0x1149},
    {"Space", 0x1039, 0x1039, 0x1039},
    {" ", 0x1039, 0x1039, 0x1039},
    {"0x1d", 0x101d, 0x101d, 0x101d},
    {"0x200", NONE, NONE, NONE},
    {"Pause", 0x1045, 0x1010, 0x1045},
    {"Num Lock", 0x1145, 0x1145, 0x1145},
    {"N", 0x1031, 0x1031, 0x1031},
    {"M", 0x1032, 0x1032, 0x1032},
    {"Y", 0x1015, 0x102c, 0x1015},
    {"keypad enter", 0x111c, 0x111c, 0x111c},
    {"Right Ctrl", 0x111d, 0x111d, 0x111d},
    {"Return", NONE, NONE, 0x101c},
    {"Enter", 0x101c, 0x101c, 0x101c},
    {"Mouse Left", 0x2000, 0x2000, 0x2000},
    {"cursor-right", 0x2002, 0x2002, 0x2002},
    {"Close", 0xdead, 0xdead, 0xdead},
    {"Mouse Left2", NONE, NONE, NONE},
    {"Joystick1 button 0", NONE, NONE, NONE},  // no devices
};

struct CodeCase {
    int code;
    const char *plain, *layout, *sdl;  // NULL: no name
};

// A key without a name yields its scan code in hex: 0x107f less 0x1000 gives "0x7f". The last two
// codes get no name at all.
const CodeCase code_cases[] = {
    {0x1039, "Space", "Space", "Space"},
    {0x1045, "Pause", "Pause", "Pause"},
    {0x1010, "Q", "Pause", "Q"},
    {0x101c, "Enter", "Enter", "Return"},
    {0x1031, "N", "N", "N"},
    {0x107f, "0x7f", "0x7f", "0x7f"},
    {0x2001, "Mouse Middle", "Mouse Middle", "Mouse Middle"},
    {65, nullptr, nullptr, nullptr},
    {0x30005, nullptr, nullptr, nullptr},
};

class KeyNames : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // The alias outlives a single test, so later runs register it again. The first
        // registration stays, and since the target is the same the result does not change.
        velk_alias("cursor-right", "Mouse Right");
        provider = GetParam();
        if (provider == 2) {
            // SDL picks its video driver during initialisation, so this must come first. The dummy
            // driver needs no display.
            SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
            velk_set_backend(nullptr);
        } else {
            // The struct is a member because its address is handed over: it has to last through
            // the test body, until TearDown resets the backend.
            backend = with_names(provider == 0 ? no_names : other_layout);
            velk_set_backend(&backend);
        }
    }
    void TearDown() override {
        velk_set_backend(nullptr);
        if (provider == 2) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    int provider = 0;
    VelkBackend backend{};
};

TEST_P(KeyNames, NamesGiveCodesAndCodesGiveNames) {
    for (const NameCase& c : name_cases) {
        int want = provider == 0 ? c.plain : provider == 1 ? c.layout : c.sdl;
        // A marker that no row expects, which shows that a failed lookup leaves the output
        // untouched.
        int code = 12345;
        int found = velk_key_code(nullptr, &code, c.name);
        EXPECT_EQ(found, want != NONE) << "'" << c.name << "'";
        EXPECT_EQ(code, want != NONE ? want : 12345) << "'" << c.name << "'";
    }
    for (const CodeCase& c : code_cases) {
        const char* want = provider == 0 ? c.plain : provider == 1 ? c.layout : c.sdl;
        const char* got = velk_key_name(nullptr, c.code);
        if (!want) {
            EXPECT_EQ(got, nullptr) << std::hex << c.code;
        } else {
            ASSERT_NE(got, nullptr) << std::hex << c.code;
            EXPECT_STREQ(got, want) << std::hex << c.code;
            // Compares pointers, not text.
            EXPECT_EQ(got, velk_intern(want));  // handed out interned
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, KeyNames, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "NoLayoutNames" : i.param == 1 ? "OtherLayout" : "Sdl");
                         });

TEST(KeyNames, AliasesInterningAndLooseComparison) {
    EXPECT_EQ(velk_alias("throttle-key", "Up"), 1);
    EXPECT_EQ(velk_alias("throttle-key", "Down"), 0);  // the first stays
    EXPECT_STREQ(velk_resolve_alias("throttle-key"), "Up");
    const char* other = "Throttle-key";
    EXPECT_EQ(velk_resolve_alias(other), other);  // case matters

    const char* a = velk_intern("Joystick1 axis 0");
    // A separate buffer makes sure that equal pointers come from equal contents and not from the
    // compiler merging two literals.
    char copy[32];
    strcpy(copy, "Joystick1 axis 0");
    EXPECT_EQ(velk_intern(copy), a);
    EXPECT_NE(velk_intern("Joystick1 axis 1"), a);

    EXPECT_EQ(velk_loose_compare("Page_Up", "page up"), 0);
    EXPECT_EQ(velk_loose_compare("Left\tCtrl", "left ctrl"), 0);
    EXPECT_NE(velk_loose_compare("Page", "Page Up"), 0);  // a prefix is not equal
    EXPECT_NE(velk_loose_compare("F1", "F10"), 0);
}

// Set-1 scan codes of the keys the game binds most, from SDL's positions.
TEST(ScanCodes, SdlKeysGiveSetOneScanCodes) {
    struct Case {
        int sdl, scan;
    } cases[] = {
        {SDL_SCANCODE_N, 0x31},         {SDL_SCANCODE_M, 0x32},       {SDL_SCANCODE_A, 0x1e},
        {SDL_SCANCODE_UP, 0x148},       {SDL_SCANCODE_LEFT, 0x14b},   {SDL_SCANCODE_KP_ENTER, 0x11c},
        {SDL_SCANCODE_RETURN, 0x1c},    {SDL_SCANCODE_RCTRL, 0x11d},  {SDL_SCANCODE_LCTRL, 0x1d},
        {SDL_SCANCODE_PAUSE, 0x45},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_ESCAPE, 0x01},    {SDL_SCANCODE_SPACE, 0x39},   {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_KP_DIVIDE, 0x135}, {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(velk_scan_code_from_sdl(c.sdl), c.scan) << c.sdl;
    // Every scan code maps back to a key with that scan code.
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; sdl++) {
        int scan = velk_scan_code_from_sdl(sdl);
        if (!scan) continue;
        EXPECT_LT(scan, 0x200);
        // Compares scan codes, not SDL keys, because several SDL keys may share one scan code and
        // the way back can name only one of them.
        EXPECT_EQ(velk_scan_code_from_sdl(velk_sdl_from_scan_code(scan)), scan) << sdl;
    }
}

}  // namespace
