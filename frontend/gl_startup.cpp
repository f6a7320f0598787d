/*
 * Prepares drawing for a window and keeps its size and cursor position in shared globals. start_gl
 * initialises the extensions first, since the log and feature tests read gl_info, then settles the
 * shader flags before the GL state and projection. update_window_state opens the cursor axes on
 * demand and keeps the handles until release_window_state drops them.
 */
#include "frontend/gl_startup.h"

#include <GL/gl.h>

#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/shader_programs.h"
#include "frontend/gl_state.h"
#include "frontend/settings.h"
#include "track/track_settings.h"
#include "platform/velk.h"

int fbo_available = 0;
int shaders_available = 0;

static AxisHandle* cursor_axes[2] = {nullptr, nullptr};

void update_window_state(VelkWindow* window) {
    if (!window) return;
    viewport_size[0] = window->width;
    viewport_size[1] = window->height;
    for (int i = 0; i < 2; i++) {
        if (!cursor_axes[i]) cursor_axes[i] = velk_axis_open(window, i == 0 ? "cursor-x" : "cursor-y");
        if (cursor_axes[i]) mouse_pos[i] = velk_axis_read(cursor_axes[i]);
    }
}

void release_window_state() {
    for (AxisHandle*& axis : cursor_axes) {
        if (axis) velk_axis_release(axis);
        axis = nullptr;
    }
}

int start_gl(VelkWindow* window) {
    init_gl_extensions();
    velk_log("GL_VENDOR: %s\n", gl_info.gl_vendor);
    velk_log("GL_RENDERER: %s\n", gl_info.gl_renderer);
    velk_log("GL_VERSION: %s\n", gl_info.gl_version);
    velk_log("GL_EXTENSIONS: %s\n", gl_info.gl_extensions);

    fbo_available = gl_info.has_framebuffer_object;
    shaders_available = gl_info.has_fragment_shader && texture_units > 3;
    shaders_active = use_shader_option.selected == 1 && shaders_available;
    // The build's result replaces the flag, so shaders stay on only if it reports success.
    if (shaders_active) shaders_active = build_shader_programs();
    // Per-pixel terrain lighting needs the programs and a shader method.
    per_pixel_lighting_allowed = shaders_active && (render_texture_option.selected == 3 || render_texture_option.selected == 4);

    init_gl_state();
    use_scene_ambient_for_models();
    for (int i = 0; i < MENU_KEY_COUNT; i++) {
        // Set first, so an entry the lookup leaves alone reads -1.
        menu_keys[i] = -1;
        velk_key_code(window, &menu_keys[i], menu_key_names[i]);
    }
    // Drops handles from an earlier window, so the update opens them on this one.
    release_window_state();
    update_window_state(window);
    if (window) set_projection((float)window->width, (float)window->height, (float)fov_option.value);
    connect_drawing_seams();
    return 1;
}
