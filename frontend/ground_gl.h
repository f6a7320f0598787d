// The ground on the graphics card: the OpenGL side of the terrain's art
// services (track/art_services.h).  The track walks the quadtree, orders the
// texture builds and finds the decals; the functions here set up the GL
// state of a terrain draw, draw its fans (vertex arrays, or glBegin/glEnd
// with --novertexarrays), bind the ground textures (program "terrain" with
// the normal and specular textures on units 1 and 2 under per-pixel
// lighting), upload what the processor composed, and compose ground
// textures on the card (methods 2 and 3).
//
// Main thread, with the game's GL context current.
#pragma once
#include <stdint.h>

struct Terrain;

// 1 once a framebuffer object came out incomplete: "Framebuffer error %x"
// was posted (once per run) and method 3 builds every texture from then on
// through the copy path, which needs no framebuffer object.  Tests reset it.
extern int ground_framebuffer_failed;

// ---- Drawing the mesh -------------------------------------------------------

// The state of one terrain draw and putting it back (client arrays, blending
// off, program 7 with texturing on units 1 and 2 under per-pixel lighting,
// GL_DECAL on unit 0).
void begin_ground_mesh(const Terrain* terrain);
void end_ground_mesh(const Terrain* terrain);
// Colour on unit 0; normal and specular on units 1 and 2 with per-pixel
// lighting; unit 0 active after.
void bind_ground_textures_gl(const Terrain* terrain, int colour, int normal, int specular);
// One fan, vertex 0 the centre: through the fan arrays and glDrawArrays, or
// with glBegin/glEnd.  draw_ground_fan_gl picks by no_vertex_arrays.
void draw_block_fan_arrays(const float (*vertices)[3], const float (*texcoords)[2], int count);
void draw_block_fan_immediate(const float (*vertices)[3], const float (*texcoords)[2], int count);
void draw_ground_fan_gl(const Terrain* terrain, const float (*vertices)[3], const float (*texcoords)[2], int count);

// ---- Textures ----------------------------------------------------------------

// Level `level` of a texture from width x height RGB bytes.
void upload_ground_texture_gl(int texture, int level, int width, int height, const uint8_t* rgb);
// A size x size RGB texture from pixels with their mip levels, its
// minifying filter set up for the method (mip levels made by the card for
// methods 2 and 3 when ground_mipmaps_enabled); 0 when none could be made.
int make_ground_texture_gl(const uint8_t* pixels, int size, int method);
// Binds a low-detail shading texture and sets the current matrix to
// translate, then scale.
void bind_shading_texture_gl(int texture, const float translate[2], const float scale[2]);
// The driver's renderer string ("" before GL is up).
const char* renderer_string_gl();

// ---- Composing on the card ---------------------------------------------------

// Builds ground texture `texture` of kind GROUND_* for the square of count x
// count tile cells from tile cell (x, z): method 1 composes on the processor
// (colour only), methods 2 and 3 on the card.  1 when built.  The GL state
// the build changes (viewport, matrices, enables, blending, depth mask,
// bound textures) is put back afterwards.
int build_ground_texture_gl(Terrain* terrain, int texture, int kind, int x, int z, int count);

// The steps of a build on the card, for methods 2 and 3.  The render target
// of the whole texture (viewport P x P, x and y from -1 to 1 at z = -1 fill
// it): 1 when ready; method 3 with an incomplete framebuffer object gives 0
// (see ground_framebuffer_failed).
int begin_ground_render_target(Terrain* terrain, int texture);
// Draws the colour, normal or specular texture of the square into the target.
void compose_ground_colour_gpu(Terrain* terrain, int x, int z, int count);
void compose_ground_normals_gpu(Terrain* terrain, int x, int z, int count);
void compose_ground_specular_gpu(Terrain* terrain, int x, int z, int count);

// Decals composed on the card: the blending of a kind, the quads of one
// decal (a decal with the same texture as the one before joins its batch),
// and closing the open batch.
void begin_ground_decals_gl(int kind);
void draw_decal_quads_gl(int texture, const float (*corners)[2], const float (*texcoords)[2], int quads);
void end_ground_decals_gl();
