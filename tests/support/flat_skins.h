// Flat-coloured skins for the window tests that look for a bike's parts
// by colour: every group of parts gets a texture of one pure colour and
// no surface maps, so a pixel's hue tells which group drew it.
#pragma once

struct BikeInstance;

enum FlatPart { FLAT_NONE, FLAT_BIKE, FLAT_WHEELS, FLAT_RIDER, FLAT_HEAD, FLAT_PLATES, FLAT_OTHER, FLAT_PARTS };

// The bike's own textures, kept while the flat ones are on.
struct BikeSkins {
    int textures[5];
    int maps[8];
    unsigned int number_texture;
    unsigned int flat[5];
};

// A 4 x 4 texture of one opaque colour, nearest filtering, no mipmaps.
unsigned int make_flat_texture(const unsigned char rgb[3]);

// Bike red, wheels green, rider blue, head yellow, plates magenta, no maps.
void paint_bike_flat(BikeInstance* bike, BikeSkins* kept);
// Puts the bike's own skins back and deletes the flat ones (before free_bike).
void restore_bike_skins(BikeInstance* bike, BikeSkins* kept);

// Which part an RGB pixel shows: dark and mixed pixels are FLAT_NONE and
// FLAT_OTHER.
FlatPart flat_part_of(const unsigned char rgb[3]);
// Pixel counts of each part in an RGB frame (rows of width * 3 bytes)
// within the rectangle x0..x1, y0..y1 (pixels, bottom row 0).
void count_flat_parts(const unsigned char* rgb, int width, int x0, int y0, int x1, int y1, int counts[FLAT_PARTS]);
