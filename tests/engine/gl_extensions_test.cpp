// The whole-word extension test and the version text, without a driver.
#include "engine/gl_extensions.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtensionListed, TakesOnlyWholeNames) {
    struct Row {
        const char* text;
        const char* name;
        int listed;
    } rows[] = {
        // A longer name beginning with the name comes first: skipped.
        {"GL_ARB_multitexture_plus GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        // Only mentioned followed by more letters.
        {"GL_EXT_abc GL_ARB_vertex_shaderX", "GL_ARB_vertex_shader", 0},
        // A longer name ending with the name.
        {"XGL_ARB_fragment_shader", "GL_ARB_fragment_shader", 0},
        {"GL_ARB_fragment_shader", "GL_ARB_fragment_shader", 1},
        {"GL_A GL_B GL_EXT_framebuffer_object ", "GL_EXT_framebuffer_object", 1},
        {"GL_A GL_B", "GL_A GL_B", 0},  // a name with a space never matches
        {"GL_A GL_B", "", 0},
        {"NULL", "GL_ARB_multitexture", 0},
        {"NULL", "NULL", 1},
    };
    for (const Row& r : rows) EXPECT_EQ(extension_listed(r.text, r.name), r.listed) << r.text << " / " << r.name;
    EXPECT_EQ(extension_listed(nullptr, "GL_A"), 0);
}

TEST(GlVersion, ReadsMajorAndMinor) {
    struct Row {
        const char* text;
        int major, minor;
    } rows[] = {
        {"1.5.0 NVIDIA 1.2.3", 1, 5},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"garbage", 0, 0},
        {"3", 0, 0},
        {"NULL", 0, 0},
    };
    for (const Row& r : rows) {
        int major = -1, minor = -1;
        parse_gl_version(r.text, &major, &minor);
        EXPECT_EQ(major, r.major) << r.text;
        EXPECT_EQ(minor, r.minor) << r.text;
    }
}

}  // namespace
