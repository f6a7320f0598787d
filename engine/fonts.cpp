/*
 * Cuts glyphs out of images by marker pixels and puts text on the screen or into an image in
 * memory. load_fonts comes first: it turns the main font into a texture and keeps the two digit
 * fonts as pixels. Screen text runs through queue_text_glyphs, which builds quads one unit high in
 * shared arrays and hands them to a sink batch by batch; the sink must use them before it returns,
 * as the next batch overwrites them. The digit blit blends font pixels straight into the caller's
 * image. Measuring, drawing and blitting all step over escapes with the same parser.
 */
#include "engine/fonts.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/texture_manager.h"

FontRecord main_font;
FontRecord numbers_font;
FontRecord numbers_condensed_font;
int glyph_batches_drawn = 0;

// The first eight are the colours of codes 30 to 37 in order; the second eight are the same at
// full strength, so black is equal in both.
const float ansi_palette[16][4] = {
    {0, 0, 0, 1},       {0.75f, 0, 0, 1},     {0, 0.75f, 0, 1},     {0.75f, 0.75f, 0, 1},
    {0, 0, 0.75f, 1},   {0.75f, 0, 0.75f, 1}, {0, 0.75f, 0.75f, 1}, {0.75f, 0.75f, 0.75f, 1},
    {0, 0, 0, 1},       {1, 0, 0, 1},         {0, 1, 0, 1},         {1, 1, 0, 1},
    {0, 0, 1, 1},       {1, 0, 1, 1},         {0, 1, 1, 1},         {1, 1, 1, 1},
};

// The width, in text heights, of a character that the glyph list leaves out.
static const float DEFAULT_ADVANCE = 2.0f / 3.0f;

// Drops the pixel pointer without freeing it, so the caller must have released the old pixels.
// Characters without a glyph keep all-zero texture coordinates, which point at the corner pixel
// that parse_font makes transparent.
static void clear_font(FontRecord* font) {
    font->texture = 0;
    font->pixels = nullptr;
    font->width = font->height = 0;
    memset(font->glyph_uv, 0, sizeof font->glyph_uv);
    for (float& a : font->advance) a = DEFAULT_ADVANCE;
}

void parse_font(FontRecord* font, const char* image_name, const char* glyph_list) {
    clear_font(font);
    unsigned char* px = nullptr;
    int W = 0, H = 0;
    if (!read_rgba_image(image_name, &px, &W, &H)) {
        char line[600];
        snprintf(line, sizeof line, "Can't open font '%.512s'", image_name);
        show_message(line);
        return;
    }
    // The colour of pixel (0, 0) is the marker. Markers along the top of a glyph row separate its
    // columns, and those down the left edge separate the rows. It is copied because the pixel
    // itself is cleared later.
    unsigned char key[4];
    memcpy(key, px, 4);
    auto is_key = [&](int x, int y) { return memcmp(px + ((size_t)y * W + x) * 4, key, 4) == 0; };
    auto key_column = [&](int y, int from) {
        for (int x = from; x < W; x++)
            if (is_key(x, y)) return x;
        return W;
    };
    auto key_row = [&](int from) {
        for (int y = from; y < H; y++)
            if (is_key(0, y)) return y;
        return H;
    };

    // The searches start at 1 because pixel (0, 0) is a marker itself. When no further marker is
    // found the cell ends at the image's edge.
    int x0 = 0, x1 = key_column(0, 1), y0 = 0, y1 = key_row(1);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(glyph_list); c && *c; c++) {
        // The strip after a row's last marker holds no glyph. With a width of 32 and markers at 0,
        // 10 and 20, the cells are 0 to 10 and 10 to 20, and the next character starts a new row.
        // After the last row it goes back to the top.
        if (x1 == W) {
            y0 = y1 == H ? 0 : y1;
            x0 = 0;
            x1 = key_column(y0, 1);
            y1 = key_row(y0 + 1);
        }
        float* uv = font->glyph_uv[*c];
        uv[0] = (float)x0 / W;
        uv[1] = (float)y0 / H;
        uv[2] = (float)x1 / W;
        uv[3] = (float)y1 / H;
        // Text is one unit high, so the advance is width over height: a cell 10 wide and 16 high
        // advances 0.625.
        font->advance[*c] = (float)(x1 - x0) / (float)(y1 - y0);
        x0 = x1;
        x1 = key_column(y0, x0 + 1);
    }
    // The space has no cell of its own and takes the width of '-', which is the default width when
    // the list has no '-'.
    font->advance[(unsigned char)' '] = font->advance[(unsigned char)'-'];

    // Key pixels become transparent white: the rows below the top first,
    // row 0 last and pixel (0, 0) at the very end.
    static const unsigned char clear[4] = {255, 255, 255, 0};
    for (int pass = 0; pass < 2; pass++) {
        for (int y = pass == 0 ? 1 : 0; y < (pass == 0 ? H : 1); y++) {
            // Only rows that start with a marker are cleared, so a pixel of the marker colour
            // inside a glyph on another row stays.
            if (y > 0 && !is_key(0, y)) continue;
            for (int x = 1; x < W; x++)
                if (is_key(x, y)) memcpy(px + ((size_t)y * W + x) * 4, clear, 4);
            memcpy(px + (size_t)y * W * 4, clear, 4);
        }
    }
    // Comes after the clearing, so that the marker colour doesn't get into the smaller levels.
    make_rgba_mips(px, W, H);
    font->pixels = px;
    font->width = W;
    font->height = H;
}

