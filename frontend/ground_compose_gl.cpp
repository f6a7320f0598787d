// Ground textures composed on the graphics card: method 3 draws into the
// texture through a framebuffer object, method 2 draws into the back buffer
// and copies into the texture.  The back buffer may be smaller than a
// texture (a small or resized window), so method 2 composes and copies in
// pieces no larger than it, each drawn with its own viewport and frustum;
// the pieces sample exactly where the whole texture would.
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/shader_programs.h"
#include "frontend/ground_gl.h"
#include "track/decals.h"
#include "track/ground_compose_cpu.h"
#include "track/ground_shading.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/track_settings.h"

int ground_framebuffer_failed = 0;

namespace {

const int MOST_SQUARE_CELLS = 64;   // tile cells across the largest square, a block

// The decal batch open between begin_ground_decals_gl and its end.
int decal_batch_texture;
bool decal_batch_open;

void set_unit(int unit) {
    if (gl_info.has_multitexture) gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// The quad (-1, -1) .. (1, 1) at z = -1 with texture coordinates equal to
// x and y.
void full_quad() {
    glBegin(GL_QUADS);
    glTexCoord2f(-1, -1), glVertex3f(-1, -1, -1);
    glTexCoord2f(1, -1), glVertex3f(1, -1, -1);
    glTexCoord2f(1, 1), glVertex3f(1, 1, -1);
    glTexCoord2f(-1, 1), glVertex3f(-1, 1, -1);
    glEnd();
}

// The whole square textured with its part of the low-detail texture
// (shading, or the normal map with per-pixel lighting).
void shading_quad(Terrain* t, int x, int z, int count) {
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    bind_shading_texture(t, 2 * x, 2 * z, 2 * count);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    full_quad();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Viewport and frustum of the piece (px, py) .. (px + w, py + h) of a P x P
// texture: the whole texture spans x and y from -1 to 1 at z = -1.
void piece_view(int p, int px, int py, int w, int h) {
    glViewport(0, 0, w, h);
    double s = 1.0 / p;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5 + px * s, -0.5 + (px + w) * s, -0.5 + py * s, -0.5 + (py + h) * s, 0.5, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void compose(Terrain* t, int kind, int x, int z, int count) {
    if (kind == GROUND_NORMALS) compose_ground_normals_gpu(t, x, z, count);
    else if (kind == GROUND_SPECULAR) compose_ground_specular_gpu(t, x, z, count);
    else compose_ground_colour_gpu(t, x, z, count);
}

void generate_mipmaps(int texture) {
    if (!ground_mipmaps_enabled || !gl_info.has_framebuffer_object) return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    gl_procs.glGenerateMipmapEXT(GL_TEXTURE_2D);
}

// Method 2, and method 3 once its framebuffer failed: the back buffer,
// copied piece by piece.  The mip levels follow through SGIS generate-mipmap
// (set on method 2's textures) or, for method 3's, glGenerateMipmapEXT.
void build_by_copy(Terrain* t, int texture, int kind, int x, int z, int count) {
    int p = t->texture_size;
    int most_w = viewport_size[0] > 0 && viewport_size[0] < p ? viewport_size[0] : p;
    int most_h = viewport_size[1] > 0 && viewport_size[1] < p ? viewport_size[1] : p;
    int composed = t->composed_count, once = -1;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    for (int py = 0; py < p; py += most_h)
        for (int px = 0; px < p; px += most_w) {
            int w = p - px < most_w ? p - px : most_w, h = p - py < most_h ? p - py : most_h;
            piece_view(p, px, py, w, h);
            compose(t, kind, x, z, count);
            if (once < 0) once = t->composed_count - composed;
            glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, px, py, 0, 0, w, h);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    // The square was composed once, however many pieces it took.
    t->composed_count = composed + once;
    if (t->texture_method == TEXTURE_METHOD_FRAMEBUFFER) generate_mipmaps(texture);
}

}  // namespace

int begin_ground_render_target(Terrain* t, int texture) {
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    int p = t->texture_size;
    glViewport(0, 0, p, p);
    if (t->texture_method == TEXTURE_METHOD_FRAMEBUFFER) {
        if (ground_framebuffer_failed || !t->framebuffer) return 0;
        gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
        gl_procs.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                           (GLuint)texture, 0);
        GLenum status = gl_procs.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            char text[64];
            snprintf(text, sizeof text, "Framebuffer error %x", (unsigned)status);
            show_message(text);
            ground_framebuffer_failed = 1;
            gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            return 0;
        }
    }
    piece_view(p, 0, 0, p, p);
    return 1;
}

void compose_ground_colour_gpu(Terrain* t, int x, int z, int count) {
    float d = 2.0f / (float)count;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    // The cells grouped by tile type (counting sort), so that each tile
    // texture is bound once and its cells go in one batch; cells do not
    // overlap, so the order of the groups does not show.
    static int first_cell[TILE_TYPES + 1];
    static uint16_t cells[MOST_SQUARE_CELLS * MOST_SQUARE_CELLS];
    if (count > MOST_SQUARE_CELLS) count = MOST_SQUARE_CELLS;
    int last_type = t->tile_count > 0 ? t->tile_count - 1 : 0;
    auto type_at = [&](int cell) {
        int k = t->tile_map[((size_t)(z + cell / count) << t->level) + x + cell % count];
        return k > last_type ? last_type : k;
    };
    memset(first_cell, 0, sizeof first_cell);
    for (int cell = 0; cell < count * count; cell++) first_cell[type_at(cell) + 1]++;
    for (int k = 0; k < TILE_TYPES; k++) first_cell[k + 1] += first_cell[k];
    int placed[TILE_TYPES];
    memcpy(placed, first_cell, sizeof placed);
    for (int cell = 0; cell < count * count; cell++) cells[placed[type_at(cell)]++] = (uint16_t)cell;
    for (int k = 0; k <= last_type; k++) {
        if (first_cell[k] == first_cell[k + 1]) continue;
        int texture = t->tile_textures[k];
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        // A tile type without an image leaves its cells black.
        if (texture) glEnable(GL_TEXTURE_2D), glColor3f(1, 1, 1);
        else glDisable(GL_TEXTURE_2D), glColor3f(0, 0, 0);
        glBegin(GL_QUADS);
        for (int c = first_cell[k]; c < first_cell[k + 1]; c++) {
            int i = cells[c] / count, j = cells[c] % count;
            float x0 = (float)j * d - 1, z0 = (float)i * d - 1, x1 = (float)(j + 1) * d - 1,
                  z1 = (float)(i + 1) * d - 1;
            glTexCoord2f(1.0f / 16, 1.0f / 16), glVertex3f(x0, z0, -1);
            glTexCoord2f(15.0f / 16, 1.0f / 16), glVertex3f(x1, z0, -1);
            glTexCoord2f(15.0f / 16, 15.0f / 16), glVertex3f(x1, z1, -1);
            glTexCoord2f(1.0f / 16, 15.0f / 16), glVertex3f(x0, z1, -1);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    t->composed_count += count * count;
    draw_decals_gpu(t, x, z, count, GROUND_COLOUR);
    if (t->per_pixel_lighting) return;
    // Twice the shading times the colour: the stored shading is at half
    // intensity.
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    shading_quad(t, x, z, count);
}

void compose_ground_normals_gpu(Terrain* t, int x, int z, int count) {
    glDisable(GL_BLEND);
    shading_quad(t, x, z, count);
    // The program turns each decal's normal map onto the base normal map,
    // which unit 1 samples through its own texture matrix.
    use_shader_program(SHADER_TERRAIN_NORMALS);
    set_unit(1);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    bind_shading_texture(t, 2 * x, 2 * z, 2 * count);
    glMatrixMode(GL_MODELVIEW);
    set_unit(0);
    draw_decals_gpu(t, x, z, count, GROUND_NORMALS);
    set_unit(1);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    set_unit(0);
    use_shader_program(SHADER_FIXED);
}

void compose_ground_specular_gpu(Terrain* t, int x, int z, int count) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3f(0, 1, 1);
    full_quad();
    draw_decals_gpu(t, x, z, count, GROUND_SPECULAR);
}

void begin_ground_decals_gl(int) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1, 1, 1);
    decal_batch_texture = 0;
    decal_batch_open = false;
}

