// The art services the track, the terrain and the bikes borrow from the
// drawing side, set once GL is up: the texture manager, the framebuffer
// objects, the fog, the model cache with its display lists and the ground
// (frontend/ground_gl.h).  The loading screen joins the table when it exists.
#include <GL/gl.h>

#include "editor/editor_view.h"
#include "engine/gl_extensions.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/texture_manager.h"
#include "frontend/gl_startup.h"
#include "frontend/ground_gl.h"
#include "frontend/startup.h"
#include "frontend/statues.h"
#include "physics/bike_visuals.h"
#include "track/art_services.h"

static int gl_has_framebuffer_object() { return gl_info.has_framebuffer_object; }

static unsigned int gl_create_framebuffer() {
    if (!gl_info.has_framebuffer_object) return 0;
    GLuint id = 0;
    gl_procs.glGenFramebuffersEXT(1, &id);
    return id;
}

static void gl_delete_framebuffer(unsigned int framebuffer) {
    if (!gl_info.has_framebuffer_object || !framebuffer) return;
    GLuint id = framebuffer;
    gl_procs.glDeleteFramebuffersEXT(1, &id);
}

static unsigned int number_plate(const char* number, int width, int height, const uint8_t background[3],
                                 const uint8_t foreground[3]) {
    // White digits' rims take the plate's background, black fills its
    // foreground.
    return (unsigned)make_number_texture(number, width, height, background, foreground);
}

static void gl_set_fog(float density, const float colour[3]) {
    const float rgba[4] = {colour[0], colour[1], colour[2], 1.0f};
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, density);
    glFogfv(GL_FOG_COLOR, rgba);
}

const ArtServices game_art_services = {
    load_texture,
    texture_name,
    texture_text,
    delete_texture,
    load_image,
    image_name,
    make_texture_no_mips,
    number_plate,
    load_model,
    model_name,
    gl_has_framebuffer_object,
    gl_create_framebuffer,
    gl_delete_framebuffer,
    gl_set_fog,
    begin_ground_mesh,
    end_ground_mesh,
    upload_ground_texture_gl,
    bind_ground_textures_gl,
    draw_ground_fan_gl,
    build_ground_texture_gl,
    make_ground_texture_gl,
    begin_ground_decals_gl,
    draw_decal_quads_gl,
    end_ground_decals_gl,
    renderer_string_gl,
    bind_shading_texture_gl,
    load_bike_visuals_from_caches,
    release_bike_visuals_from_caches,
    show_loading_frame,
};

static const EditorDrawing editor_drawing = {draw_statues};

void connect_drawing_seams() {
    set_art_services(&game_art_services);
    set_editor_drawing(&editor_drawing);
    // Parts loaded from now on get their display lists.
    model_display_lists = &gl_model_display_lists;
}