void load_fonts() {
    // A second start-up (a new window) loads them again: the digit fonts'
    // pixels of the first are this function's to let go.
    free(numbers_font.pixels);
    free(numbers_condensed_font.pixels);
    numbers_font.pixels = numbers_condensed_font.pixels = nullptr;
    // 94 characters from '!' (33) to '~' (126), and the NUL.
    char glyphs[95];
    for (int i = 0; i < 94; i++) glyphs[i] = (char)('!' + i);
    glyphs[94] = 0;
    parse_font(&main_font, "@font.png", glyphs);
    // If the image could not be read the texture stays 0, and draw_text then draws nothing.
    if (main_font.pixels) {
        main_font.texture = make_texture(main_font.pixels, main_font.width, main_font.height, 4);
        free(main_font.pixels);
        main_font.pixels = nullptr;
    }
    parse_font(&numbers_font, "@numbers.png", "0123456789");
    parse_font(&numbers_condensed_font, "@numbers-condensed.png", "0123456789");
}

// ---- Escapes -------------------------------------------------------------------

// Takes the escape sequence after an ESC at p[-1]: an optional "[", up to 64
// parameters when they are read, and the final byte.  Applies "m" to the
// flags when interpreting.  The byte after the sequence, or NULL when the
// text ended inside it.
static const unsigned char* take_escape(const unsigned char* p, int* flags, bool interpret) {
    if (!*p) return nullptr;
    bool bracket = *p == '[';
    if (bracket) p++;
    enum { MAX_PARAMETERS = 64 };
    int parameters[MAX_PARAMETERS];
    int count = 0;
    if (bracket && !(*flags & TEXT_SKIP_ESCAPES)) {
        while (*p >= '0' && *p <= '9') {
            int value = 0;
            while (*p >= '0' && *p <= '9') {
                // The cap keeps a long run of digits from overflowing: the value stops growing
                // once it reaches 1000000, and the remaining digits are still consumed.
                if (value < 1000000) value = value * 10 + (*p - '0');
                p++;
            }
            if (count < MAX_PARAMETERS) parameters[count++] = value;
            if (*p != ';') break;
            p++;
        }
    }
    while (*p && !(*p >= 0x40 && *p <= 0x7e)) p++;
    if (!*p) return nullptr;
    unsigned char final_byte = *p++;
    if (!interpret || final_byte != 'm' || (*flags & TEXT_SKIP_ESCAPES)) return p;
    // A sequence without parameters counts as code 0, so ESC[m resets the colour like ESC[0m.
    if (count == 0) parameters[count++] = 0;
    // Codes apply from left to right. A colour code replaces the flags except for the bright bit,
    // which also drops TEXT_CALLER_COLOUR, so the palette takes over: "1;31" ends as palette
    // colour 1 plus TEXT_BRIGHT.
    for (int i = 0; i < count; i++) {
        int code = parameters[i];
        int bright = *flags & TEXT_BRIGHT;
        if (code == 0)
            *flags = TEXT_CALLER_COLOUR;
        else if (code == 1)
            *flags |= TEXT_BRIGHT;
        else if (code == 22)
            *flags &= ~TEXT_BRIGHT;
        else if (code >= 30 && code <= 37 && !(*flags & TEXT_SHADOW_PASS))
            *flags = (code - 30) + bright;
        else if (code >= 40 && code <= 47 && (*flags & TEXT_SHADOW_PASS))
            *flags = (code - 40) + bright;
    }
    return p;
}

