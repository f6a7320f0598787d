/*
 * Forwards the drawing requests of the track and the bike to a table of function pointers, and
 * gives a fixed answer when no table is set or its entry is NULL. The table pointer is the only
 * state; each call reads it afresh, so setting a table takes effect from the next call. Two macros
 * hold the test, one for calls with a result and one for calls without. Building a ground texture
 * is the exception: without an entry it may compose on the processor, which comes back here to
 * upload the pixels.
 */
#include "track/art_services.h"

#include "track/ground_compose_cpu.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

// Initialised to a constant, so a call made during static start-up already sees NULL and gets the
// headless answer.
const ArtServices* art_services = nullptr;

// Keeps the address, not a copy: later calls see an entry changed in the caller's table.
void set_art_services(const ArtServices* services) { art_services = services; }

// The entry when the table has it, else the headless answer.
#define ART_CALL(entry, headless, ...) \
    (art_services && art_services->entry ? art_services->entry(__VA_ARGS__) : headless)
// The do/while makes the macro a single statement, so it can stand before an else. The arguments
// are evaluated only when the entry exists.
#define ART_DO(entry, ...) \
    do {                                                         \
        if (art_services && art_services->entry) art_services->entry(__VA_ARGS__); \
    } while (0)

int art_load_texture(const char* name) { return ART_CALL(load_texture, 0, name); }
const char* art_texture_name(int texture) { return ART_CALL(texture_name, nullptr, texture); }
const char* art_texture_text(int texture) { return ART_CALL(texture_text, nullptr, texture); }
void art_delete_texture(int texture) { ART_DO(delete_texture, texture); }
// Headless, image, width and height are left unwritten, so read them only after a result other
// than 0.
int art_load_image(const char* name, unsigned char** image, int* width, int* height) {
    return ART_CALL(load_image, 0, name, image, width, height);
}
const char* art_image_name(const unsigned char* image) { return ART_CALL(image_name, nullptr, image); }
int art_make_texture_no_mips(const uint8_t* pixels, int width, int height, int channels) {
    return ART_CALL(make_texture_no_mips, 0, pixels, width, height, channels);
}
unsigned int art_make_number_texture(const char* number, int width, int height, const uint8_t background[3],
                                     const uint8_t foreground[3]) {
    return ART_CALL(make_number_texture, 0u, number, width, height, background, foreground);
}
Model* art_load_model(const char* name) { return ART_CALL(load_model, nullptr, name); }
const char* art_model_name(const Model* model) { return ART_CALL(model_name, nullptr, model); }
int art_has_framebuffer_object() {
    return art_services && art_services->has_framebuffer_object ? art_services->has_framebuffer_object() : 0;
}
unsigned int art_create_framebuffer() {
    return art_services && art_services->create_framebuffer ? art_services->create_framebuffer() : 0u;
}
void art_delete_framebuffer(unsigned int framebuffer) { ART_DO(delete_framebuffer, framebuffer); }
void art_set_fog(float density, const float color[3]) { ART_DO(set_fog, density, color); }
void art_begin_terrain_draw(const Terrain* terrain) { ART_DO(begin_terrain_draw, terrain); }
void art_end_terrain_draw(const Terrain* terrain) { ART_DO(end_terrain_draw, terrain); }
void art_upload_ground_texture(int texture, int level, int width, int height, const uint8_t* rgb) {
    ART_DO(upload_ground_texture, texture, level, width, height, rgb);
}
void art_bind_ground_textures(const Terrain* terrain, int colour, int normal, int specular) {
    ART_DO(bind_ground_textures, terrain, colour, normal, specular);
}
void art_draw_ground_fan(const Terrain* terrain, const float (*vertices)[3], const float (*texcoords)[2], int count) {
    ART_DO(draw_ground_fan, terrain, vertices, texcoords, count);
}
int art_build_ground_texture(Terrain* terrain, int texture, int kind, int x, int z, int count) {
    // A table entry takes over every method and kind, and its result is passed on unchanged.
    if (art_services && art_services->build_ground_texture)
        return art_services->build_ground_texture(terrain, texture, kind, x, z, count);
    // Method 1 composes on the processor; the graphics-card methods need the
    // graphics side's own build.
    if (terrain->texture_method != TEXTURE_METHOD_SUBIMAGE || kind != GROUND_COLOUR) return 0;
    // The composer works in terrain->staging and uploads through art_upload_ground_texture, which
    // tests for its own entry. A table with just that entry still receives the levels; with no
    // table they are dropped.
    compose_ground_texture_cpu(terrain, texture, x, z, count);
    return 1;
}
int art_make_ground_texture(const uint8_t* pixels, int size, int method) {
    return ART_CALL(make_ground_texture, 0, pixels, size, method);
}
void art_begin_ground_decals(int kind) { ART_DO(begin_ground_decals, kind); }
// quads counts quads, not vertices: both arrays hold 4 entries a quad, in the order
// decal_gpu_quads writes them.
void art_draw_decal_quads(int texture, const float (*corners)[2], const float (*texcoords)[2], int quads) {
    ART_DO(draw_decal_quads, texture, corners, texcoords, quads);
}
void art_end_ground_decals() {
    if (art_services && art_services->end_ground_decals) art_services->end_ground_decals();
}
// The trailing comma passes an empty argument list, so the entry is called as renderer_string().
const char* art_renderer_string() { return ART_CALL(renderer_string, "", ); }
void art_bind_shading_texture(int texture, const float translate[2], const float scale[2]) {
    ART_DO(bind_shading_texture, texture, translate, scale);
}
void art_load_bike_visuals(BikeInstance* bike, const char* rider_skin, const char* head_skin, const char* bike_skin,
                           const char* wheels_skin) {
    ART_DO(load_bike_visuals, bike, rider_skin, head_skin, bike_skin, wheels_skin);
}
void art_release_bike_visuals(BikeInstance* bike) { ART_DO(release_bike_visuals, bike); }
void art_loading_screen(const char* text) { ART_DO(loading_screen, text); }
