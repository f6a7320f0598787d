// Tile materials: the tileinfo and texturelist readers, blend codes of tile
// names, and the friction and rolling-resistance curves the wheels read.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/streams.h"
#include "tests/support/file_fixtures.h"
#include "track/art_services.h"
#include "track/terrain.h"

namespace {

// Drives the two text readers through a real file and checks what they leave in this one global
// terrain. Each test passes text to `read_text`, which rebuilds the terrain, empties the message
// ring and the list of loaded names, and runs the reader with a fake texture loader. The test then
// inspects the terrain's tables, looks for warnings with `posted`, or calls the lookup functions
// on the result. Because the state is shared, a second `read_text` in the same test discards the
// first one's results, so checks must come before the next call.
Terrain terrain;
std::vector<std::string> loaded_names;

// Numbers the loads from 101 upward, so two loads never share a number within one reading and a
// texture that was loaded cannot be mistaken for the 0 of a refused one.
int fake_texture(const char* name) {
    loaded_names.push_back(name);
    return 100 + (int)loaded_names.size();
}

// Matches substrings, so a caller may give just the telling part of a message. It sees only what
// was posted since `read_text` last cleared the ring.
bool posted(const char* text) {
    for (auto& line : message_ring)
        if (strstr(line, text)) return true;
    return false;
}

// Runs a reader over the text as a file; the terrain starts as a fresh
// level-2 terrain with the given ground texture method.
void read_text(int (*reader)(Terrain*, Stream*), const std::string& text, int method = 2) {
    // The function returns void because the ASSERT macros need it. A failed ASSERT leaves this
    // function only, and the calling test carries on.
    std::string dir = DV_TEST_TMP_DIR;
    std::string path = dir + "materials.txt";
    ASSERT_TRUE(write_fixture_file(path, text));
    ASSERT_EQ(make_terrain(&terrain, 2, 2.0f, 0.0f), 1);
    terrain.texture_method = method;
    clear_message_ring();
    loaded_names.clear();
    // Static, so the installed pointer stays valid even if the ASSERT below returns before the
    // services are taken out again.
    static ArtServices art;
    art.load_texture = fake_texture;
    set_art_services(&art);
    Stream* s = open_stream(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reader(&terrain, s), 1);
    close_stream(s);
    set_art_services(nullptr);
}

TEST(Tileinfo, CurvesAreSortedClampedAndPadded) {
    // Type 0 gets its points in falling order of speed to show that they are sorted. Type 1 has
    // indented lines, a negative value, a zero speed and two equal speeds.
    read_text(load_tileinfo,
              "friction 0.8 40\n"
              "friction 1.2 10\n"
              "roll_resist 3 9 20\n"
              "roll_resist -2 7 0\n"
              "addtile\n"
              "  friction -1 0\n"
              "\tfriction 0.5 0.5\n"
              "friction 0.6 0.5\n"
              "addtile\n"
              "friction 2 2\n");
    ASSERT_EQ(terrain.tile_count, 2);   // the last properties have no addtile
    const float* v = terrain.friction_value[0];
    const float* s = terrain.friction_speed[0];
    EXPECT_EQ(v[0], 1.2f); EXPECT_EQ(s[0], 10.0f);
    EXPECT_EQ(v[1], 0.8f); EXPECT_EQ(s[1], 40.0f);
    // Two points were given, so the other six of the eight slots hold the padding: value 1 at
    // speed 0.
    for (int k = 2; k < 8; k++) {
        EXPECT_EQ(v[k], 1.0f);
        EXPECT_EQ(s[k], 0.0f);
    }
    EXPECT_EQ(terrain.roll_coeffs[0][0][0], 0.0f);   // a below 0
    EXPECT_EQ(terrain.roll_coeffs[0][0][1], 7.0f);
    // A speed of 0 is raised to 2^-20, which keeps a real point distinct from the speed 0 of the
    // padding. This point came second in the file and sorts to the front.
    EXPECT_EQ(terrain.roll_speed[0][0], 9.5367431640625e-07f);
    EXPECT_EQ(terrain.roll_coeffs[0][1][0], 3.0f);
    EXPECT_EQ(terrain.roll_speed[0][1], 20.0f);
    // Rolling-resistance padding is the default pair 5 and 15, not a copy of the last point.
    EXPECT_EQ(terrain.roll_coeffs[0][2][0], 5.0f);
    EXPECT_EQ(terrain.roll_coeffs[0][2][1], 15.0f);
    // Type 1: (0, 2^-20), then the two equal speeds in file order.
    EXPECT_EQ(terrain.friction_value[1][0], 0.0f);
    EXPECT_EQ(terrain.friction_speed[1][0], 9.5367431640625e-07f);
    EXPECT_EQ(terrain.friction_value[1][1], 0.5f);
    EXPECT_EQ(terrain.friction_value[1][2], 0.6f);
    // Defaults for a type without points: one point 1.0 at speed 1.
    EXPECT_EQ(terrain.roll_speed[1][0], 1.0f);
    // Type 0's rolling points do not carry over: `addtile` starts the next type from the defaults.
    EXPECT_EQ(terrain.roll_coeffs[1][0][0], 5.0f);
}

struct WarningCase {
    const char* text;
    const char* warning;
};

TEST(Tileinfo, MalformedLinesWarnAndReadingGoesOn) {
    // Each text holds exactly one `addtile`, so the loop below can expect one tile whatever went
    // wrong before it. The long friction case gives nine points for eight slots, and the roost
    // case five lines for four.
    const WarningCase cases[] = {
        {"# a comment\naddtile\n", "tileinfo warning: Unknown identifier '#'"},
        {"Friction 1 2\naddtile\n", "Unknown identifier 'Friction'"},
        {"friction 1\naddtile\n", "tileinfo warning: bad friction parameters"},
        {"friction 1 inf\naddtile\n", "tileinfo warning: bad friction parameters"},
        // Finite as a double, infinite as the float it is kept in.
        {"friction 1e39 2\naddtile\n", "tileinfo warning: bad friction parameters"},
        {"roll_resist 1 1e39 3\naddtile\n", "tileinfo warning: bad roll_resist parameters"},
        {"erode_depth 1e39\naddtile\n", "tileinfo warning: bad erode_depth"},
        {"roost dig=-1e39\naddtile\n", "tileinfo warning: bad dig"},
        {"roll_resist 1 2\naddtile\n", "tileinfo warning: bad roll_resist parameters"},
        {"friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\n"
         "friction 1 7\nfriction 1 8\nfriction 1 9\naddtile\n",
         "tileinfo warning: too many friction points"},
        {"erode_radius x\naddtile\n", "tileinfo warning: bad erode_radius"},
        {"roost count=\naddtile\n", "tileinfo warning: bad count"},
        {"roost fade_g=z\naddtile\n", "tileinfo warning: bad fade_g"},
        {"roost b=\naddtile\n", "tileinfo warning: bad b"},
        {"roost wobble=3\naddtile\n", "tileinfo warning: unknown roost parameter 'wobble=3'"},
        {"roost\nroost\nroost\nroost\nroost count=99\naddtile\n",
         "tileinfo warning: too many roost types"},
        {"texture ../../etc/passwd\naddtile\n", "refused tile texture name"},
    };
    for (const WarningCase& c : cases) {
        read_text(load_tileinfo, c.text);
        EXPECT_TRUE(posted(c.warning)) << c.text;
        // A bad line costs only itself: the `addtile` after it must still count.
        EXPECT_EQ(terrain.tile_count, 1) << c.text;
    }
    // What the warnings left: a bad erode value keeps the previous one, a
    // fifth roost line changes nothing, a refused name loads nothing.
    read_text(load_tileinfo, "erode_radius 9\nerode_radius x\nerode_depth 0.5\naddtile\n");
    EXPECT_EQ(terrain.erode[0][ERODE_RADIUS], 9.0f);
    EXPECT_EQ(terrain.erode[0][ERODE_DEPTH], 0.5f);
    EXPECT_EQ(terrain.erode[0][ERODE_UPPER], 150.0f);
    read_text(load_tileinfo, "roost\nroost\nroost\nroost\nroost count=99\naddtile\n");
    // 10 is the default count. The 99 must not land on the fourth roost type, the last one that
    // fits.
    for (int k = 0; k < 4; k++) EXPECT_EQ(terrain.roost_types[0][k].count, 10.0f);
    read_text(load_tileinfo, "texture ../../etc/passwd\naddtile\n");
    // The default roost texture may still be loaded, so an empty list is not required.
    EXPECT_TRUE(loaded_names.empty() || loaded_names[0] == "@roost.png");
    EXPECT_EQ(terrain.tile_textures[0], 0);
}

TEST(Tileinfo, RoostLines) {
    read_text(load_tileinfo,
              "texture @tiles/mud.png\n"
              "roost splash=1 count=30\n"
              "roost fade_a=-256 \"texture=@my roost.png\" r=300 g=-1 randomize=2.5\n"
              "addtile\n"
              "addtile\n");
    ASSERT_EQ(terrain.tile_count, 2);
    const RoostType* r = terrain.roost_types[0];
    EXPECT_EQ(r[0].kind, ROOST_SPLASH);
    EXPECT_EQ(r[0].count, 30.0f);
    EXPECT_EQ(r[0].fast_speed, 64.0f);
    EXPECT_EQ(r[0].fade_a, -2);
    EXPECT_EQ(r[1].kind, ROOST_ROOST);
    EXPECT_EQ(r[1].fade_a, -2);
    EXPECT_EQ(r[1].randomize, 2.5f);
    // Colours keep their low byte: 300 becomes 44, and the -1 given for g becomes 255.
    EXPECT_EQ(r[1].r, 300 & 255);
    EXPECT_EQ(r[1].g, 255);
    EXPECT_EQ(r[2].kind, ROOST_NONE);
    // The quoted word kept its blank; the default roost texture is "@roost.png".
    ASSERT_FALSE(loaded_names.empty());
    EXPECT_EQ(loaded_names[0], "@roost.png");
    bool found = false;
    for (auto& n : loaded_names) found |= n == "@my roost.png";
    EXPECT_TRUE(found);
    // The fake loader numbers every load differently, so this shows that the second line's own
    // texture replaced the default.
    EXPECT_NE(r[1].texture, r[0].texture);
    EXPECT_GT(terrain.tile_textures[0], 100);
    // A tile type without a roost line throws nothing.
    for (int k = 0; k < 4; k++) EXPECT_EQ(terrain.roost_types[1][k].kind, ROOST_NONE);
}

TEST(Tileinfo, StopsAfter256Tiles) {
    std::string text;
    for (int k = 0; k < 300; k++) text += "friction 0.5 1\naddtile\n";
    // This line lies beyond the 256th tile. A reader that went on would post a warning about it,
    // which the last check rules out.
    text += "nonsense\n";
    read_text(load_tileinfo, text);
    EXPECT_EQ(terrain.tile_count, 256);
    EXPECT_FALSE(posted("Unknown identifier"));
}

// A code is first type * 65536 + second type * 256 + the four digits read as binary, so 0110 adds
// 6. A first name that is unknown or empty gives -1, as does a plain name. An unknown or empty
// second name gives -256 whatever the digits. Bad digits count as 0, so `dirt-grass-01.png` keeps
// just its 256.
TEST(Tileinfo, BlendCodes) {
    const char* names[] = {"dirt.png", "grass.png", "dirt-grass-0110.png", "dirt-alt1.png",
                           "mud-dirt-1000.png"};
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"dirt.png", -1},
        {"dirt-grass-0110.png", 0 * 65536 + 1 * 256 + 6},
        {"grass-dirt-1001.png", 1 * 65536 + 0 * 256 + 9},
        {"dirt-alt1.png", 0},
        {"mud-dirt-1000.png", -1},
        {"dirt-alt.png", -256},
        {"dirt-rock-0110.png", -256},
        {"dirt-grass-01.png", 256},
        {"dirt-grass-01x0.png", 256},
        {"-grass.png", -1},
        {"dirt--1111.png", -256},
    };
    for (const Case& c : cases) EXPECT_EQ(tile_blend_code(c.name, names, 5), c.code) << c.name;

    // Read through a file, the codes land per type (plain types keep their own).
    read_text(load_tileinfo,
              "texture @t/dirt.png\naddtile\ntexture @t/grass.png\naddtile\n"
              "texture @t/dirt-grass-0110.png\naddtile\ntexture @dirt-alt1.png\naddtile\n"
              "texture @mud-dirt-1000.png\naddtile\n");
    ASSERT_EQ(terrain.tile_count, 5);
    EXPECT_EQ(terrain.blend_codes[0], 0);
    // A plain type k is coded as a blend of itself with itself, k * 65536 + k * 256. Directories
    // and the leading @ play no part in matching names.
    EXPECT_EQ(terrain.blend_codes[1], 65536 + 256);
    EXPECT_EQ(terrain.blend_codes[2], 256 + 6);
    EXPECT_EQ(terrain.blend_codes[3], 0);
    // No plain mud tile exists, so the name yields -1 and the type falls back to its own code, as
    // a plain tile does.
    EXPECT_EQ(terrain.blend_codes[4], 4 * 65536 + 4 * 256);
}

