// The working values start-up derives from the graphics options, and the
// graphics presets as the options they set.
#include <gtest/gtest.h>

#include "engine/engine_settings.h"
#include "frontend/option_records.h"
#include "physics/roost.h"
#include "track/track_settings.h"

namespace {

// The option records are globals, so both cases here write them, call one function and compare
// what it left behind. The first sets eight graphics options per table row and checks the working
// values that derive_graphics_settings computes from them. The second applies presets by column
// and reads the options back. Both finish by resetting the records so that nothing leaks into
// later tests.
TEST(OptionRecords, WorkingValuesFollowTheGraphicsOptions) {
    struct Row {
        double ground_detail, texture_levels;
        int dim;
        double model_detail, model_texture;
        int compress;
        double roost;
        int reflections;
        // derived
        float terrain_detail;
        int ground_level, ground_size;
        float lod_scale, lod_bias;
        int mip_drop, roost_frequency;
    };
    // Terrain detail is 0.125 divided by the ground detail, and the texture size is 32 doubled dim
    // times, so dim 3 gives 256. Level and mip drop are 10 minus the option, cut to an integer
    // after the subtraction: 3.5 gives 6.5 and then 6, not 7. The lod scale is (100 - detail) /
    // 50, cubed once it exceeds 1: detail 60 gives 0.8, while 20 gives 1.6 cubed.
    const Row rows[] = {
        // The compatibility preset: a first run.
        {70, 9, 1, 50, 9, 0, 1000, 1, 0.125f / 70, 1, 64, 1, 0, 1, 1000},
        {100, 10, 5, 100, 10, 2, 0, 0, 0.00125f, 0, 1024, 0, 0, 0, 0},
        {50, 0, 0, 0, 0, 1, 250.9, 1, 0.0025f, 10, 32, 8, 50, 10, 250},
        {10, 3.5, 3, 20, 2.5, 0, 999.99, 0, 0.0125f, 6, 256, 1.6f * 1.6f * 1.6f, 25, 7, 999},
        {1, 10, 2, 60, 9.99, 0, 1, 0, 0.125f, 0, 128, 0.8f, 0, 0, 1},
    };
    for (const Row& r : rows) {
        ground_detail_option.value = r.ground_detail;
        ground_texture_detail_option.value = r.texture_levels;
        ground_texture_dim_option.selected = r.dim;
        model_detail_option.value = r.model_detail;
        model_texture_detail_option.value = r.model_texture;
        texture_compress_option.selected = r.compress;
        roost_density_option.value = r.roost;
        reflections_option.selected = r.reflections;
        // Called only after all eight options are set, because the working values don't follow
        // later changes until it runs again.
        derive_graphics_settings();
        EXPECT_FLOAT_EQ(terrain_detail, r.terrain_detail) << r.ground_detail;
        EXPECT_EQ(ground_texture_level, r.ground_level) << r.texture_levels;
        EXPECT_EQ(ground_texture_size, r.ground_size) << r.dim;
        EXPECT_FLOAT_EQ(lod_scale, r.lod_scale) << r.model_detail;
        EXPECT_FLOAT_EQ(lod_bias, r.lod_bias) << r.model_detail;
        EXPECT_EQ(texture_mip_drop, r.mip_drop) << r.model_texture;
        EXPECT_EQ(texture_compress_mode, r.compress);
        // The fraction is dropped, not rounded: 999.99 becomes 999.
        EXPECT_EQ(roost_frequency, r.roost_frequency) << r.roost;
        EXPECT_EQ(reflections_enabled, r.reflections);
    }
    reset_option_records();
}

TEST(OptionRecords, PresetsSetTheTwelveDetailOptionsOnly) {
    reset_option_records();
    // A marker in an option that presets must leave alone; it is checked after all four have been
    // applied.
    fov_option.value = 77;
    struct Row {
        int column;
        double ground_detail;
        const char* dim;
        const char* method;
        const char* shaders;
        double roost;
        const char* flares;
    };
    const Row rows[] = {
        {0, 70, "64x64", "Software", "Yes", 1000, "Yes"},
        {1, 50, "64x64", "Hardware/Direct", "No", 0, "No"},
        {2, 70, "128x128", "Shaders/Direct", "Yes", 1000, "Yes"},
        {3, 90, "256x256", "Shaders/Direct", "Yes", 1000, "Yes"},
    };
    // There is no reset between presets, so each must overwrite what the one before it set. Column
    // 1 turns shaders off and roost to 0, and column 2 has to bring back "Yes" and 1000.
    for (const Row& r : rows) {
        apply_graphics_preset(r.column);
        EXPECT_EQ(ground_detail_option.value, r.ground_detail);
        // Comparing the name behind the selected index ties the preset to what the player reads,
        // not to a position in the list.
        EXPECT_STREQ(ground_texture_dim_option.names[ground_texture_dim_option.selected], r.dim);
        EXPECT_STREQ(render_texture_option.names[render_texture_option.selected], r.method);
        EXPECT_STREQ(use_shader_option.names[use_shader_option.selected], r.shaders);
        EXPECT_EQ(roost_density_option.value, r.roost);
        EXPECT_STREQ(lens_flare_option.names[lens_flare_option.selected], r.flares);
    }
    EXPECT_EQ(fov_option.value, 77);
    reset_option_records();
}

}  // namespace
