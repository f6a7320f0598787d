/*
 * Sets the lasting OpenGL state, loads the fonts and overlay images, and turns a window size and
 * field of view into a projection. The half extents from projection_extent feed both the frustum
 * and overlay_extent, so the 3D view and the 2D overlay keep the same shape. The near and far
 * planes come from scene_lighting, so set_projection has to run again when they change.
 */
#include "frontend/gl_state.h"

#include <GL/gl.h>
#include <math.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/model_drawing.h"
#include "engine/texture_manager.h"
#include "track/lighting_cameras.h"

int fugly_mode = 0;
int hud_textures[2] = {0, 0};
int pitboard_texture = 0;
int title_texture = 0;

void init_gl_state() {
    glClearColor(50.0f / 255.0f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fugly_mode) glShadeModel(GL_FLAT);
    load_fonts();
    hud_textures[0] = load_texture("!@tach.png");
    hud_textures[1] = load_texture("!@shifter.png");
    pitboard_texture = load_texture("!@pitboard.png");
    title_texture = load_texture("!@title.png");
}

void use_scene_ambient_for_models() {
    for (int k = 0; k < 3; k++) {
        model_ambient.global_ambient[k] = scene_lighting.global_ambient[k];
        model_ambient.ambient[k] = scene_lighting.ambient[k];
    }
}

void projection_extent(float width, float height, float fov, float* ex, float* ey) {
    // A field of view near 180 degrees has no finite tangent.
    if (!(fov >= 1.0f)) fov = 1.0f;
    if (fov > 170.0f) fov = 170.0f;
    if (!(width >= 1.0f)) width = 1.0f;
    if (!(height >= 1.0f)) height = 1.0f;
    // Half the angle in radians, so 90 degrees gives t = 1: an 800 x 600 window gets extents 1 x
    // 0.75, and 1600 x 900 gets about 1.333 x 0.75.
    double t = tan(fov * M_PI / 360.0);
    double aspect = (double)width / height;
    if (aspect > 4.0 / 3.0) {
        *ey = (float)(t * 0.75);
        *ex = (float)(t * 0.75 * aspect);
    } else {
        *ex = (float)t;
        *ey = (float)(t * height / width);
    }
}

void set_projection(float width, float height, float fov) {
    float ex, ey;
    projection_extent(width, height, fov, &ex, &ey);
    glViewport(0, 0, (int)width, (int)height);
    double n = scene_lighting.near_plane, f = scene_lighting.far_plane;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // glFrustum takes its bounds on the near plane, so the extents at depth 1 are multiplied by n.
    glFrustum(-ex * n, ex * n, -ey * n, ey * n, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    overlay_extent[0] = ex;
    overlay_extent[1] = ey;
}