TEST(Texturelist, LinesGiveTileTypesWithDefaults) {
    read_text(load_texturelist,
              "fixture/dirt.png\n"
              "   \n"
              "0.8 4 12 fixture/grass.png\r\n"
              "  2 fixture/odd.png\n"
              "../escape.png\n");
    // Five lines give four types: the blank one is skipped, but the refused name still takes a
    // type, so later indices would not shift.
    ASSERT_EQ(terrain.tile_count, 4);
    EXPECT_EQ(terrain.friction_value[0][7], 1.0f);
    // Without numbers the curve is one point at speed 1; the speed 0 after it is padding.
    EXPECT_EQ(terrain.friction_speed[0][0], 1.0f);
    EXPECT_EQ(terrain.friction_speed[0][1], 0.0f);
    EXPECT_EQ(terrain.roll_coeffs[0][3][0], 5.0f);
    EXPECT_EQ(terrain.roll_coeffs[0][3][1], 15.0f);
    // The line's single friction value fills the padding slots too, unlike in a tileinfo curve,
    // where they hold 1.
    EXPECT_EQ(terrain.friction_value[1][5], 0.8f);
    EXPECT_EQ(terrain.roll_coeffs[1][5][0], 4.0f);
    EXPECT_EQ(terrain.roll_coeffs[1][5][1], 12.0f);
    EXPECT_EQ(terrain.friction_value[2][0], 1.0f);   // one number: a name
    EXPECT_EQ(terrain.roost_types[1][0].kind, ROOST_ROOST);
    EXPECT_EQ(terrain.roost_types[1][1].kind, ROOST_NONE);
    EXPECT_EQ(terrain.erode[1][ERODE_MAX_SLOPE], 0.25f);
    EXPECT_EQ(terrain.erode[1][ERODE_ON_SPEED], 15.0f);
    std::vector<std::string> tiles;
    for (auto& n : loaded_names)
        if (n != "@roost.png") tiles.push_back(n);
    ASSERT_EQ(tiles.size(), 3u);   // the escaping name is refused
    EXPECT_EQ(tiles[0], "@fixture/dirt.png");
    EXPECT_EQ(tiles[1], "@fixture/grass.png");
    // A number counts only as part of a full set of three; otherwise it stays in the file name,
    // with the leading blanks dropped.
    EXPECT_EQ(tiles[2], "@2 fixture/odd.png");
    EXPECT_TRUE(posted("refused tile texture name '@../escape.png'"));
    EXPECT_EQ(terrain.tile_textures[3], 0);
    EXPECT_EQ(terrain.blend_codes[1], 65536 + 256);
    // Numbers that are not finite as floats give the defaults.
    for (const char* line : {"inf 4 12 fixture/grass.png\n", "0.8 1e39 12 fixture/grass.png\n"}) {
        read_text(load_texturelist, line);
        ASSERT_EQ(terrain.tile_count, 1) << line;
        EXPECT_TRUE(posted("texturelist warning: bad numbers, defaults used")) << line;
        // One bad number discards all three: the second line's valid 0.8 is not kept.
        EXPECT_EQ(terrain.friction_value[0][5], 1.0f) << line;
        EXPECT_EQ(terrain.roll_coeffs[0][5][0], 5.0f) << line;
    }
}