// Stops lie every 8 spaces, and a position already on a stop moves to the next one. With a space
// of 0.5 the stops are 4 apart: 3 goes to 4, and 4 goes to 8. A stop distance of 0 would divide by
// zero, so x is then left alone.
static float next_tab(float x, float space) {
    float stop = 8 * space;
    if (stop <= 0) return x;
    return (floorf(x / stop) + 1) * stop;
}

// Measured in text heights with the main font. A line break starts again at 0, so the result is
// the width after the last break.
float text_width(const char* text) {
    if (!text) return 0;
    float x = 0, space = main_font.advance[(unsigned char)' '];
    int flags = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned char c = *p++;
        if (c == 27) {
            p = take_escape(p, &flags, false);
            if (!p) break;
        } else if (c == 13 || c == 10) {
            x = 0;
        } else if (c == 9) {
            x = next_tab(x, space);
        } else {
            x += main_font.advance[c];
        }
    }
    return x;
}

// ---- Drawing -------------------------------------------------------------------

namespace {
float batch_positions[GLYPH_BATCH * 4 * 3];
float batch_uv[GLYPH_BATCH * 4 * 2];
float batch_colours[GLYPH_BATCH * 4 * 4];
unsigned int batch_indices[GLYPH_BATCH * 6];

void make_indices() {
    // Index 1 is 1 once the first quad is filled in, so it doubles as the mark that the table is
    // ready.
    if (batch_indices[1]) return;
    for (unsigned q = 0; q < (unsigned)GLYPH_BATCH; q++) {
        unsigned* i = batch_indices + q * 6;
        unsigned base = q * 4;
        // (third, second, first) and (third, fourth, second) corner.
        i[0] = base + 2;
        i[1] = base + 1;
        i[2] = base + 0;
        i[3] = base + 2;
        i[4] = base + 3;
        i[5] = base + 1;
    }
}

void current_colour(float r, float g, float b, float a, int flags, float out[4]) {
    // A bright caller colour is raised by 0.25 and held at 1, so 0.9 becomes 1. Palette colours
    // are already bright through their index. Alpha is the caller's in both cases.
    if (flags & TEXT_CALLER_COLOUR) {
        const float caller[3] = {r, g, b};
        for (int i = 0; i < 3; i++) out[i] = (flags & TEXT_BRIGHT) ? fminf(caller[i] + 0.25f, 1.0f) : caller[i];
    } else {
        const float* p = ansi_palette[flags & TEXT_PALETTE_MASK];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
    out[3] = a;
}

bool is_blank(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (!(*p == ' ' || (*p >= 9 && *p <= 13))) return false;
    return true;
}
}  // namespace

// The first line stands on y = 0 with its top at 1, and each line feed goes down by 1. The result
// counts the glyphs of all batches together.
int queue_text_glyphs(float r, float g, float b, float a, const char* text, int flags, GlyphBatchSink sink) {
    if (!text) return 0;
    make_indices();
    float x = 0, y = 0, space = main_font.advance[(unsigned char)' '];
    float colour[4];
    current_colour(r, g, b, a, flags, colour);
    int queued = 0, total = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned char c = *p++;
        if (c == 27) {
            p = take_escape(p, &flags, true);
            current_colour(r, g, b, a, flags, colour);
            if (!p) break;
            continue;
        }
        if (c == ' ') {
            x += space;
            continue;
        }
        if (c == 13) {
            x = 0;
            continue;
        }
        if (c == 10) {
            x = 0;
            y -= 1;
            continue;
        }
        if (c == 9) {
            x = next_tab(x, space);
            continue;
        }
        const float* uv = main_font.glyph_uv[c];
        float w = main_font.advance[c];
        float* v = batch_positions + queued * 12;
        // Top left, top right, bottom left, bottom right; make_indices relies on this order. Row 0
        // of the image is its top, so uv[1] belongs to the corners at y + 1.
        const float corners[4][2] = {{x, y + 1}, {x + w, y + 1}, {x, y}, {x + w, y}};
        const float tex[4][2] = {{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[0], uv[3]}, {uv[2], uv[3]}};
        for (int k = 0; k < 4; k++) {
            v[k * 3] = corners[k][0];
            v[k * 3 + 1] = corners[k][1];
            v[k * 3 + 2] = 0;
            batch_uv[queued * 8 + k * 2] = tex[k][0];
            batch_uv[queued * 8 + k * 2 + 1] = tex[k][1];
            memcpy(batch_colours + queued * 16 + k * 4, colour, sizeof colour);
        }
        x += w;
        total++;
        // A full batch must go out before the next glyph, which would otherwise be written past
        // the end of the arrays.
        if (++queued == GLYPH_BATCH) {
            sink(queued, batch_positions, batch_uv, batch_indices, batch_colours);
            queued = 0;
        }
    }
    if (queued) sink(queued, batch_positions, batch_uv, batch_indices, batch_colours);
    return total;
}

