// A bike and its posed rider drawn by the game in a real window, with flat
// skins so that each group of parts shows in its own colour: every group
// in the whole view, the parts each draw mode leaves out, the helmet
// view's arms, the material alpha, the programs and units the skins
// choose, and a simulation left exactly as it was.  Skips without a
// display.
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "engine/gl_extensions.h"
#include "engine/shader_programs.h"
#include "frontend/bike_drawing.h"
#include "frontend/rider_pose.h"
#include "frontend/settings.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "tests/support/flat_skins.h"
#include "tests/support/model_renderer.h"
#include "tests/support/ride_harness.h"
#include "tests/support/started_gl_window.h"
#include "track/line_store.h"

namespace {

const int W = 400, H = 300;

struct Environment {
    Environment() { use_started_gl_environment("bike_drawing.log"); }
} environment;

struct BikeDrawing : StartedGLWindow {
    void SetUp() override {
        use_shader_option.selected = 1;
        begin_with_gl("bike drawing", W, H);
        if (IsSkipped() || HasFailure()) return;
        shaders_active = 0;   // fixed function unless a test asks
        reflections_enabled = 0;
        init_physics_world();
        bike = create_bike("yz250f(2016)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        paint_bike_flat(bike, &skins);
    }
    void TearDown() override {
        if (bike) {
            restore_bike_skins(bike, &skins);
            free_bike(bike);
            close_physics_world();
        }
        shaders_active = shader_programs_built();
        use_shader_program(SHADER_FIXED);
        model_alpha = 1;
        debug_level = 0;
        StartedGLWindow::TearDown();
    }
    // The bike drawn in mode seen from the view; the frame's RGB pixels.
    std::vector<unsigned char> draw(int mode, const RenderView& view) {
        const float black[3] = {0, 0, 0};
        begin_render_view(view, W, H, black);
        // llvmpipe loses a small block of its own (seen by the sanitizer
        // build's leak check) when this drawing is queued behind work still
        // in flight; waiting first keeps the check to our own memory.
        glFinish();
        const int switches = gl_info.shader_switches;
        draw_bike_and_rider(bike, mode, view.eye);
        program_switches = gl_info.shader_switches - switches;
        std::vector<unsigned char> px((size_t)W * H * 3);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // From the left side of the bike, a little ahead and above.
    RenderView side_view() const {
        const dReal* at = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        return {{(float)at[0] - 10, (float)at[1] + 2.5f, (float)at[2] - 3}, {(float)at[0], (float)at[1] + 0.9f, (float)at[2]}, 45};
    }
    BikeInstance* bike = nullptr;
    BikeSkins skins;
    int program_switches = 0;   // during the last draw_bike_and_rider
};

struct Counts {
    int n[FLAT_PARTS];
};

Counts parts(const std::vector<unsigned char>& px, int x0 = 0, int y0 = 0, int x1 = W, int y1 = H) {
    Counts c;
    count_flat_parts(px.data(), W, x0, y0, x1, y1, c.n);
    return c;
}

TEST_F(BikeDrawing, APosedRiderOnItsBikeShowsEveryPartAndLeavesTheBodiesAlone) {
    double before[BIKE_BODIES][7];
    int enabled[BIKE_BODIES];
    for (int b = 0; b < BIKE_BODIES; b++) {
        enabled[b] = dBodyIsEnabled(bike->bodies[b]);
        memcpy(before[b], dBodyGetPosition(bike->bodies[b]), 3 * sizeof(double));
        memcpy(before[b] + 3, dBodyGetQuaternion(bike->bodies[b]), 4 * sizeof(double));
    }
    const Counts c = parts(draw(DRAW_WHOLE_RIDER, side_view()));
    for (int part : {FLAT_BIKE, FLAT_WHEELS, FLAT_RIDER, FLAT_HEAD, FLAT_PLATES}) EXPECT_GT(c.n[part], 100) << part;
    EXPECT_GT(c.n[FLAT_RIDER], 2000);   // a whole rider, not a stray bone
    for (int b = 0; b < BIKE_BODIES; b++) {
        double after[7];
        memcpy(after, dBodyGetPosition(bike->bodies[b]), 3 * sizeof(double));
        memcpy(after + 3, dBodyGetQuaternion(bike->bodies[b]), 4 * sizeof(double));
        EXPECT_EQ(memcmp(before[b], after, sizeof after), 0) << b;
        EXPECT_EQ(dBodyIsEnabled(bike->bodies[b]), enabled[b]) << b;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A ride of four seconds over the bumpy field, drawn every fourth tick in
// every mode, against the same ride undrawn: every body's state agrees bit
// for bit at every 128th tick.
TEST_F(BikeDrawing, DrawingARideLeavesItBitIdentical) {
    // Each ride in a world of its own, from the same start.
    restore_bike_skins(bike, &skins);
    free_bike(bike);
    bike = nullptr;
    close_physics_world();
    auto ride = [&](bool drawn, std::vector<double>& states) {
        ride_open_world();
        ride_bumpy_ground();
        bike = ride_new_bike("yz250f(2016)", 200, 200);
        paint_bike_flat(bike, &skins);
        for (int t = 0; t < 512; t++) {
            ControlInputs in = {};
            in.throttle = 0.6f;
            in.steer = 0.4f * sinf(t * 0.02f);
            in.sit_dab = t > 300 ? 1.0f : 0.0f;
            ride_tick(bike, &in);
            if (drawn && t % 4 == 0) draw(t / 4 % 3, side_view());
            if (t % 128 == 127) {
                double state[7 * 13];
                ride_body_state(bike, state);
                states.insert(states.end(), state, state + 7 * 13);
            }
        }
        EXPECT_GT(ride_speed(bike), 5);   // it rode
        restore_bike_skins(bike, &skins);
        free_bike(bike);
        bike = nullptr;
        close_physics_world();
    };
    std::vector<double> with_drawing, without;
    ride(true, with_drawing);
    ride(false, without);
    ASSERT_EQ(with_drawing.size(), without.size());
    EXPECT_EQ(memcmp(with_drawing.data(), without.data(), without.size() * sizeof(double)), 0);
}

TEST_F(BikeDrawing, EachModeLeavesOutItsParts) {
    struct Case {
        const char* what;
        int mode;
        int knockout;
        bool helmet_model;
        bool rider, head, plates;
    };
    const Case cases[] = {
        {"everything", DRAW_WHOLE_RIDER, 0, true, true, true, true},
        {"no rider", DRAW_NO_RIDER, 0, true, false, false, true},
        {"no rider, knocked out", DRAW_NO_RIDER, 300, true, false, false, true},
        {"helmet view", DRAW_HELMET_VIEW, 0, true, true, false, true},
        {"helmet view without its model", DRAW_HELMET_VIEW, 0, false, true, false, true},
    };
    Model* helmet_body = bike->rider_fp_model;
    ASSERT_NE(helmet_body, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bike->knockout_timer = c.knockout;
        bike->rider_fp_model = c.helmet_model ? helmet_body : nullptr;
        const Counts n = parts(draw(c.mode, side_view()));
        EXPECT_EQ(n.n[FLAT_RIDER] > 200, c.rider) << n.n[FLAT_RIDER];
        EXPECT_EQ(n.n[FLAT_HEAD] > 20, c.head) << n.n[FLAT_HEAD];
        EXPECT_EQ(n.n[FLAT_PLATES] > 20, c.plates) << n.n[FLAT_PLATES];
        EXPECT_GT(n.n[FLAT_BIKE], 200);
    }
    bike->rider_fp_model = helmet_body;
}

// Only the swingarm and the rear wheel left: the helmet view hides them
// while riding, not once the rider is knocked out.
TEST_F(BikeDrawing, TheHelmetViewHidesTheRearOnlyWhileRiding) {
    Model** others[] = {&bike->frame_model,      &bike->fork_upper_model, &bike->fork_lower_model,
                        &bike->front_wheel_model, &bike->rider_model,      &bike->rider_fp_model,
                        &bike->head_model,        &bike->side_plates_model, &bike->front_plate_model,
                        &bike->rider_plate_model};
    Model* kept[10];
    for (int i = 0; i < 10; i++) kept[i] = *others[i], *others[i] = nullptr;
    struct Case {
        int mode, knockout;
        bool drawn;
    };
    for (const Case& c : {Case{DRAW_WHOLE_RIDER, 0, true}, Case{DRAW_NO_RIDER, 0, false}, Case{DRAW_HELMET_VIEW, 0, false},
                          Case{DRAW_NO_RIDER, 300, true}, Case{DRAW_HELMET_VIEW, 300, true}}) {
        SCOPED_TRACE(c.mode * 1000 + c.knockout);
        bike->knockout_timer = c.knockout;
        const Counts n = parts(draw(c.mode, side_view()));
        EXPECT_EQ(n.n[FLAT_BIKE] > 100, c.drawn) << n.n[FLAT_BIKE];
        EXPECT_EQ(n.n[FLAT_WHEELS] > 100, c.drawn) << n.n[FLAT_WHEELS];
    }
    for (int i = 0; i < 10; i++) *others[i] = kept[i];
}

// From the rider's eyes, looking ahead and down: the gloves and forearms
// of the helmet-view body show on both sides of the bars in the lower
// half; without the rider none of them do.
TEST_F(BikeDrawing, TheHelmetViewShowsTheArmsBelowTheHorizon) {
    const RiderFrame rider = body_frame(bike->bodies[BODY_RIDER]);
    float head[3], ahead[3];
    frame_point(rider, bike->definition.head_point, head);
    const float forward_down[3] = {0, -1.6f, -3};
    frame_vector(rider, forward_down, ahead);
    RenderView view = {{head[0], head[1], head[2]}, {head[0] + ahead[0], head[1] + ahead[1], head[2] + ahead[2]}, 90};
    const Counts arms = parts(draw(DRAW_HELMET_VIEW, view), 0, 0, W, H / 2);
    const Counts none = parts(draw(DRAW_NO_RIDER, view), 0, 0, W, H / 2);
    EXPECT_GT(arms.n[FLAT_RIDER], W * H / 100) << arms.n[FLAT_RIDER];
    EXPECT_EQ(none.n[FLAT_RIDER], 0);
}

TEST_F(BikeDrawing, ModelAlphaFadesEveryLitPart) {
    const std::vector<unsigned char> solid = draw(DRAW_WHOLE_RIDER, side_view());
    model_alpha = 0.5f;
    const std::vector<unsigned char> half = draw(DRAW_WHOLE_RIDER, side_view());
    model_alpha = 0;
    const std::vector<unsigned char> gone = draw(DRAW_WHOLE_RIDER, side_view());
    // Where parts overlap the one behind shows through, so pixels are
    // compared in sum: about half as bright, and none as bright as solid.
    int lit = 0, undimmed = 0, left = 0;
    double solid_sum = 0, half_sum = 0;
    for (size_t i = 0; i < solid.size(); i++) {
        if (gone[i] > 2) left++;
        if (solid[i] < 60) continue;
        lit++;
        solid_sum += solid[i];
        half_sum += half[i];
        undimmed += half[i] >= solid[i] - 4;
    }
    EXPECT_EQ(left, 0);   // no colour from the lit pass at all
    EXPECT_GT(lit, 5000);
    EXPECT_NEAR(half_sum / solid_sum, 0.55, 0.1);
    EXPECT_LT(undimmed, lit / 50) << undimmed << " of " << lit;
}

// The programs and units each skin selects while the shaders run.
TEST_F(BikeDrawing, SkinsSelectTheProgramOfTheirMaps) {
    if (!shader_programs_built() || !gl_info.has_multitexture) GTEST_SKIP() << "no shader programs";
    shaders_active = 1;
    struct Case {
        int normal, specular;
        int program;
        bool unit1, unit2;
    };
    const int colour = (int)skins.flat[0], normal = (int)skins.flat[1], specular = (int)skins.flat[2];
    const Case cases[] = {
        {0, 0, SHADER_LIT, false, false},
        {normal, 0, SHADER_NORM_LIT, true, false},
        {normal, specular, SHADER_NORM_SPEC_LIT, true, true},
        {0, specular, SHADER_LIT, false, false},   // a specular map needs a normal map
    };
    auto enabled = [](GLenum unit) {
        gl_procs.glActiveTextureARB(unit);
        const bool on = glIsEnabled(GL_TEXTURE_2D);
        gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
        return on;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        bind_skin_textures(colour, c.normal, c.specular);
        EXPECT_EQ(shader_programs.current, c.program);
        EXPECT_EQ(enabled(GL_TEXTURE1_ARB), c.unit1);
        EXPECT_EQ(enabled(GL_TEXTURE2_ARB), c.unit2);
        GLint active = 0, bound = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(active, GL_TEXTURE0_ARB);
        EXPECT_EQ(bound, colour);
    }
    for (int map : {0, normal}) {
        bind_reflection_map(map);
        EXPECT_EQ(shader_programs.current, map ? SHADER_NORM_ENV : SHADER_ENV);
        EXPECT_EQ(enabled(GL_TEXTURE1_ARB), map != 0);
    }
    // A whole bike without maps draws with lit alone (no reflections
    // here), then leaves program 0 and only unit 0 on.
    draw(DRAW_WHOLE_RIDER, side_view());
    EXPECT_EQ(program_switches, 2);
    EXPECT_EQ(shader_programs.current, SHADER_FIXED);
    EXPECT_FALSE(enabled(GL_TEXTURE1_ARB));
    EXPECT_FALSE(enabled(GL_TEXTURE2_ARB));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With the super-debug level the robot's line shows as markers: the
// current point white, the others grey, airborne ones light blue.
TEST_F(BikeDrawing, SuperDebugMarksTheRobotsLine) {
    const dReal* at = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const LinePoint points[3] = {{(float)at[0], 0, (float)at[2] - 12, 10, 0},
                                 {(float)at[0] + 6, 0, (float)at[2] - 12, 10, 0},
                                 {(float)at[0] - 6, 0, (float)at[2] - 12, -1, 0}};
    for (const LinePoint& p : points) grow_array_append(&bike->active_line, &p);
    bike->robot_state.point_index = 0;
    RenderView above = {{(float)at[0], 30, (float)at[2] - 11.9f}, {(float)at[0], 0, (float)at[2] - 12}, 60};
    const std::vector<unsigned char> plain = draw(DRAW_WHOLE_RIDER, above);
    debug_level = 2;
    const std::vector<unsigned char> marked = draw(DRAW_WHOLE_RIDER, above);
    int white = 0, grey = 0, blue = 0, before = 0;
    for (size_t i = 0; i < marked.size(); i += 3) {
        const unsigned char* p = &marked[i];
        white += p[0] > 240 && p[1] > 240 && p[2] > 240;
        grey += abs(p[0] - 128) < 6 && abs(p[1] - 128) < 6 && abs(p[2] - 128) < 6;
        blue += abs(p[0] - 128) < 6 && abs(p[1] - 128) < 6 && p[2] > 240;
        before += plain[i] > 240 && plain[i + 1] > 240 && plain[i + 2] > 240;
    }
    EXPECT_EQ(before, 0);
    EXPECT_GT(white, 100);
    EXPECT_GT(grey, 100);
    EXPECT_GT(blue, 100);
    grow_array_free(&bike->active_line);
}

}  // namespace