TEST(TileMaterials, CurvesAndTileLookup) {
    read_text(load_tileinfo,
              "friction 1.0 10\nfriction 0.5 20\nroll_resist 2 4 10\nroll_resist 4 8 20\naddtile\n"
              "friction 0.3 5\naddtile\n");
    // Friction interpolates in speed squared: halfway between 100 and 400.
    struct Case {
        int type;
        float speed;
        // Expected friction. At speed squared 250 it is 0.75, while interpolating in plain speed
        // would give about 0.71, so the case tells the two apart. Outside the points the end
        // values hold, and a single point gives a constant.
        float mu;
    } cases[] = {
        {0, 0.0f, 1.0f}, {0, 10.0f, 1.0f}, {0, sqrtf(250.0f), 0.75f}, {0, 20.0f, 0.5f},
        {0, 99.0f, 0.5f}, {1, 0.0f, 0.3f}, {1, 50.0f, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tile_friction(&terrain, c.type, c.speed * c.speed), c.mu, 1e-5f) << c.speed;
    float ab[2];
    // Rolling resistance interpolates in plain speed, not squared: 15 is halfway from 10 to 20,
    // giving 3 and 6.
    tile_rolling_resistance(&terrain, 0, 15.0f, ab);
    EXPECT_FLOAT_EQ(ab[0], 3.0f);
    EXPECT_FLOAT_EQ(ab[1], 6.0f);
    tile_rolling_resistance(&terrain, 0, 1.0f, ab);
    EXPECT_FLOAT_EQ(ab[0], 2.0f);
    tile_rolling_resistance(&terrain, 0, 500.0f, ab);
    EXPECT_FLOAT_EQ(ab[1], 8.0f);

    // Level 2: 4 x 4 tiles of 4 ft.
    for (int k = 0; k < 16; k++) terrain.tile_map[k] = (uint8_t)k;
    EXPECT_EQ(terrain_tile_type(&terrain, 0.5f, 0.5f), 0);
    EXPECT_EQ(terrain_tile_type(&terrain, 4.1f, 0.5f), 1);
    EXPECT_EQ(terrain_tile_type(&terrain, 5.0f, 9.0f), 9);
    // Points off the field take the nearest edge tile: column 0, row 3 gives 12.
    EXPECT_EQ(terrain_tile_type(&terrain, -30.0f, 100.0f), 12);
    // 1e30 does not fit an int, and converting it would be undefined, so the clamp has to come
    // before the conversion.
    EXPECT_EQ(terrain_tile_type(&terrain, 1e30f, -1e30f), 3);
}

}  // namespace
