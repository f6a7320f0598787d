// Bikes and riders drawn from the generated models in a real window, with
// the shader programs built: every definition's bike gets all its models,
// skins, number plate and surface maps; bone numbers reach the skinning
// program as integers; the rider skinned on the card and on the processor
// covers the same pixels; and a turntable of each class, with reflections,
// is written as PNG for review.  Skips without a display.
#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/png_files.h"
#include "engine/shader_programs.h"
#include "engine/texture_manager.h"
#include "frontend/gl_startup.h"
#include "frontend/settings.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "tests/support/model_renderer.h"
#include "tests/support/started_gl_window.h"
#include "track/lighting_cameras.h"

namespace {

const int W = 400, H = 300;

struct Environment {
    Environment() { use_started_gl_environment("bike_models.log"); }
} environment;

// The GL start-up with the shader programs, and the sky's environment map.
struct BikeModels : StartedGLWindow {
    void SetUp() override {
        use_shader_option.selected = 1;
        begin_with_gl("bikes", W, H);
        if (IsSkipped() || HasFailure()) return;
        if (started_now) {
            ASSERT_EQ(load_lighting("@sample/lighting"), 1);
        }
        ASSERT_TRUE(shaders_active) << "the programs did not build";
        init_physics_world();
        physics_up = true;
    }
    void TearDown() override {
        if (physics_up) close_physics_world();
        shaders_active = shader_programs_built();
        use_shader_program(SHADER_FIXED);
        StartedGLWindow::TearDown();
    }
    bool physics_up = false;
};

// The pixels the last drawing covered, from the depth buffer.
std::vector<bool> covered_pixels() {
    std::vector<float> depth((size_t)W * H);
    glFinish();
    glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    std::vector<bool> mask(depth.size());
    for (size_t i = 0; i < depth.size(); i++) mask[i] = depth[i] < 1.0f;
    return mask;
}

std::vector<unsigned char> frame_rgb() {
    std::vector<unsigned char> px((size_t)W * H * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The width of a texture's base level on the card.
int texture_width(int texture) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    return w;
}

bool message_seen(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}

const float* body_position(BikeInstance* b, int body) {
    static float at[3];
    const dReal* p = dBodyGetPosition(b->bodies[body]);
    for (int k = 0; k < 3; k++) at[k] = (float)p[k];
    return at;
}

// A view of the bike from the side and a little ahead, turned by yaw
// radians about the frame.
RenderView side_view(BikeInstance* b, float yaw, float distance) {
    const float* at = body_position(b, BODY_FRAME);
    RenderView v = {{at[0] + distance * cosf(yaw), at[1] + 2.5f, at[2] + distance * sinf(yaw)},
                    {at[0], at[1] + 0.9f, at[2]},
                    45};
    return v;
}

// Poses by hand, as local turns of each bone about its own centre: arms
// raised above the shoulders, and a riding crouch (thighs forward, shins
// back, arms reaching forward, the torso leaning over the bars).
enum { BIND, ARMS_RAISED, CROUCH, POSES };
RiderBones pose(const BikeDefinition& d, int which) {
    float axes[RIDER_BONES][3] = {};
    float angles[RIDER_BONES] = {};
    for (auto& a : axes) a[0] = 1;
    if (which == ARMS_RAISED) {
        for (int side = 0; side < 2; side++) {
            const float s = side ? 1.0f : -1.0f;
            axes[2 + side][0] = 0, axes[2 + side][2] = 1, angles[2 + side] = s * 1.1f;
            axes[side][0] = 0, axes[side][2] = 1, angles[side] = s * 0.6f;
        }
    } else if (which == CROUCH) {
        angles[8] = -0.5f;
        for (int side = 0; side < 2; side++) {
            const float s = side ? 1.0f : -1.0f;
            angles[6 + side] = 1.8f;    // thighs forward and up
            angles[4 + side] = -2.0f;   // shins back under them
            axes[2 + side][0] = 0.3f, axes[2 + side][1] = s, angles[2 + side] = 1.2f;
            axes[side][0] = 0, axes[side][1] = s, angles[side] = 0.5f;
        }
    }
    return which == BIND ? bind_pose_bones(d) : posed_bones(d, axes, angles);
}

TEST_F(BikeModels, EveryDefinitionGetsItsModelsSkinsPlateAndSurfaceMaps) {
    clear_message_ring();
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition& d = *bike_definitions[i];
        SCOPED_TRACE(d.name);
        BikeInstance* b = create_bike(d.name, 0, "17", d.rider_skin_file, d.head_skin_file, d.bike_skin_file,
                                      d.wheels_skin_file);
        const Model* models[12] = {b->frame_model,       b->side_plates_model, b->fork_upper_model,
                                   b->front_plate_model, b->fork_lower_model,  b->swingarm_model,
                                   b->front_wheel_model, b->rear_wheel_model,  b->head_model,
                                   b->rider_model,       b->rider_fp_model,    b->rider_plate_model};
        for (const Model* m : models) {
            ASSERT_NE(m, nullptr);
            EXPECT_NE(m->display_list, 0u) << model_name(m);   // every part is listed while shaders run
        }
        for (int t : {b->bike_texture, b->wheels_texture, b->rider_texture, b->head_texture, (int)b->number_texture})
            EXPECT_TRUE(glIsTexture(t)) << t;
        for (int t : {b->bike_normal_map, b->bike_specular_map, b->wheels_normal_map, b->wheels_specular_map,
                      b->rider_normal_map, b->rider_specular_map, b->head_normal_map, b->head_specular_map})
            EXPECT_NE(t, 0);
        EXPECT_STREQ(texture_name(b->bike_texture), d.bike_skin_file);
        EXPECT_EQ(texture_width(b->bike_texture), 512);
        EXPECT_EQ(texture_width((int)b->number_texture), NUMBER_TEXTURE_SIZE);
        free_bike(b);
    }
    EXPECT_FALSE(message_seen("Can't load"));

    // A works skin brings its own frame; a skin naming a variant that has no
    // models keeps the plain ones and names both places it looked.
    BikeInstance* works = create_bike("cr125", 0, "7", nullptr, nullptr, "@bikes/cr125-works-red.png", nullptr);
    EXPECT_STREQ(model_name(works->frame_model), "@cr125_frame-works.zm");
    EXPECT_STREQ(texture_name(works->bike_texture), "@bikes/cr125-works-red.png");
    free_bike(works);
    BikeInstance* team = create_bike("cr125", 0, "7", nullptr, nullptr, "@bikes/cr125-team-blue.png", nullptr);
    EXPECT_STREQ(model_name(team->frame_model), "@cr125_frame.zm");
    EXPECT_TRUE(message_seen("Can't load @cr125_frame-team.zm or @bikes/cr125_frame-team.zm"));
    free_bike(team);
}

// Integer bone numbers on unit 3 pick the bone in the skinning program:
// two triangles on bones 3 and 7 each land where their own bone puts them,
// on the card from a display list, from client arrays and in immediate
// mode, as on the processor.
TEST_F(BikeModels, IntegerBoneNumbersPickTheirBoneInTheProgram) {
    std::string text = "ZM2 10 bones\n8 1 1 1 1 6 2\n";
    for (int t = 0; t < 2; t++)
        for (int c = 0; c < 3; c++) {
            const float x = c == 1 ? 0.2f : 0, y = c == 2 ? 0.2f : 0;
            char line[200];
            snprintf(line, sizeof line, "%g %g 0 0 0 1 0 0 %s\n", x, y,
                     t == 0 ? "0 0 0 1 0 0 0 0 0 0" : "0 0 0 0 0 0 0 1 0 0");
            text += line;
        }
    text += "0 1 2\n3 4 5\n";
    const std::string path = std::string(DV_TEST_TMP_DIR) + "two_bones.zm";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // Every bone sends its vertices far off the view but 3 (to the left)
    // and 7 (to the right).
    float centres[30] = {}, translations[30], rotations[90];
    for (int b = 0; b < 10; b++) {
        const float t[3] = {b == 3 ? -0.6f : b == 7 ? 0.5f : 50.0f, 0, 0};
        memcpy(translations + 3 * b, t, sizeof t);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(rotations + 9 * b, identity, sizeof identity);
    }
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    enum { LISTED, ARRAYS, IMMEDIATE, PROCESSOR };
    for (int way : {LISTED, ARRAYS, IMMEDIATE, PROCESSOR}) {
        SCOPED_TRACE(way);
        const int on_card = way != PROCESSOR;
        shaders_active = on_card;
        if (way != LISTED) model_display_lists = nullptr;
        Model* m = read_model_file(path.c_str());
        model_display_lists = &gl_model_display_lists;
        no_vertex_arrays = way == IMMEDIATE;
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->bone_count, 10);
        EXPECT_EQ(m->display_list != 0, way == LISTED);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -0.75, 0.75, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        use_shader_program(on_card ? SHADER_LIT : SHADER_FIXED);
        draw_model_with_bones(m, eye, at, identity, centres, translations, rotations, 10);
        use_shader_program(SHADER_FIXED);
        no_vertex_arrays = 0;
        const std::vector<bool> mask = covered_pixels();
        // Pixel columns of x = -0.6 + 0.05 and 0.5 + 0.05, a little above y = 0.
        const int row = (int)((0.05f + 0.75f) / 1.5f * H) * W;
        EXPECT_TRUE(mask[row + (int)((-0.55f + 1) / 2 * W)]);
        EXPECT_TRUE(mask[row + (int)((0.55f + 1) / 2 * W)]);
        int count = 0;
        for (bool c : mask) count += c;
        const int triangle = (int)(0.5f * (0.2f * W / 2) * (0.2f * H / 1.5f));
        EXPECT_NEAR(count, 2 * triangle, 0.2 * triangle);   // nothing drawn elsewhere
        free_model_parts(m);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    shaders_active = 1;
}

// The rider skinned by the lit program and by the processor covers the
// same pixels in its bind pose, with the arms raised and in a crouch.
TEST_F(BikeModels, RiderSkinnedOnTheCardCoversWhatTheProcessorDoes) {
    BikeInstance* b = create_bike("yz250f(2016)", 0, "5", nullptr, nullptr, nullptr, nullptr);
    const RenderView view = side_view(b, 0.4f, 9);
    shaders_active = 0;
    Model* on_processor = read_model_file(b->definition.rider_model_file);   // no lists for skinned parts
    shaders_active = 1;
    ASSERT_NE(on_processor, nullptr);
    const float sky[3] = {0, 0, 0};
    for (int which = 0; which < POSES; which++) {
        SCOPED_TRACE(which);
        const RiderBones bones = pose(b->definition, which);
        std::vector<bool> masks[2];
        for (int on_card : {1, 0}) {
            shaders_active = on_card;
            begin_render_view(view, W, H, sky);
            draw_rider_silhouette(b, on_card ? b->rider_model : on_processor, view, bones);
            masks[on_card] = covered_pixels();
        }
        shaders_active = 1;
        int covered = 0, differ = 0;
        for (size_t i = 0; i < masks[0].size(); i++) {
            covered += masks[0][i] || masks[1][i];
            differ += masks[0][i] != masks[1][i];
        }
        EXPECT_GT(covered, 2000);
        EXPECT_LE(differ, 0.005 * covered) << differ << " of " << covered;
        if (which > 0) {
            // The pose moved the limbs.
            begin_render_view(view, W, H, sky);
            draw_rider_silhouette(b, b->rider_model, view, pose(b->definition, BIND));
            const std::vector<bool> bind = covered_pixels();
            int moved = 0;
            for (size_t i = 0; i < bind.size(); i++) moved += bind[i] != masks[1][i];
            EXPECT_GT(moved, covered / 10);
        }
    }
    free_model_parts(on_processor);
    free_bike(b);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// One bike of each class with its rider in a crouch, seen from four sides
// with the chrome reflecting the sky, tiled 2 x 2 into
// "turntable-<class>.png" in the scratch folder for review.
TEST_F(BikeModels, TurntableOfEachClassShowsTheChromeReflectingTheSky) {
    ASSERT_NE(sky_textures[SKY_ENV], 0);
    reflections_enabled = 1;
    const float sky[3] = {0.55f, 0.65f, 0.8f};
    for (const char* name : {"crf450(2016)", "yz250f(2016)", "kx250(2006)", "cr125", "rs50kx"}) {
        SCOPED_TRACE(name);
        const BikeDefinition* d = find_bike_definition(name);
        ASSERT_NE(d, nullptr);
        BikeInstance* b = create_bike(name, 0, "23", nullptr, nullptr, nullptr, nullptr);
        const RiderBones bones = pose(*d, CROUCH);
        std::vector<unsigned char> sheet((size_t)W * H * 3 * 4);
        int changed_by_reflections = 0;
        for (int k = 0; k < 4; k++) {
            const RenderView view = side_view(b, 0.5f + k * 1.5707963f, 11);
            begin_render_view(view, W, H, sky);
            draw_bike_and_rider_for_tests(b, view, &bones, 0);
            const std::vector<unsigned char> plain = frame_rgb();
            begin_render_view(view, W, H, sky);
            draw_bike_lit_pass(b, view, &bones);
            // llvmpipe loses a small block of its own (496 bytes, seen by
            // the leak checker) when the reflection pass is queued behind
            // the lit pass still being drawn; waiting between them keeps
            // the sanitizer build's check to our own memory.
            glFinish();
            draw_bike_reflection_pass(b, view, &bones, sky_textures[SKY_ENV]);
            const std::vector<unsigned char> shown = frame_rgb();
            int drawn = 0;
            for (size_t i = 0; i < shown.size(); i += 3) {
                drawn += abs(shown[i] - (int)(sky[0] * 255)) > 8 || abs(shown[i + 2] - (int)(sky[2] * 255)) > 8;
                changed_by_reflections += abs(shown[i] - plain[i]) + abs(shown[i + 1] - plain[i + 1]) +
                                              abs(shown[i + 2] - plain[i + 2]) > 24;
            }
            EXPECT_GT(drawn, W * H / 20) << k;   // a bike fills a good part of the view
            // Tiles: 0 1 on top, 2 3 below (rows are bottom first).
            const int tx = k % 2, ty = 1 - k / 2;
            for (int y = 0; y < H; y++)
                memcpy(&sheet[(((size_t)(ty * H + y)) * 2 * W + tx * W) * 3], &shown[(size_t)y * W * 3], (size_t)W * 3);
        }
        EXPECT_GT(changed_by_reflections, 200) << changed_by_reflections;   // the chrome shows the sky
        const std::string file = std::string(DV_TEST_TMP_DIR) + "turntable-" + d->class_name + ".png";
        EXPECT_EQ(write_png_rgb(file.c_str(), sheet.data(), 2 * W, 2 * H), 1);
        free_bike(b);
    }
    reflections_enabled = 0;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