void draw_glyph_batch(int count, const float* positions, const float* texture_coordinates,
                      const unsigned int* indices, const float* colours) {
    // The pointers refer to the caller's memory, which glDrawElements reads during its call, so
    // the arrays may be reused once it returns.
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, texture_coordinates);
    glColorPointer(4, GL_FLOAT, 0, colours);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_INT, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glyph_batches_drawn++;
}

// Blank text returns before any GL state is touched. Otherwise blending, texturing and the bound
// font texture stay set afterwards, so callers can't count on their earlier state.
void draw_text(float r, float g, float b, float a, const char* text, int flags) {
    if (!text || !main_font.texture || is_blank(text)) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, (GLuint)main_font.texture);
    queue_text_glyphs(r, g, b, a, text, flags, draw_glyph_batch);
}

void draw_text_rgba(float r, float g, float b, float a, const char* text) {
    draw_text(r, g, b, a, text, TEXT_CALLER_COLOUR);
}

void draw_text_white(const char* text) { draw_text(1, 1, 1, 1, text, TEXT_CALLER_COLOUR); }

// Shifted right and down by a sixteenth of the text height at half the alpha. Callers draw it
// before the text, so that the text lies on top.
static void draw_shadow(float a, const char* text) {
    glPushMatrix();
    glTranslatef(1.0f / 16, -1.0f / 16, 0);
    draw_text(0, 0, 0, a / 2, text, TEXT_CALLER_COLOUR | TEXT_SHADOW_PASS);
    glPopMatrix();
}

void draw_text_shadowed(float r, float g, float b, float a, const char* text) {
    draw_shadow(a, text);
    draw_text_rgba(r, g, b, a, text);
}

void draw_text_grey_shadowed(const char* text) {
    draw_shadow(1.0f, text);
    draw_text_rgba(0.75f, 0.75f, 0.75f, 1, text);
}

static void draw_moved(float r, float g, float b, float a, float dx, const char* text, bool shadow) {
    glPushMatrix();
    glTranslatef(dx, 0, 0);
    if (shadow)
        draw_text_shadowed(r, g, b, a, text);
    else
        draw_text_rgba(r, g, b, a, text);
    glPopMatrix();
}

// Half of the spare width goes on the left: text 4 wide between 0 and 10 starts at 3. Text that is
// too wide sticks out equally on both sides.
void draw_text_centred(float r, float g, float b, float a, float x0, float x1, const char* text) {
    draw_moved(r, g, b, a, x0 + (x1 - x0 - text_width(text)) / 2, text, false);
}

void draw_text_centred_shadowed(float r, float g, float b, float a, float x0, float x1, const char* text) {
    draw_moved(r, g, b, a, x0 + (x1 - x0 - text_width(text)) / 2, text, true);
}

void draw_text_right_shadowed(float r, float g, float b, float a, float x, const char* text) {
    draw_moved(r, g, b, a, x - text_width(text), text, true);
}

