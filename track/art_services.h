// The art services that headless code borrows from the drawing side: the
// texture manager, the model cache, the OpenGL state, the terrain's drawing
// tables and the loading screen.  The front end (and a test) sets one table
// of them once; with none set, or an entry left NULL, the code runs
// headless: no texture, no image, no model, nothing drawn.  The track and
// the bike call the art_* functions below, never the table's entries.
#pragma once
#include <stdint.h>

struct BikeInstance;
struct Model;
struct Terrain;

struct ArtServices {
    // Texture manager: the id of the texture loaded by name (0 = none); the
    // name of a texture id (NULL when unknown); the text of a texture (its
    // PNG text and .info text; NULL = none); deleting a texture id.
    int (*load_texture)(const char* name);
    const char* (*texture_name)(int texture);
    const char* (*texture_text)(int texture);
    void (*delete_texture)(int texture);
    // A CPU RGBA image with its mip chain loaded by name (1, the image
    // belongs to the cache) or 0, and the name of such an image (NULL when
    // unknown); a texture without mip levels from pixels (its id, 0 when it
    // failed); the number-plate texture of a number in two colours (0 = none).
    int (*load_image)(const char* name, unsigned char** image, int* width, int* height);
    const char* (*image_name)(const unsigned char* image);
    int (*make_texture_no_mips)(const uint8_t* pixels, int width, int height, int channels);
    unsigned int (*make_number_texture)(const char* number, int width, int height, const uint8_t background[3],
                                        const uint8_t foreground[3]);

    // Model cache: the model loaded by name (NULL = none) and its name.
    Model* (*load_model)(const char* name);
    const char* (*model_name)(const Model* model);

    // OpenGL: the framebuffer-object extension (1 when present), one new
    // framebuffer object (0 when none could be made) and its deletion; the
    // track's exponential fog with its density and colour.
    int (*has_framebuffer_object)();
    unsigned int (*create_framebuffer)();
    void (*delete_framebuffer)(unsigned int framebuffer);
    void (*set_fog)(float density, const float color[3]);

    // Ground drawing (track/terrain_mesh.h, track/ground_textures.h,
    // track/ground_shading.h, track/ground_compose_cpu.h).  The state around
    // the mesh of one view (vertex arrays, the "terrain" program and texture
    // units with per-pixel lighting, the texture environment) and restoring
    // it; uploading width x height RGB bytes as mip level `level` of a
    // texture; binding the ground textures of the next fans (colour on unit
    // 0, normal and specular on units 1 and 2 with per-pixel lighting, 0 =
    // none); one triangle fan (vertex 0 the centre, the ring after it).
    void (*begin_terrain_draw)(const Terrain* terrain);
    void (*end_terrain_draw)(const Terrain* terrain);
    void (*upload_ground_texture)(int texture, int level, int width, int height, const uint8_t* rgb);
    void (*bind_ground_textures)(const Terrain* terrain, int colour, int normal, int specular);
    void (*draw_ground_fan)(const Terrain* terrain, const float (*vertices)[3], const float (*texcoords)[2],
                            int count);
    // Building ground texture `texture` of kind GROUND_* for the square of
    // count x count tile cells from tile cell (x, z): 1 when built, 0 when it
    // could not be (it stays not ready).  Headless, method 1 composes on the
    // processor (uploading through upload_ground_texture) and methods 2 and
    // 3 can't build.
    int (*build_ground_texture)(Terrain* terrain, int texture, int kind, int x, int z, int count);
    // A new size x size RGB texture from pixels followed by their mip
    // levels, its filters set up for the ground texture method (0 = none);
    // the OpenGL renderer string ("" headless); binding a low-detail shading
    // texture with the current texture matrix set to translate, then scale
    // (x and y).
    int (*make_ground_texture)(const uint8_t* pixels, int size, int method);
    // Decals composed on the graphics card: blending set up for decals of a
    // kind (GROUND_*); the quads of one decal with its texture (consecutive
    // calls with the same texture share one batch and one bind); closing
    // the open batch.
    void (*begin_ground_decals)(int kind);
    void (*draw_decal_quads)(int texture, const float (*corners)[2], const float (*texcoords)[2], int quads);
    void (*end_ground_decals)();
    const char* (*renderer_string)();
    void (*bind_shading_texture)(int texture, const float translate[2], const float scale[2]);

    // Bike visuals: what a new bike loads after its shapes (the rider, head,
    // bike and wheels skins) and what a freed bike gives back first; the
    // front end sets load_bike_visuals_from_caches and
    // release_bike_visuals_from_caches (physics/bike_visuals.h).
    void (*load_bike_visuals)(BikeInstance* bike, const char* rider_skin, const char* head_skin,
                              const char* bike_skin, const char* wheels_skin);
    void (*release_bike_visuals)(BikeInstance* bike);

    // Front end: shows the loading screen with the text (a frame of the game
    // window with the projection set from the "Field Of View" setting).
    void (*loading_screen)(const char* text);
};

// The table in use; NULL = headless (the default).
extern const ArtServices* art_services;
// Sets the table (NULL goes back to headless).  The table must outlive its use.
void set_art_services(const ArtServices* services);

// The services, each with its headless answer when there is no table or no entry.
int art_load_texture(const char* name);                  // 0
const char* art_texture_name(int texture);               // NULL
const char* art_texture_text(int texture);               // NULL
void art_delete_texture(int texture);
int art_load_image(const char* name, unsigned char** image, int* width, int* height);   // 0
const char* art_image_name(const unsigned char* image);  // NULL
int art_make_texture_no_mips(const uint8_t* pixels, int width, int height, int channels);   // 0
unsigned int art_make_number_texture(const char* number, int width, int height, const uint8_t background[3],
                                     const uint8_t foreground[3]);   // 0
Model* art_load_model(const char* name);                 // NULL
const char* art_model_name(const Model* model);          // NULL
int art_has_framebuffer_object();                        // 0
unsigned int art_create_framebuffer();                   // 0
void art_delete_framebuffer(unsigned int framebuffer);
void art_set_fog(float density, const float color[3]);
void art_begin_terrain_draw(const Terrain* terrain);
void art_end_terrain_draw(const Terrain* terrain);
void art_upload_ground_texture(int texture, int level, int width, int height, const uint8_t* rgb);
void art_bind_ground_textures(const Terrain* terrain, int colour, int normal, int specular);
void art_draw_ground_fan(const Terrain* terrain, const float (*vertices)[3], const float (*texcoords)[2], int count);
int art_build_ground_texture(Terrain* terrain, int texture, int kind, int x, int z, int count);   // method 1: composed
int art_make_ground_texture(const uint8_t* pixels, int size, int method);   // 0
void art_begin_ground_decals(int kind);
void art_draw_decal_quads(int texture, const float (*corners)[2], const float (*texcoords)[2], int quads);
void art_end_ground_decals();
const char* art_renderer_string();                       // ""
void art_bind_shading_texture(int texture, const float translate[2], const float scale[2]);
void art_load_bike_visuals(BikeInstance* bike, const char* rider_skin, const char* head_skin, const char* bike_skin,
                           const char* wheels_skin);
void art_release_bike_visuals(BikeInstance* bike);
void art_loading_screen(const char* text);
