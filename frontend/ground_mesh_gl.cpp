// The terrain mesh in OpenGL: the state of one draw, the fans, the ground
// texture binds, and the uploads and texture objects the track asks for.
#include <GL/gl.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/shader_programs.h"
#include "engine/texture_manager.h"
#include "frontend/ground_gl.h"
#include "track/terrain.h"
#include "track/terrain_mesh.h"
#include "track/track_settings.h"

namespace {

// The fan arrays the vertex pointers are set to once per draw; the colour
// array is given to OpenGL but never enabled.
float fan_vertices[FAN_MAX_VERTICES][3];
float fan_texcoords[FAN_MAX_VERTICES][2];
uint8_t fan_colours[FAN_MAX_VERTICES][4];

// Without multitexture the call is skipped, and everything stays on the one texture unit.
void set_unit(int unit) {
    if (gl_info.has_multitexture) gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

}  // namespace

// Pair it with end_ground_mesh, with per_pixel_lighting and no_vertex_arrays unchanged in between,
// or the end would leave part of this state switched on.
void begin_ground_mesh(const Terrain* t) {
    if (!no_vertex_arrays) {
        // OpenGL keeps these addresses and reads the arrays at each glDrawArrays, so a fan only
        // has to overwrite their contents.
        glVertexPointer(3, GL_FLOAT, 0, fan_vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, fan_texcoords);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, fan_colours);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisable(GL_BLEND);
    if (t->per_pixel_lighting) {
        use_shader_program(SHADER_TERRAIN);
        for (int unit = 1; unit <= 2; unit++) {
            set_unit(unit);
            glEnable(GL_TEXTURE_2D);
        }
        // Texture enables and the environment mode belong to the active unit, so unit 0 has to be
        // active again before the two calls below.
        set_unit(0);
    }
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
}

void end_ground_mesh(const Terrain* t) {
    if (t->per_pixel_lighting) {
        use_shader_program(SHADER_FIXED);
        for (int unit = 2; unit >= 1; unit--) {
            set_unit(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        set_unit(0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    if (!no_vertex_arrays) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
}

void bind_ground_textures_gl(const Terrain* t, int colour, int normal, int specular) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)colour);
    // Counts one switch per call, even when three textures are bound.
    gl_info.texture_switches++;
    if (!t->per_pixel_lighting) return;
    set_unit(1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)normal);
    set_unit(2);
    glBindTexture(GL_TEXTURE_2D, (GLuint)specular);
    set_unit(0);
}

void draw_block_fan_arrays(const float (*vertices)[3], const float (*texcoords)[2], int count) {
    // A longer fan loses its last triangles instead of running past the fixed arrays.
    if (count > FAN_MAX_VERTICES) count = FAN_MAX_VERTICES;
    // With the colour array off, the fan takes the current colour, white.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor3f(1, 1, 1);
    memcpy(fan_vertices, vertices, sizeof(float) * 3 * (size_t)count);
    memcpy(fan_texcoords, texcoords, sizeof(float) * 2 * (size_t)count);
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
}

// Reads the caller's arrays directly, so FAN_MAX_VERTICES does not limit it and
// begin_ground_mesh's pointers are not needed.
void draw_block_fan_immediate(const float (*vertices)[3], const float (*texcoords)[2], int count) {
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1, 1, 1);
    for (int k = 0; k < count; k++) {
        glTexCoord2f(texcoords[k][0], texcoords[k][1]);
        glVertex3f(vertices[k][0], vertices[k][1], vertices[k][2]);
    }
    glEnd();
}

void draw_ground_fan_gl(const Terrain*, const float (*vertices)[3], const float (*texcoords)[2], int count) {
    if (no_vertex_arrays) draw_block_fan_immediate(vertices, texcoords, count);
    else draw_block_fan_arrays(vertices, texcoords, count);
}

void upload_ground_texture_gl(int texture, int level, int width, int height, const uint8_t* rgb) {
    if (!texture) return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    // Replaces texels only, so the level must already exist at this size or larger. Rows are read
    // without padding thanks to the unpack alignment of 1 from init_gl_state: a row 2 texels wide
    // is 6 bytes, not 8.
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
}

int make_ground_texture_gl(const uint8_t* pixels, int size, int method) {
    int id = make_texture(pixels, size, size, 3);
    if (!id) return 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    // A filter without mip levels comes first, because a texture with a mipmap filter but missing
    // levels is incomplete and does not get sampled. The branches below raise it only where the
    // levels have a source.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    if (ground_mipmaps_enabled) {
        if (method == TEXTURE_METHOD_FRAMEBUFFER && gl_info.has_framebuffer_object) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            // Fills the levels once, from the pixels just given; build_ground_texture_gl calls it
            // again after drawing new content.
            gl_procs.glGenerateMipmapEXT(GL_TEXTURE_2D);
        } else if (method == TEXTURE_METHOD_COPY && gl_info.has_generate_mipmap) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            // From here on the driver remakes the levels whenever level 0 changes, which covers
            // the copies made by method 2.
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        } else if (method == TEXTURE_METHOD_SUBIMAGE) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Works on the current matrix, so the caller selects GL_TEXTURE first. A coordinate u becomes
// translate + scale * u: with translate 0.5 and scale 0.25, the range -1 to 1 maps to 0.25 to
// 0.75. The texture stays bound for the drawing that follows.
void bind_shading_texture_gl(int texture, const float translate[2], const float scale[2]) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glLoadIdentity();
    glTranslatef(translate[0], translate[1], 0);
    glScalef(scale[0], scale[1], 1);
}

const char* renderer_string_gl() { return gl_info.gl_renderer ? gl_info.gl_renderer : ""; }
