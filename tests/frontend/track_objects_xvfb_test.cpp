// Billboards and statues drawn in a real window: grouping by texture gives
// the same picture with fewer binds, a camera looking straight down draws
// no billboard, low model detail skips far statues, and the statue passes
// leave the programs alone with shaders off and put the texture units back
// with them on.  Skips without a display.
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "engine/texture_manager.h"
#include "frontend/billboards.h"
#include "frontend/option_records.h"
#include "frontend/settings.h"
#include "frontend/statues.h"
#include "tests/support/flat_skins.h"
#include "tests/support/model_renderer.h"
#include "tests/support/started_gl_window.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

const int W = 320, H = 240;

struct Environment {
    Environment() { use_started_gl_environment("track_objects.log"); }
} environment;

// The camera's rotation as the world drawing hands it over: columns right,
// up and back.
void view_rotation(const RenderView& v, float r[9]) {
    float back[3], right[3], up[3];
    for (int i = 0; i < 3; i++) back[i] = v.eye[i] - v.target[i];
    float l = sqrtf(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
    for (float& c : back) c /= l;
    right[0] = back[2], right[1] = 0, right[2] = -back[0];
    l = sqrtf(right[0] * right[0] + right[2] * right[2]);
    if (l > 0) right[0] /= l, right[2] /= l;
    up[0] = back[1] * right[2] - back[2] * right[1];
    up[1] = back[2] * right[0] - back[0] * right[2];
    up[2] = back[0] * right[1] - back[1] * right[0];
    for (int i = 0; i < 3; i++) r[3 * i] = right[i], r[3 * i + 1] = up[i], r[3 * i + 2] = back[i];
}

struct TrackObjects : StartedGLWindow {
    void SetUp() override {
        use_shader_option.selected = 1;
        begin_with_gl("track objects", W, H);
        if (IsSkipped() || HasFailure()) return;
        shaders_active = 0;
        reflections_enabled = 0;
        const unsigned char red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
        textures[0] = make_flat_texture(red);
        textures[1] = make_flat_texture(blue);
    }
    void TearDown() override {
        grow_array_clear(&track_billboards);
        grow_array_clear(&billboard_order);
        grow_array_clear(&track_statues);
        glDeleteTextures(2, textures);
        shaders_active = shader_programs_built();
        use_shader_program(SHADER_FIXED);
        billboard_lookahead = 8;
        StartedGLWindow::TearDown();
    }
    void add(const Billboard& b) {
        grow_array_append(&track_billboards, &b);
        grow_array_append(&billboard_order, nullptr);
        grow_array_append(&billboard_order, nullptr);
    }
    // The empty roost-particle pool, then a wide row of trees of two
    // textures, one in front of the other where they overlap.
    void plant_trees() {
        for (int i = 0; i < ROOST_POOL_SIZE; i++) add(Billboard{});
        for (int i = 0; i < 24; i++) {
            Billboard b = {};
            b.x = -36 + 3 * i, b.z = -40 - 7 * (i % 5), b.height = 6, b.width_ratio = 0.4f;
            b.texture = (int)textures[i % 2];
            b.r = b.g = b.b = b.a = 255;
            add(b);
        }
    }
    std::vector<unsigned char> billboard_frame(const RenderView& view) {
        const float black[3] = {0, 0, 0};
        begin_render_view(view, W, H, black);
        float r[9];
        view_rotation(view, r);
        texture_changes = 0;
        draw_billboards(view.eye, r);
        std::vector<unsigned char> px((size_t)W * H * 3);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    unsigned int textures[2] = {0, 0};
};

int lit_pixels(const std::vector<unsigned char>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 3) n += px[i] + px[i + 1] + px[i + 2] > 60;
    return n;
}

TEST_F(TrackObjects, GroupingBillboardsByTextureKeepsThePicture) {
    plant_trees();
    const RenderView view = {{0, 5, 0}, {0, 3, -40}, 70};
    billboard_lookahead = 1;
    const std::vector<unsigned char> plain = billboard_frame(view);
    const int plain_changes = texture_changes, plain_drawn = billboards_drawn;
    billboard_lookahead = 8;
    const std::vector<unsigned char> grouped = billboard_frame(view);
    EXPECT_EQ(plain_drawn, 24);
    EXPECT_EQ(billboards_drawn, 24);
    EXPECT_GT(lit_pixels(plain), W * H / 40);
    EXPECT_TRUE(plain == grouped) << "grouping changed the picture";
    EXPECT_LT(texture_changes, plain_changes);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TrackObjects, LookingStraightDownDrawsNoBillboard) {
    plant_trees();
    const RenderView down = {{0, 60, -45}, {0, 0, -45}, 90};
    const std::vector<unsigned char> px = billboard_frame(down);
    EXPECT_EQ(billboards_drawn, 0);
    EXPECT_EQ(lit_pixels(px), 0);
    // Behind the camera nothing is drawn either.
    const RenderView away = {{0, 5, 0}, {0, 5, 40}, 70};
    billboard_frame(away);
    EXPECT_EQ(billboards_drawn, 0);
}

struct StatueScene : TrackObjects {
    void SetUp() override {
        TrackObjects::SetUp();
        if (IsSkipped() || HasFailure()) return;
        haybale = load_model("@sample/haybale.zm");
        ASSERT_NE(haybale, nullptr);
        kept_detail = model_detail_option.value;
    }
    void TearDown() override {
        model_detail_option.value = kept_detail;
        TrackObjects::TearDown();
    }
    void place(float x, float z, Model* model, int texture, int normal = 0, int specular = 0) {
        Statue s = {};
        s.model = model, s.texture = texture, s.normal_map = normal, s.specular_map = specular;
        s.x = x, s.z = z;
        for (int i = 0; i < 3; i++) s.orientation[i][i] = 1;
        grow_array_append(&track_statues, &s);
    }
    // Triangles the statue passes drew, seen from the origin.
    int triangles_drawn() {
        const RenderView view = {{0, 5, 0}, {0, 0, -50}, 60};
        const float black[3] = {0, 0, 0};
        begin_render_view(view, W, H, black);
        // llvmpipe loses a small block of its own (seen by the sanitizer
        // build's leak check) when this drawing is queued behind work still
        // in flight; waiting first keeps the check to our own memory.
        glFinish();
        model_cache.model_triangles_drawn = 0;
        const int before = gl_info.shader_switches;
        draw_statues(view.eye);
        program_switches = gl_info.shader_switches - before;
        return model_cache.model_triangles_drawn;
    }
    Model* haybale = nullptr;
    double kept_detail = 50;
    int program_switches = 0;   // in the last statue passes
};

TEST_F(StatueScene, LowDetailSkipsFarStatuesAndIncompleteOnesNeverDraw) {
    place(0, -100, haybale, (int)textures[0]);
    place(0, -2500, haybale, (int)textures[0]);
    place(0, -50, nullptr, (int)textures[0]);   // no model
    place(0, -50, haybale, 0);                  // no texture
    model_detail_option.value = 11;
    const int both = triangles_drawn();
    model_detail_option.value = 10;
    const int near_only = triangles_drawn();
    model_detail_option.value = 0;
    const int none = triangles_drawn();
    EXPECT_GT(near_only, 0);
    EXPECT_EQ(both, 2 * near_only);
    EXPECT_EQ(none, 0);
}

TEST_F(StatueScene, ShadersOffNeverSwitchAProgram) {
    place(0, -30, haybale, (int)textures[0], (int)textures[1], (int)textures[1]);
    place(5, -30, haybale, (int)textures[1]);
    EXPECT_GT(triangles_drawn(), 0);
    EXPECT_EQ(program_switches, 0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StatueScene, WithShadersTheMapsComeAndGoAndEverythingIsPutBack) {
    if (!shader_programs_built() || !gl_info.has_multitexture) GTEST_SKIP() << "no shader programs";
    shaders_active = 1;
    reflections_enabled = 1;
    place(0, -30, haybale, (int)textures[0], (int)textures[1], (int)textures[1]);
    place(5, -30, haybale, (int)textures[0], (int)textures[1], (int)textures[1]);
    place(-5, -30, haybale, (int)textures[1]);
    EXPECT_GT(triangles_drawn(), 0);
    // lit, norm_spec_lit, lit again, env, fixed: the same maps change nothing.
    EXPECT_GE(program_switches, 4);
    EXPECT_EQ(shader_programs.current, SHADER_FIXED);
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE2_ARB}) {
        gl_procs.glActiveTextureARB(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    reflections_enabled = 0;
}

}  // namespace
