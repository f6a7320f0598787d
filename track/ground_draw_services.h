// The seam between the ground's drawing logic (level of detail, mesh walk,
// ground texture bookkeeping, composition on the processor, decals) and the
// graphics card.  One table of functions, set once by the graphics side;
// the defaults draw and upload nothing, so all of the logic runs headless
// (tests and tools) and tests swap in recorders to see what would be drawn.
#pragma once
#include <stdint.h>

struct Terrain;

// Kinds of ground texture: colour, and with per-pixel lighting the normal
// and specular companions.
enum { GROUND_COLOUR = 0, GROUND_NORMALS = 1, GROUND_SPECULAR = 2, GROUND_KINDS = 3 };

// Most vertices of one node fan: the centre, eight ring positions and the
// first again.
enum { FAN_MAX_VERTICES = 10 };

struct GroundDrawServices {
    // The graphics state around the mesh of one view: vertex arrays, the
    // "terrain" program and texture units for per-pixel lighting, the
    // texture environment; and restoring it afterwards.
    void (*begin_terrain_draw)(const Terrain* terrain);
    void (*end_terrain_draw)(const Terrain* terrain);
    // Uploads width x height RGB bytes as mip level `level` of a texture.
    void (*upload_texture)(int texture, int level, int width, int height, const uint8_t* rgb);
    // Binds the ground textures of the next fans: colour on unit 0 and, with
    // per-pixel lighting, normal and specular on units 1 and 2 (0: none).
    void (*bind_ground_textures)(const Terrain* terrain, int colour, int normal, int specular);
    // One triangle fan: vertex 0 is the centre, the ring follows.
    void (*draw_fan)(const Terrain* terrain, const float (*vertices)[3], const float (*texcoords)[2],
                     int count);
    // Builds ground texture `texture` of kind GROUND_* for the square of
    // count x count tile cells from tile cell (x, z).  1 when the texture
    // was built, 0 when it could not be (it then stays not ready).  The
    // default composes method 1 on the processor (uploading through
    // upload_texture) and can't build methods 2 and 3.
    int (*build_ground_texture)(Terrain* terrain, int texture, int kind, int x, int z, int count);
    // A new size x size RGB texture from pixels followed by their mip
    // levels, its filters set up for the ground texture method; its id, or
    // 0 when none could be made.
    int (*make_ground_texture)(const uint8_t* pixels, int size, int method);
    // The OpenGL renderer string ("" when unknown).
    const char* (*renderer_string)();
    // Binds a low-detail shading texture with the current texture matrix set
    // to translate, then scale (x and y; z is left alone).
    void (*bind_shading_texture)(int texture, const float translate[2], const float scale[2]);
};

extern GroundDrawServices ground_draw_services;
// Puts every service back to its default (tests).
void reset_ground_draw_services();