void draw_decal_quads_gl(int texture, const float (*corners)[2], const float (*texcoords)[2], int quads) {
    if (texture != decal_batch_texture) {
        if (decal_batch_open) glEnd();
        decal_batch_open = false;
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        decal_batch_texture = texture;
    }
    if (!decal_batch_open) glBegin(GL_QUADS);
    decal_batch_open = true;
    for (int k = 0; k < 4 * quads; k++) {
        glTexCoord2f(texcoords[k][0], texcoords[k][1]);
        glVertex3f(corners[k][0], corners[k][1], -1);
    }
}

void end_ground_decals_gl() {
    if (decal_batch_open) glEnd();
    decal_batch_open = false;
    decal_batch_texture = 0;
}

int build_ground_texture_gl(Terrain* t, int texture, int kind, int x, int z, int count) {
    if (t->texture_method == TEXTURE_METHOD_SUBIMAGE) {
        if (kind != GROUND_COLOUR) return 0;
        compose_ground_texture_cpu(t, texture, x, z, count);
        return 1;
    }
    if (!texture || t->texture_size < 1) return 0;
    // What the views set for themselves stays as they left it.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT |
                 GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    int program = shader_programs.current;
    use_shader_program(SHADER_FIXED);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    set_unit(0);

    if (t->texture_method == TEXTURE_METHOD_FRAMEBUFFER && begin_ground_render_target(t, texture)) {
        compose(t, kind, x, z, count);
        gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        generate_mipmaps(texture);
    } else {
        build_by_copy(t, texture, kind, x, z, count);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDepthMask(GL_TRUE);

    use_shader_program(program);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return 1;
}
