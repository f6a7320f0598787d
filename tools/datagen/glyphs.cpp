/*
 * Renders single glyphs to coverage bitmaps, optionally grown by a stroker. The caller opens a
 * face with open_face, sets its pixel size, then calls render_glyph, and closes the face itself.
 */
#include "glyphs.h"

#include FT_GLYPH_H
#include FT_STROKER_H

#include <math.h>
#include <stdio.h>

#include <string>

static const char* const FONT_FOLDER = "/usr/share/fonts/truetype/dejavu/";

static Coverage from_bitmap(const FT_Bitmap& b, int left, int top) {
    Coverage c;
    c.w = (int)b.width, c.h = (int)b.rows, c.left = left, c.top = top;
    c.a.resize((size_t)c.w * c.h);
    // Rows are stepped by pitch, which can be larger than the width; the copy is packed and
    // outlives the glyph.
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.a[(size_t)y * c.w + x] = b.buffer[y * b.pitch + x];
    return c;
}

bool render_glyph(FT_Face face, FT_Library library, unsigned long code, double radius, Coverage* out, int* advance) {
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING)) return false;
    // Advances are in 1/64 pixel. This one is read before the stroking, so a radius doesn't widen
    // it.
    if (advance) *advance = (int)lround(face->glyph->advance.x / 64.0);
    FT_Glyph glyph;
    if (FT_Get_Glyph(face->glyph, &glyph)) return false;
    if (radius > 0) {
        FT_Stroker stroker;
        FT_Stroker_New(library, &stroker);
        FT_Stroker_Set(stroker, (FT_Fixed)lround(radius * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
        FT_Stroker_Done(stroker);
    }
    // On success the bitmap replaces the outline glyph, on failure the outline stays; either way
    // one FT_Done_Glyph frees it.
    bool ok = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
    if (ok) {
        FT_BitmapGlyph b = (FT_BitmapGlyph)glyph;
        *out = from_bitmap(b->bitmap, b->left, b->top);
    }
    FT_Done_Glyph(glyph);
    return ok;
}

bool open_face(FT_Library library, const char* file, FT_Face* face) {
    std::string path = std::string(FONT_FOLDER) + file;
    if (FT_New_Face(library, path.c_str(), 0, face)) {
        fprintf(stderr, "datagen: can't open the font %s\n", path.c_str());
        return false;
    }
    return true;
}

