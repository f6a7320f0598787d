/*
 * Loads the sample track, brings its ground textures up to date, draws frames of the ground or
 * reads textures back as bytes, and measures how far two sets of such bytes differ. A view goes
 * into the terrain's camera fields, and settle_ground repeats texture update and upkeep until
 * ground_pending finds nothing left. The work runs on global settings and current_terrain and
 * needs a current GL context. sample_ground_textures goes through the whole chain and frees the
 * track at its end, so only the copied pixels outlive it.
 */
#include "tests/support/ground_view.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "track/art_services.h"
#include "track/ground_textures.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/terrain_mesh.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

namespace ground_view {

namespace {

const float CAMERA_PITCH = -12.0f * 3.14159265f / 180.0f;
// settle_ground gives up after this many frames, so a caller that needs finished textures must
// still ask ground_pending.
const int MOST_FRAMES = 5000;

// Multiplies onto the current matrix instead of replacing it, so the modelview must be selected
// and hold the identity before. f has to be of unit length, as it becomes a row of the rotation
// unscaled.
void look_at(const float eye[3], const float f[3]) {
    // Side s = f x up, up' = s x f, up = +y.
    float s[3] = {-f[2], 0.0f, f[0]};
    float ls = sqrtf(s[0] * s[0] + s[2] * s[2]);
    // Looking straight up or down leaves no side vector, so +x stands in: f = (0, -1, 0) then
    // gives u = (0, 0, -1).
    if (ls < 1e-6f) s[0] = 1, s[2] = 0, ls = 1;
    s[0] /= ls, s[2] /= ls;
    float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // GL reads columns, so s, u and -f are the rows here; the camera looks along -z in eye space.
    float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    // Coming after the rotation in the code, the translation acts on the vertices first.
    glTranslatef(-eye[0], -eye[1], -eye[2]);
}

}  // namespace

View camera_view(const Terrain* t, int camera) {
    const TrackCamera* c = grow_array_item<TrackCamera>(&track_cameras, camera);
    View v;
    v.eye[0] = c->x, v.eye[1] = c->y, v.eye[2] = c->z;
    float dx = t->world_size / 2 - c->x, dz = t->world_size / 2 - c->z;
    float l = sqrtf(dx * dx + dz * dz);
    // A camera less than one unit from the middle has no usable heading and looks along +x.
    if (l < 1.0f) dx = 1, dz = 0, l = 1;
    // The level part has length cos 12 = 0.978 and the drop is 0.208, so dir stays a unit vector.
    v.dir[0] = cosf(CAMERA_PITCH) * dx / l;
    v.dir[1] = sinf(CAMERA_PITCH);
    v.dir[2] = cosf(CAMERA_PITCH) * dz / l;
    v.fov = c->fov;
    return v;
}

void update_ground(Terrain* t, const View& v) {
    // The texture update receives only the terrain, so the view must be in these fields before the
    // call.
    for (int k = 0; k < 3; k++) t->camera_pos[k] = v.eye[k], t->view_dir[k] = v.dir[k];
    update_ground_textures(t);
}

// A stamp of 0 means up to date, and any other value marks a texture still to be redone.
bool ground_pending(const Terrain* t) {
    int b = terrain_blocks_per_side(t);
    for (int k = 0; k < b * b; k++)
        if (t->block_stamps[k] != 0) return true;
    // Window levels below the first one used are left out, or their unbuilt slots would keep
    // settle_ground running to its limit.
    for (int l = first_ground_window_level(); l < LEVEL_WINDOWS; l++)
        for (int k = 0; k < WINDOW_TEXTURES; k++)
            if (!t->level_ready[l][k] || t->level_stamps[l][k] != 0) return true;
    // One bit per cell, lowest bit first: k = 13 looks at bit 5 of byte 1. Without the array there
    // is nothing to check.
    if (t->low_detail_stale)
        for (int k = 0; k < t->low_detail_per_side * t->low_detail_per_side; k++)
            if (t->low_detail_stale[k >> 3] >> (k & 7) & 1) return true;
    return false;
}

int complete_ground(Terrain* t, const View& v) {
    terrain_full_update(t);
    return settle_ground(t, v);
}

// Runs at least one frame, so the view is applied even when nothing is pending. The frame counter
// wraps to 1 and not 0, because a stamp of 0 would read as up to date.
int settle_ground(Terrain* t, const View& v) {
    int frames = 0;
    do {
        update_ground(t, v);
        terrain_frame_upkeep(t);
        // A frame drawn: stamps of later changes tell the frames apart.
        t->frame_counter = t->frame_counter == 2147483647 ? 1 : t->frame_counter + 1;
        frames++;
    } while (ground_pending(t) && frames < MOST_FRAMES);
    return frames;
}

std::vector<uint8_t> draw_ground(Terrain* t, const View& v, int width, int height, const float clear[3]) {
    update_ground(t, v);
    set_projection((float)width, (float)height, v.fov);
    look_at(v.eye, v.dir);
    const SceneLighting& s = scene_lighting;
    // The fourth component 0 makes the sun a direction. GL turns it by the modelview of the
    // moment, so this has to follow look_at.
    float position[4] = {s.sun_vector[0], s.sun_vector[1], s.sun_vector[2], 0};
    float diffuse[4] = {s.sun_color[0], s.sun_color[1], s.sun_color[2], 1};
    float ambient[4] = {s.ambient[0], s.ambient[1], s.ambient[2], 1};
    float global[4] = {s.global_ambient[0], s.global_ambient[1], s.global_ambient[2], 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    // A white material: the lit ground takes the sun and the ambient light
    // as the baked shading does.
    const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glEnable(GL_LIGHT0);
    art_set_fog(fog_density, fog_color);
    glEnable(GL_FOG);
    glEnable(GL_DEPTH_TEST);
    // glClear leaves the depth buffer alone while depth writes are off.
    glDepthMask(GL_TRUE);
    glClearColor(clear[0], clear[1], clear[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_terrain(t);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    glFinish();
    // The buffer has no room for row padding: with the default alignment of 4, a width of 5 would
    // write 16 bytes a row instead of 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

std::vector<uint8_t> texture_pixels(int texture, int* width, int* height, int level) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    // A level that does not exist reports size 0 and yields an empty vector.
    std::vector<uint8_t> px((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (w > 0 && h > 0) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    *width = w, *height = h;
    return px;
}

namespace {
// One non-null address serves for all names. No Model lies behind it, so it may be passed on but
// not read; the name function is replaced too and ignores its argument.
Model* stand_in_model(const char*) {
    static char model;
    return reinterpret_cast<Model*>(&model);
}
const char* stand_in_model_name(const Model*) { return "stand-in"; }
}  // namespace

const ArtServices* art_services_with_stand_in_models() {
    static ArtServices services;
    // Copied anew at each call into the same object, so an earlier returned pointer sees the
    // refreshed entries.
    services = game_art_services;
    services.load_model = stand_in_model;
    services.model_name = stand_in_model_name;
    return &services;
}

Terrain* load_sample_ground(int method, bool per_pixel, int size) {
    // Refused before any setting is touched. The settings below must be in place before load_track
    // and keep their new values afterwards.
    if (per_pixel && !shaders_active) return nullptr;
    // Methods count from 1 and the option from 0, so method 3 selects entry 2.
    render_texture_option.selected = method - 1;
    per_pixel_lighting_allowed = per_pixel ? 1 : 0;
    ground_texture_size = size;
    ground_texture_level = 0;
    ground_mipmaps_enabled = 1;
    track_folder = "sample";
    return load_track() == 1 ? current_terrain : nullptr;
}

Textures ground_textures(const Terrain* t, int kind) {
    std::vector<int> ids;
    int b = terrain_blocks_per_side(t);
    const int* blocks = kind == GROUND_COLOUR    ? t->block_textures
                        : kind == GROUND_NORMALS ? t->block_normal_textures
                                                 : t->block_specular_textures;
    // Blocks first, then windows level by level: this fixed order lets compare_textures pair two
    // sets by index.
    for (int k = 0; k < b * b; k++) ids.push_back(blocks[k]);
    const int(*windows)[WINDOW_TEXTURES] = kind == GROUND_COLOUR    ? t->level_textures
                                           : kind == GROUND_NORMALS ? t->level_normal_textures
                                                                    : t->level_specular_textures;
    for (int l = 0; l < LEVEL_WINDOWS; l++)
        for (int k = 0; k < WINDOW_TEXTURES; k++) ids.push_back(windows[l][k]);
    Textures out;
    for (int id : ids) {
        int w, h;
        out.push_back(texture_pixels(id, &w, &h));
    }
    return out;
}

std::vector<Textures> sample_ground_textures(int method, bool per_pixel, int size) {
    std::vector<Textures> kinds;
    Terrain* t = load_sample_ground(method, per_pixel, size);
    if (!t) return kinds;
    complete_ground(t, camera_view(t, 0));
    // Textures still pending at the frame limit give an empty result, just as a failed load does.
    if (!ground_pending(t))
        for (int kind = 0; kind < (per_pixel ? GROUND_KINDS : 1); kind++) kinds.push_back(ground_textures(t, kind));
    free_track();
    return kinds;
}

Difference compare_textures(const Textures& a, const Textures& b) {
    Difference d;
    // 256 is beyond any 8-bit difference, so it survives the maximum below and makes within_one
    // fail.
    if (a.size() != b.size()) d.most = 256;
    double sum = 0, squares = 0;
    size_t n = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); k++) {
        if (a[k].size() != b[k].size()) {
            d.most = 256;
            continue;
        }
        for (size_t i = 0; i < a[k].size(); i++) {
            if (i % 4 == 3) continue;   // RGB textures read back with alpha 255
            int e = abs((int)a[k][i] - (int)b[k][i]);
            if (e > d.most) d.most = e;
            if (e > 1) d.off_by_more++;
            sum += e, squares += (double)e * e, n++;
        }
    }
    d.channels = n;
    // With nothing compared the defaults stay, so two empty sets count as equal.
    if (n) {
        d.mean = sum / n;
        double mse = squares / n;
        // A mean squared error of 1 gives 48.1 dB; an error of 0 would divide by zero, hence the
        // fixed 99.
        d.psnr = mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99;
    }
    return d;
}

// The division drops the remainder: 7.6 million channels allow 7 outliers, and fewer than a
// million allow none.
bool within_one(const Difference& d) { return d.most <= 255 && d.off_by_more <= d.channels / 1000000; }

}  // namespace ground_view
