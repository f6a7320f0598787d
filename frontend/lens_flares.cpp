/*
 * Decides how strongly a light source's flare shows by looking at the frame already drawn, then
 * adds the flare's squares over it. flare_visibility projects the source, reads colour and depth
 * at its pixel and stores the screen position and visibility in the flare, where draw_lens_flares
 * picks them up. The scene must therefore be drawn before, with its depth buffer intact. Pixel
 * access goes through a FlarePixelSource, so the test can run on other pixels than the GL frame.
 */
#include "frontend/lens_flares.h"

#include <GL/gl.h>
#include <math.h>

#include "engine/engine_settings.h"
#include "engine/vector_math.h"
#include "frontend/option_records.h"
#include "track/lighting_cameras.h"

// Only ever grows here: a flare out of view adds nothing, one on a dark pixel adds 1, and one
// whose depth is read too adds 2.
int flare_pixel_reads = 0;

static void read_frame_colour(int x, int y, unsigned char rgb[3]) {
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

static float read_frame_depth(int x, int y) {
    // Starts at the far plane, so a failed read hides no flare.
    float depth = 1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

const FlarePixelSource frame_pixels = {read_frame_colour, read_frame_depth};

// Turns a depth buffer value into 0 at the near plane and 1 at the far plane, even in distance.
// With n = 1, f = 101 and d = 0.5 the distance is 1.98 and the result about 0.0098.
float depth_to_linear(float d, float n, float f) {
    if (!(f > n)) return 0;
    return ((-f * n) / ((f - n) * d - f) - n) / (f - n);
}

// 1 inside the band of width m at the low and high edges of -extent..extent,
// fading to 0 at the edge.
static float edge_fade(float x, float extent, float m) {
    // With extent 1 and m = 1/32, x = -63/64 lies halfway into the band and gives 0.5.
    if (x < m - extent) return clampf((x + extent) / m, 0, 1);
    if (x > extent - m) return clampf((extent - x) / m, 0, 1);
    return 1;
}

float flare_visibility(LensFlare* flare, const float eye[3], const float R[9], float W, float H, int width,
                       int height, const FlarePixelSource& pixels) {
    flare->visibility = 0;
    const float n = scene_lighting.near_plane, f = scene_lighting.far_plane;
    float v[3];
    // A point source is taken relative to the eye; for other kinds the stored vector is already a
    // direction.
    for (int c = 0; c < 3; c++) v[c] = flare->kind == FLARE_POINT ? flare->point[c] - eye[c] : flare->point[c];
    float e[3];
    for (int axis = 0; axis < 3; axis++) e[axis] = v[0] * R[axis] + v[1] * R[3 + axis] + v[2] * R[6 + axis];
    // In front of the eye only: at the eye (e.z = 0) the pyramid test would
    // pass with nothing to divide by.
    if (!(e[2] < 0) || !(f > n) || !(W > 0) || !(H > 0)) return 0;
    if (e[0] - W * e[2] < 0 || -e[0] - W * e[2] < 0 || e[1] - H * e[2] < 0 || -e[1] - H * e[2] < 0) return 0;
    float x = -e[0] / e[2], y = -e[1] / e[2];
    flare->screen[0] = x;
    flare->screen[1] = y;
    int px = (int)(width * clampf((x + W) / (2 * W), 0, 1));
    int py = (int)(height * clampf((y + H) / (2 * H), 0, 1));
    // A source exactly on the right or top edge maps to width or height, one past the last pixel.
    if (px < 0 || px > width - 1 || py < 0 || py > height - 1) return 0;
    unsigned char rgb[3] = {0, 0, 0};
    pixels.colour(px, py, rgb);
    flare_pixel_reads++;
    if (!(rgb[0] > 223 && rgb[1] > 223 && rgb[2] > 223)) return 0;
    float depth = depth_to_linear(pixels.depth(px, py), n, f);
    flare_pixel_reads++;
    // A point source is hidden by anything nearer than itself: at distance 1000 the threshold is
    // about 0.2.
    float threshold = flare->kind == FLARE_POINT ? clampf((-e[2] - 0.25f) * 0.00020001f, 0, 1) : 0.4f;
    if (depth < threshold) return 0;
    float m = fminf(W, H) / 32;
    flare->visibility = fminf(edge_fade(x, W, m), edge_fade(y, H, m));
    return flare->visibility;
}

void draw_lens_flares(const float eye[3], const float R[9]) {
    if (track_flares.count <= 0 || lens_flare_option.selected == 0) return;
    LensFlare* flares = grow_array_items<LensFlare>(&track_flares);
    // All flares are tested before any is drawn, since a drawn flare would brighten the pixels the
    // next test reads.
    for (int i = 0; i < track_flares.count; i++)
        flare_visibility(&flares[i], eye, R, overlay_extent[0], overlay_extent[1], viewport_size[0],
                         viewport_size[1], frame_pixels);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int i = 0; i < track_flares.count; i++) {
        const LensFlare& flare = flares[i];
        if (flare.visibility == 0) continue;
        float px = flare.screen[0], py = flare.screen[1];
        for (int k = 0; k < flare.element_count && k < FLARE_MAX_ELEMENTS; k++) {
            // An element without a texture is an untextured square.
            if (flare.textures[k]) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, flare.textures[k]);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            float a = flare.offsets[k][0], b = flare.offsets[k][1];
            // b moves the square along the line through the screen centre and a moves it sideways:
            // (0, -1) mirrors the source through the centre.
            float mx = b * px + a * py, my = b * py - a * px;
            float s = flare.sizes[k];
            glColor4f(flare.visibility * flare.colors[k][0], flare.visibility * flare.colors[k][1],
                      flare.visibility * flare.colors[k][2], 1);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex3f(mx - s, my + s, -1);
            glTexCoord2f(0, 0);
            glVertex3f(mx - s, my - s, -1);
            glTexCoord2f(1, 0);
            glVertex3f(mx + s, my - s, -1);
            glTexCoord2f(1, 1);
            glVertex3f(mx + s, my + s, -1);
            glEnd();
        }
    }
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}
