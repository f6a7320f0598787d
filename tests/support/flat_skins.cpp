/*
 * Swaps a bike's textures for single-colour ones and sorts rendered pixels back into parts.
 * paint_bike_flat saves the bike's ids in a BikeSkins as it overwrites them, and
 * restore_bike_skins needs that same record to undo it. Both need a current GL context, since they
 * create or delete textures. Counting works on a finished RGB frame and touches neither the bike
 * nor GL.
 */
#include "tests/support/flat_skins.h"

#include <GL/gl.h>
#include <string.h>

#include "physics/bike_instance.h"

namespace {

// In the order of the textures in paint_bike_flat; entry i is the colour that flat_part_of reads
// as FlatPart i + 1.
const unsigned char COLOURS[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};

}  // namespace

unsigned int make_flat_texture(const unsigned char colour[3]) {
    unsigned char px[4 * 4 * 4];
    for (int i = 0; i < 16; i++) {
        memcpy(px + 4 * i, colour, 3);
        px[4 * i + 3] = 255;
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Only level 0 is uploaded and GL's default minifying filter reads mipmaps, so without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void paint_bike_flat(BikeInstance* b, BikeSkins* kept) {
    // The last slot is null because the plates' id is the unsigned number_texture, saved and
    // replaced after the loop.
    int* textures[5] = {&b->bike_texture, &b->wheels_texture, &b->rider_texture, &b->head_texture, nullptr};
    int* maps[8] = {&b->bike_normal_map,   &b->bike_specular_map, &b->wheels_normal_map, &b->wheels_specular_map,
                    &b->rider_normal_map,  &b->rider_specular_map, &b->head_normal_map,  &b->head_specular_map};
    for (int i = 0; i < 5; i++) {
        kept->flat[i] = make_flat_texture(COLOURS[i]);
        if (textures[i]) {
            kept->textures[i] = *textures[i];
            *textures[i] = (int)kept->flat[i];
        }
    }
    kept->number_texture = b->number_texture;
    b->number_texture = kept->flat[4];
    for (int i = 0; i < 8; i++) {
        kept->maps[i] = *maps[i];
        *maps[i] = 0;
    }
}

void restore_bike_skins(BikeInstance* b, BikeSkins* kept) {
    int* textures[4] = {&b->bike_texture, &b->wheels_texture, &b->rider_texture, &b->head_texture};
    int* maps[8] = {&b->bike_normal_map,   &b->bike_specular_map, &b->wheels_normal_map, &b->wheels_specular_map,
                    &b->rider_normal_map,  &b->rider_specular_map, &b->head_normal_map,  &b->head_specular_map};
    for (int i = 0; i < 4; i++) *textures[i] = kept->textures[i];
    for (int i = 0; i < 8; i++) *maps[i] = kept->maps[i];
    b->number_texture = kept->number_texture;
    glDeleteTextures(5, kept->flat);
}

FlatPart flat_part_of(const unsigned char p[3]) {
    int top = p[0] > p[1] ? p[0] : p[1];
    top = top > p[2] ? top : p[2];
    if (top < 40) return FLAT_NONE;
    // Measuring against half the brightest channel lets an evenly darkened colour keep its part:
    // (120, 50, 30) has the limit 60, so only red passes and it is FLAT_BIKE.
    const bool r = p[0] > top / 2, g = p[1] > top / 2, b = p[2] > top / 2;
    if (r && !g && !b) return FLAT_BIKE;
    if (!r && g && !b) return FLAT_WHEELS;
    if (!r && !g && b) return FLAT_RIDER;
    if (r && g && !b) return FLAT_HEAD;
    if (r && !g && b) return FLAT_PLATES;
    return FLAT_OTHER;
}

void count_flat_parts(const unsigned char* rgb, int width, int x0, int y0, int x1, int y1, int counts[FLAT_PARTS]) {
    // Counts start afresh on each call; x1 and y1 are exclusive, and the rectangle must lie inside
    // the frame, as nothing clips it.
    for (int i = 0; i < FLAT_PARTS; i++) counts[i] = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) counts[flat_part_of(rgb + ((size_t)y * width + x) * 3)]++;
}
