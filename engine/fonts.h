// Bitmap fonts and text.  A font image is cut into glyph cells marked by a
// key colour (the colour of its top-left pixel): glyph rows start at pixel
// rows whose leftmost pixel has the key colour, cells are delimited by key
// pixels on a row's top pixel row.  The main font becomes a texture and
// draws all text on screen; the two digit fonts stay on the processor and
// are blitted into number plates.
//
// Text coordinates: one unit is one glyph height; a string starts with its
// first glyph box from (0, 0) to (advance, 1) in the current modelview
// frame.  Texts are any bytes; ANSI colour escapes pick colours of a
// 16-colour palette.
#pragma once

struct FontRecord {
    int texture;            // 0 when not loaded; always 0 for the digit fonts
    unsigned char* pixels;  // RGBA with the mip chain (digit fonts), else NULL
    int width, height;
    float glyph_uv[256][4]; // s0, t0, s1, t1 of each character's cell
    float advance[256];     // in glyph heights; 2/3 for characters not in the font
};

extern FontRecord main_font;
extern FontRecord numbers_font;
extern FontRecord numbers_condensed_font;

extern const float ansi_palette[16][4];

// Flags of draw_text.
enum {
    TEXT_PALETTE_MASK = 15,   // palette index of the current colour
    TEXT_BRIGHT = 8,
    TEXT_CALLER_COLOUR = 0x10,
    TEXT_SHADOW_PASS = 0x20,
    TEXT_SKIP_ESCAPES = 0x40,
};

// Glyphs drawn per batch, from fixed arrays.
const int GLYPH_BATCH = 256;

// Fills the record from the image and the characters of the glyph list.
void parse_font(FontRecord* font, const char* image_name, const char* glyph_list);
void load_fonts();

void draw_text(float r, float g, float b, float a, const char* text, int flags);
void draw_text_rgba(float r, float g, float b, float a, const char* text);
void draw_text_white(const char* text);
void draw_text_shadowed(float r, float g, float b, float a, const char* text);
void draw_text_grey_shadowed(const char* text);
void draw_text_centred(float r, float g, float b, float a, float x0, float x1, const char* text);
void draw_text_centred_shadowed(float r, float g, float b, float a, float x0, float x1, const char* text);
void draw_text_right_shadowed(float r, float g, float b, float a, float x, const char* text);

// The width of the text's last line in glyph heights.
float text_width(const char* text);

// Draws `count` queued glyph quads (4 corners each: 3 position, 2 texture
// and 4 colour floats; 6 indices).
void draw_glyph_batch(int count, const float* positions, const float* texture_coordinates,
                      const unsigned int* indices, const float* colours);
// Batches drawn so far (render statistics and tests).
extern int glyph_batches_drawn;

// Lays the text out into glyph batches as draw_text does and hands every
// full batch, and the last, to the sink; no GL call of its own.  The
// number of glyphs queued.
typedef void (*GlyphBatchSink)(int count, const float* positions, const float* texture_coordinates,
                               const unsigned int* indices, const float* colours);
int queue_text_glyphs(float r, float g, float b, float a, const char* text, int flags, GlyphBatchSink sink);

// Blits a digit string, centred, into a width x height RGBA image with the
// numbers font (the condensed digits when it would not fit 9/8 of the
// width).
void blit_number_text(unsigned char* target, int width, int height, float r, float g, float b, float a,
                      const char* text);
