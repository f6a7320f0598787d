// Model drawing in a real window after the GL start-up: a generated model
// drawn from its display list, from client arrays and in immediate mode
// gives the same image, and the lit pass stops at the first reflective
// part while the reflection pass draws only the reflective ones.  Skips
// without a display.
#include <GL/gl.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "tests/support/started_gl_window.h"
#include "track/lighting_cameras.h"

namespace {

struct Environment {
    Environment() { use_started_gl_environment("models.log"); }
} environment;

struct ModelDrawing : StartedGLWindow {
    void SetUp() override {
        begin_with_gl("models", 320, 240);
        if (IsSkipped() || HasFailure()) return;
        use_shader_program(0);
    }
    // The frame with the model seen from the side, flat white.
    std::vector<unsigned char> picture(Model* m) {
        glViewport(0, 0, 320, 240);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3, 3, -2.25, 2.25, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 0, 1, 0);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, 1);
        for (Model* p = m; p; p = p->next_part) draw_part(p);
        std::vector<unsigned char> px(320 * 240 * 4);
        glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

TEST_F(ModelDrawing, DisplayListsArraysAndImmediateModeGiveTheSameImage) {
    Model* listed = read_model_file("@crf450v2013_frame.zm");
    ASSERT_NE(listed, nullptr);
    EXPECT_NE(listed->display_list, 0u);   // the start-up connected the lists
    const std::vector<unsigned char> with_list = picture(listed);
    model_display_lists = nullptr;
    Model* plain = read_model_file("@crf450v2013_frame.zm");
    model_display_lists = &gl_model_display_lists;
    EXPECT_EQ(plain->display_list, 0u);
    const std::vector<unsigned char> with_arrays = picture(plain);
    no_vertex_arrays = 1;
    const std::vector<unsigned char> immediate = picture(plain);
    no_vertex_arrays = 0;
    int covered = 0, differ = 0;
    for (size_t i = 0; i < with_list.size(); i += 4) {
        covered += with_list[i] > 0;
        differ += abs(with_list[i] - with_arrays[i]) > 1 || abs(with_list[i] - immediate[i]) > 1;
    }
    EXPECT_GT(covered, 2000);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    free_model_parts(listed);
    free_model_parts(plain);
}

// A one-triangle part after its material numbers, and a ZM1 model of such
// parts read from a scratch file.
const std::string TRIANGLE = " 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
Model* read_model_text(const char* file, const std::string& parts) {
    const std::string text = "ZM1\n" + parts;
    const std::string path = std::string(DV_TEST_TMP_DIR) + file;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return read_model_file(path.c_str());
}

TEST_F(ModelDrawing, TheLitPassStopsAtTheFirstReflectivePart) {
    const std::string& part = TRIANGLE;
    Model* m = read_model_text("four.zm", "8 1 1 1 1" + part + "8 1 1 1 1" + part + "-1 0.5 1 1 1" + part + "8 1 1 1 1" + part);
    ASSERT_NE(m, nullptr);
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    model_cache.model_triangles_drawn = 0;
    draw_model(m, eye, at, identity);
    EXPECT_EQ(model_cache.model_triangles_drawn, 2);
    model_cache.model_triangles_drawn = 0;
    draw_model_reflections(m, eye, at, identity);
    EXPECT_EQ(model_cache.model_triangles_drawn, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    free_model_parts(m);
}

// After a self-lit part the next ordinary part is lit by the loaded
// track's ambient colours again, with a white diffuse material.
TEST_F(ModelDrawing, SelfLitPartsGiveBackTheTracksAmbientLight) {
    ASSERT_EQ(load_lighting("@sample/lighting"), 1);
    use_scene_ambient_for_models();
    Model* m = read_model_text("self_lit.zm", "8 1 1 1 1" + TRIANGLE + "-2 1 0.9 0.1 0.1" + TRIANGLE + "8 1 1 1 1" + TRIANGLE);
    ASSERT_NE(m, nullptr);
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    draw_model(m, eye, at, identity);
    float global[4], ambient[4], diffuse[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, global);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(global[k], scene_lighting.global_ambient[k]) << k;
        EXPECT_FLOAT_EQ(ambient[k], scene_lighting.ambient[k]) << k;
        EXPECT_FLOAT_EQ(diffuse[k], 1) << k;
    }
    EXPECT_FLOAT_EQ(global[0], 0.22f);   // the sample track's, not the defaults
    EXPECT_FLOAT_EQ(global[3], 1);
    EXPECT_FLOAT_EQ(ambient[3], 1);
    free_model_parts(m);
    clear_lighting_and_cameras();
    use_scene_ambient_for_models();
}

}  // namespace