// ---- Digit blit ----------------------------------------------------------------

namespace {
// Truncated, and kept within a byte for colours outside 0..1.
unsigned char to_byte(float v) { return v <= 0 ? 0 : v >= 255 ? 255 : (unsigned char)v; }

struct Cell {
    int x0, y0, x1, y1;
};

// Turns the stored fractions back into pixels. A character without a glyph gives an empty cell, so
// it takes no room and draws nothing.
Cell cell_of(const FontRecord& font, unsigned char c) {
    const float* uv = font.glyph_uv[c];
    return {(int)(uv[0] * font.width), (int)(uv[1] * font.height), (int)(uv[2] * font.width),
            (int)(uv[3] * font.height)};
}

// Walks the bytes of a text with escape sequences skipped.
template <class F>
void each_byte(const char* text, F f) {
    int flags = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned char c = *p++;
        if (c == 27) {
            p = take_escape(p, &flags, false);
            if (!p) return;
            continue;
        }
        f(c);
    }
}

void measure(const FontRecord& font, const char* text, int* width, int* height) {
    *width = *height = 0;
    each_byte(text, [&](unsigned char c) {
        Cell k = cell_of(font, c);
        *width += k.x1 - k.x0;
        if (k.y1 - k.y0 > *height) *height = k.y1 - k.y0;
    });
}
}  // namespace

void blit_number_text(unsigned char* target, int tw, int th, float r, float g, float b, float a,
                      const char* text) {
    if (!numbers_font.pixels || !text || !*text || !target) return;
    const FontRecord* font = &numbers_font;
    int total, height;
    measure(*font, text, &total, &height);
    // The normal digits may be up to an eighth wider than the target before the condensed ones
    // replace them: for a width of 64 the limit is 72, and 73 switches. What still sticks out is
    // clipped below.
    if (9 * tw / 8 < total && numbers_condensed_font.pixels) {
        font = &numbers_condensed_font;
        measure(*font, text, &total, &height);
    }
    // Centres the text; x or y becomes negative when it is larger than the target.
    int x = tw / 2 - total / 2;
    int y = th / 2 - height / 2;
    const float channel[3] = {r, g, b};
    each_byte(text, [&](unsigned char c) {
        Cell k = cell_of(*font, c);
        int cw = k.x1 - k.x0, ch = k.y1 - k.y0;
        // Clip the cell to the font image and the target image.
        int dx0 = 0, dy0 = 0, dx1 = cw, dy1 = ch;
        if (k.x0 + dx0 < 0) dx0 = -k.x0;
        if (k.y0 + dy0 < 0) dy0 = -k.y0;
        if (k.x0 + dx1 > font->width) dx1 = font->width - k.x0;
        if (k.y0 + dy1 > font->height) dy1 = font->height - k.y0;
        // The limits count from the cell's own corner. At x = -4 a cell 20 wide starts at dx0 = 4,
        // which is target column 0.
        if (x + dx0 < 0) dx0 = -x;
        if (y + dy0 < 0) dy0 = -y;
        if (x + dx1 > tw) dx1 = tw - x;
        if (y + dy1 > th) dy1 = th - y;
        for (int dy = dy0; dy < dy1; dy++) {
            for (int dx = dx0; dx < dx1; dx++) {
                const unsigned char* s = font->pixels + ((size_t)(k.y0 + dy) * font->width + k.x0 + dx) * 4;
                unsigned char* t = target + ((size_t)(y + dy) * tw + x + dx) * 4;
                float alpha = s[3] / 255.0f * a;
                for (int i = 0; i < 3; i++)
                    t[i] = to_byte(255 * (s[i] / 255.0f * channel[i] * alpha + t[i] / 255.0f * (1 - alpha)));
                // Alpha is weighted like the colours, by the source alpha: 0.5 over an opaque
                // pixel gives 0.25 + 0.5 = 0.75, stored as 191.
                t[3] = to_byte(255 * (alpha * alpha + t[3] / 255.0f * (1 - alpha)));
            }
        }
        // Moves on by the whole cell even if it was clipped, so the digits after it keep their
        // places.
        x += cw;
    });
}
