/*
 * Holds the default function table and the live copy that callers go through. Apart from the build
 * entry the defaults do nothing; that one hands method 1 colour requests to the processor
 * composition and refuses the rest with 0.
 */
#include "track/ground_draw_services.h"

#include "track/ground_compose_cpu.h"
#include "track/terrain.h"

namespace {

void no_draw_state(const Terrain*) {}
void no_upload(int, int, int, int, const uint8_t*) {}
void no_bind(const Terrain*, int, int, int) {}
void no_fan(const Terrain*, const float (*)[3], const float (*)[2], int) {}
// Method 1 composes on the processor; the graphics-card methods need the
// graphics side's own build.
int build_on_processor(Terrain* terrain, int texture, int kind, int x, int z, int count) {
    if (terrain->texture_method != TEXTURE_METHOD_SUBIMAGE || kind != GROUND_COLOUR) return 0;
    compose_ground_texture_cpu(terrain, texture, x, z, count);
    return 1;
}
void no_shading_bind(int, const float*, const float*) {}
int no_texture(const uint8_t*, int, int) { return 0; }
const char* no_renderer() { return ""; }

// Entries match the struct's fields by position, so a change of order there has to be repeated
// here.
const GroundDrawServices default_services = {
    no_draw_state, no_draw_state, no_upload,   no_bind,         no_fan,
    build_on_processor, no_texture, no_renderer, no_shading_bind,
};

}  // namespace

GroundDrawServices ground_draw_services = default_services;

void reset_ground_draw_services() {
    ground_draw_services = default_services;
}
