// Glyph coverage from the DejaVu fonts through FreeType, for the fonts and
// the HUD art of the generator.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

// A rendered coverage bitmap and its placement relative to the pen.
struct Coverage {
    int w = 0, h = 0, left = 0, top = 0;
    std::vector<unsigned char> a;
    unsigned char at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : a[(size_t)y * w + x]; }
};

// Opens a font of the DejaVu folder; says why on stderr when it can't.
bool open_face(FT_Library library, const char* file, FT_Face* face);
// The glyph's coverage; with a radius, the glyph grown outwards by it.
bool render_glyph(FT_Face face, FT_Library library, unsigned long code, double radius, Coverage* out,
                  int* advance);
