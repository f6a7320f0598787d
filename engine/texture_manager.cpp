/*
 * Turns image files into OpenGL textures or RGBA pixel images and keeps both in caches searched by
 * name. A texture request drops a "!" prefix, follows a link row and searches the cache; only then
 * is the file opened, its first token picking the reader and PNG being the last try. Still images
 * are brought to power-of-two sides, uploaded with their mip chain and stamped with the current
 * generation. A cache hit renews the stamp, so release_old_textures can free what was not asked
 * for since the generation changed. Animations keep their frames in memory, and animate_textures
 * copies the due one into the same texture.
 */
#include "engine/texture_manager.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/fonts.h"
#include "engine/gl_extensions.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/streams.h"

// Textures, images and animations are held as pointers to separate records, which stay put when a
// table grows. Link rows lie in their table by value, so a pointer to one must not be kept across
// an append.
GrowArray texture_records = {nullptr, 0, 0, sizeof(TextureRecord*)};
GrowArray image_records = {nullptr, 0, 0, sizeof(ImageRecord*)};
GrowArray texture_animations = {nullptr, 0, 0, sizeof(TextureAnimation*)};
GrowArray texture_links = {nullptr, 0, 0, sizeof(TextureLink)};

static const char* const FALLBACK_TEXTURE = "@colors/white.png";

static void make_tables() {
    if (!texture_records.data) grow_array_init(&texture_records, sizeof(TextureRecord*));
    if (!image_records.data) grow_array_init(&image_records, sizeof(ImageRecord*));
    if (!texture_animations.data) grow_array_init(&texture_animations, sizeof(TextureAnimation*));
    if (!texture_links.data) grow_array_init(&texture_links, sizeof(TextureLink));
}

static TextureRecord* texture_at(int i) { return *grow_array_item<TextureRecord*>(&texture_records, i); }
static ImageRecord* image_at(int i) { return *grow_array_item<ImageRecord*>(&image_records, i); }
static TextureAnimation* animation_at(int i) {
    return *grow_array_item<TextureAnimation*>(&texture_animations, i);
}

static int is_power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }
// The smallest power of two not below v: 100 gives 128, and 128 stays 128. The cap ends the
// doubling for huge values, whose result may then be below v.
static int power_of_two_above(int v) {
    int p = 1;
    while (p < v && p < IMAGE_MAX_SIDE) p <<= 1;
    return p;
}

static void post(const char* format, const char* name) {
    char line[1024];
    snprintf(line, sizeof line, format, name);
    show_message(line);
}

// Restamps a cache hit into the current generation; its memory counts
// again for this race.
static void restamp(int* generation, int bytes) {
    // A stamp of 0 is left alone: is_old never counts it as old, so what was loaded while the
    // counter stood at 0 isn't released by age. An equal stamp means the bytes already count in
    // this generation.
    if (*generation != 0 && *generation != texture_generation) {
        *generation = texture_generation;
        texture_memory += bytes;
    }
}

// ---- Upload ------------------------------------------------------------------

// The most common colour of an RGB image's border rows and columns, by an
// 8 x 8 x 8 histogram (the first of equally full bins wins).
static void border_colour(const unsigned char* px, int w, int h, float out[4]) {
    static int bins[512];
    memset(bins, 0, sizeof bins);
    auto count = [&](int x, int y) {
        const unsigned char* p = px + ((size_t)y * w + x) * 3;
        // Each channel is scaled to 0..7, and only 255 reaches 7. The pixel (255, 128, 0) gives 7,
        // 3 and 0, so bin 7 * 64 + 3 * 8 + 0 = 472; the divisions below take that number apart
        // again.
        bins[(7 * p[0] / 255) * 64 + (7 * p[1] / 255) * 8 + 7 * p[2] / 255]++;
    };
    for (int x = 0; x < w; x++) {
        count(x, 0);
        count(x, h - 1);
    }
    for (int y = 0; y < h; y++) {
        count(0, y);
        count(w - 1, y);
    }
    int best = 0;
    for (int i = 1; i < 512; i++)
        if (bins[i] > bins[best]) best = i;
    out[0] = (best / 64) / 7.0f;
    out[1] = (best / 8 % 8) / 7.0f;
    out[2] = (best % 8) / 7.0f;
    out[3] = 0;
}

// glGetError hands out one recorded error per call, so it is called until none is left. The limit
// of 64 ends the loop when errors keep coming.
static void clear_gl_errors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
}

// Returns the new texture's id; the caller keeps pixels. Unless TEXTURE_BASE_ONLY is set, pixels
// must hold the whole mip chain, packed level after level down to 1 x 1. The size is added to
// texture_memory, and load_texture_at takes the growth of that counter as the size of the texture
// it caches.
int upload_texture(const unsigned char* pixels, int width, int height, int channels, int flags) {
    bool compressed = (flags & TEXTURE_COMPRESSED) && gl_info.gl_major >= 2;
    GLenum format = channels == 3 ? GL_RGB : GL_RGBA;
    GLenum internal = format;
    if (compressed) internal = channels == 3 ? GL_COMPRESSED_RGB_ARB : GL_COMPRESSED_RGBA_ARB;
    bool base_only = (flags & TEXTURE_BASE_ONLY) != 0;

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    bool repeat_s = flags & TEXTURE_REPEAT_S, repeat_t = flags & TEXTURE_REPEAT_T;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_s ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_t ? GL_REPEAT : GL_CLAMP);
    // Errors left from earlier calls must go first, or they would look like a refusal of
    // GL_CLAMP_TO_EDGE. GL_CLAMP is set already, so a driver that refuses the newer mode still
    // doesn't repeat the picture.
    clear_gl_errors();
    if (!repeat_s) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!repeat_t) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    bool old_gl = glGetError() != GL_NO_ERROR;
    // A mipmap filter needs every level to be present, so a base-only texture must have a plain
    // filter or GL would treat it as incomplete.
    GLint min_filter = old_gl ? (base_only ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                              : (base_only ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    float border[4] = {0, 0, 0, 0};
    if (channels == 3) border_colour(pixels, width, height, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    const unsigned char* level_pixels = pixels;
    int w = width, h = height;
    for (int level = 0;; level++) {
        glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, level_pixels);
        GLint size = w * h * channels;
        // The driver may store a level uncompressed although asked otherwise, so the compressed
        // size is used only when it reports one.
        if (compressed) {
            GLint is_compressed = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_ARB, &is_compressed);
            if (is_compressed)
                glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
        }
        texture_memory += size;
        if (base_only || (w == 1 && h == 1)) break;
        // Steps past the level just sent, so it must come before the sides are halved. A side
        // stays at 1 once there: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        level_pixels += (size_t)w * h * channels;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return (int)id;
}

int make_texture(const unsigned char* pixels, int width, int height, int channels) {
    return upload_texture(pixels, width, height, channels, 0);
}

int make_texture_no_mips(const unsigned char* pixels, int width, int height, int channels) {
    return upload_texture(pixels, width, height, channels, TEXTURE_BASE_ONLY);
}

// Skips up to `drop` levels of a chain while both sides exceed 128.
static const unsigned char* skip_levels(const unsigned char* pixels, int* w, int* h, int channels, int drop) {
    // 512 x 256 with drop 2 becomes 256 x 128 and stops one level short, as 128 doesn't exceed the
    // limit. The result points into the caller's buffer and must not be freed by itself.
    while (drop > 0 && *w > 128 && *h > 128) {
        pixels += (size_t)*w * *h * channels;
        *w = *w / 2 > 1 ? *w / 2 : 1;
        *h = *h / 2 > 1 ? *h / 2 : 1;
        drop--;
    }
    return pixels;
}

// A new image of the smallest power-of-two sides not below the level's,
// sampled nearest-neighbour, with its mip chain.
static unsigned char* resample(const unsigned char* pixels, int w, int h, int channels, int* out_w, int* out_h) {
    int W = power_of_two_above(w), H = power_of_two_above(h);
    unsigned char* out = static_cast<unsigned char*>(alloc_or_die(mip_chain_pixels(W, H) * channels));
    for (int y = 0; y < H; y++) {
        // Maps a target row back to its source row: with h 100 and H 128, row 127 reads row 12700
        // / 128 = 99, so the source is never overrun. The long long product keeps large sides from
        // overflowing.
        const unsigned char* row = pixels + (size_t)((long long)y * h / H) * w * channels;
        for (int x = 0; x < W; x++)
            memcpy(out + ((size_t)y * W + x) * channels, row + (size_t)((long long)x * w / W) * channels, channels);
    }
    make_mip_chain(out, W, H, channels, 0);
    *out_w = W;
    *out_h = H;
    return out;
}

// The caller keeps pixels. Power-of-two sides use the chain that came with them; other sides are
// resampled first and levels dropped afterwards, so 200 x 150 with drop 1 becomes 256 x 256 and is
// uploaded as 128 x 128.
int upload_reduced_texture(const unsigned char* pixels, int width, int height, int channels, int drop,
                           int flags) {
    if (is_power_of_two(width) && is_power_of_two(height)) {
        const unsigned char* p = skip_levels(pixels, &width, &height, channels, drop);
        return upload_texture(p, width, height, channels, flags);
    }
    int W, H;
    unsigned char* image = resample(pixels, width, height, channels, &W, &H);
    const unsigned char* p = skip_levels(image, &W, &H, channels, drop);
    int id = upload_texture(p, W, H, channels, flags);
    free(image);
    return id;
}

// Takes pixels over: the caller must go on with the returned pointer, which is the same buffer
// when nothing had to change. Levels are dropped before resampling here, so 200 x 150 with drop 1
// becomes 100 x 75 and then 128 x 128. Kept levels are copied out, since a pointer into the middle
// of a block can't be freed.
unsigned char* reduce_image(unsigned char* pixels, int* width, int* height, int channels, int drop) {
    int w = *width, h = *height;
    const unsigned char* p = skip_levels(pixels, &w, &h, channels, drop);
    unsigned char* result;
    if (is_power_of_two(w) && is_power_of_two(h)) {
        if (p == pixels) return pixels;
        size_t bytes = mip_chain_pixels(w, h) * channels;
        result = static_cast<unsigned char*>(alloc_or_die(bytes));
        memcpy(result, p, bytes);
    } else {
        result = resample(p, w, h, channels, &w, &h);
    }
    free(pixels);
    *width = w;
    *height = h;
    return result;
}

// ---- Cache lookups -----------------------------------------------------------

// The first record whose name equals the name exactly or ignoring case;
// a case difference is warned about.
static TextureRecord* find_texture(const char* name) {
    for (int i = 0; i < texture_records.count; i++) {
        TextureRecord* r = texture_at(i);
        if (strcasecmp(r->name, name) == 0) {
            if (strcmp(r->name, name) != 0) post("Warning: case mismatch on '%.900s'", name);
            return r;
        }
    }
    return nullptr;
}

static TextureRecord* record_of(int texture) {
    if (!texture_records.data) return nullptr;
    for (int i = 0; i < texture_records.count; i++)
        if ((int)texture_at(i)->texture_id == texture) return texture_at(i);
    return nullptr;
}

// The string belongs to the record and lasts only until the texture is deleted or released. The
// same holds for texture_text.
const char* texture_name(int texture) {
    TextureRecord* r = record_of(texture);
    return r ? r->name : nullptr;
}

const char* texture_text(int texture) {
    TextureRecord* r = record_of(texture);
    return r ? r->text : nullptr;
}

const char* image_name(const unsigned char* pixels) {
    if (!image_records.data) return nullptr;
    // Compares addresses, not contents, so a copy of the pixels doesn't find the name.
    for (int i = 0; i < image_records.count; i++)
        if (image_at(i)->pixels == pixels) return image_at(i)->name;
    return nullptr;
}

// Takes text over: it is freed with the record, or here when the table can't grow. The name is
// copied into the record's own tail, which is why the block is sized by its length.
static void cache_texture(int id, const char* name, int bytes, char* text) {
    size_t length = strlen(name);
    TextureRecord* r = static_cast<TextureRecord*>(alloc_or_die(offsetof(TextureRecord, name) + length + 1));
    r->texture_id = (unsigned)id;
    r->generation = texture_generation;
    r->bytes = bytes;
    r->text = text;
    memcpy(r->name, name, length + 1);
    if (grow_array_append(&texture_records, &r) < 0) {
        // The id is handed out uncached.
        free(r->text);
        free(r);
    }
}

void delete_texture(int texture) {
    if (texture <= 0) return;
    GLuint id = (GLuint)texture;
    glDeleteTextures(1, &id);
    // A texture that was never cached loses only its GL object. The loop returns at the first
    // match, as the removal changes the table it walks.
    for (int i = 0; i < texture_records.count; i++) {
        TextureRecord* r = texture_at(i);
        if ((int)r->texture_id == texture) {
            free(r->text);
            free(r);
            grow_array_remove(&texture_records, i);
            return;
        }
    }
}

// ---- ANIM1 -------------------------------------------------------------------

static void free_animation(TextureAnimation* a, int frames_read) {
    // frames_read is the number of frames whose pixels are to be freed. The frame and sequence
    // arrays lie in the same block as the record, so one free takes all three.
    for (int i = 0; i < frames_read; i++) free(a->frames[i].pixels);
    free(a);
}

// Reads one frame ("Z7" image or "PNG" file line); 1 when read.
static int read_animation_frame(Stream* s, int index, AnimationFrame* frame) {
    char token[16] = "";
    if (scan_formatted(s, "%15s", token) != 1) token[0] = 0;
    if (strcmp(token, "Z7") == 0) {
        frame->channels = 4;
        return read_predictive_image("Z7", s, &frame->pixels, &frame->width, &frame->height, 4);
    }
    if (strcmp(token, "PNG") != 0) {
        char line[64];
        snprintf(line, sizeof line, "Error reading .seq frame %d", index);
        show_message(line);
        return 0;
    }
    char file[1024];
    if (!read_line(s, file, sizeof file)) {
        show_message("EOF while reading .seq");
        return 0;
    }
    char* start = file;
    while (*start == ' ' || *start == '\t') start++;
    size_t n = strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t' || start[n - 1] == '\n' || start[n - 1] == '\r'))
        start[--n] = 0;
    // The name comes from the file's content, so a refused one ends the read before anything is
    // opened.
    if (!check_outside_name(start)) return 0;
    char* text = nullptr;
    if (!read_png(start, &frame->pixels, &frame->width, &frame->height, &frame->channels, &text)) {
        post("Can't read %.900s", start);
        return 0;
    }
    free(text);
    return 1;
}

// Reads an ANIM1 body and makes its texture; the id, or 0 (with the frames
// read so far freed).
static int load_animation(Stream* s, const char* name, int flags) {
    int L = 0, N = 0, period = 0, loop = 0;
    if (scan_formatted(s, "%d %d %d %d", &L, &N, &period, &loop) != 4 || L <= 0 || N <= 0) return 0;
    if (L > 65536 || N > 1024) {
        post("Bad .seq header in '%.900s'", name);
        return 0;
    }
    // One block holds the record, then the frames, then the sequence. The ints come last because
    // they need the weakest alignment. The limits checked above keep the size bounded.
    size_t bytes = sizeof(TextureAnimation) + (size_t)N * sizeof(AnimationFrame) + (size_t)L * sizeof(int);
    TextureAnimation* a = static_cast<TextureAnimation*>(alloc_or_die(bytes));
    memset(a, 0, bytes);
    a->frames = reinterpret_cast<AnimationFrame*>(a + 1);
    a->sequence = reinterpret_cast<int*>(a->frames + N);
    a->sequence_length = L;
    a->frame_count = N;
    a->period = period;
    a->loop = loop;
    bool good = period >= 1;
    for (int i = 0; i < L; i++) {
        // An entry is a frame index from 0 to N - 1. The blank in the format eats the white space
        // after the number, so the last entry leaves the stream at the first frame's token.
        if (scan_formatted(s, "%d ", &a->sequence[i]) != 1 || a->sequence[i] < 0 || a->sequence[i] >= N) {
            good = false;
            break;
        }
    }
    if (!good) {
        // A period below 1 would divide by zero, an index outside the
        // frames would read past them.
        post("Bad .seq header in '%.900s'", name);
        free_animation(a, 0);
        return 0;
    }
    for (int i = 0; i < N; i++) {
        if (!read_animation_frame(s, i, &a->frames[i])) {
            free_animation(a, i);
            return 0;
        }
    }
    // All frames are shown through one texture by glTexSubImage2D, which needs the size and format
    // the texture was made with, so each is compared with frame 0.
    for (int i = 1; i < N; i++) {
        const char* mismatch = nullptr;
        if (a->frames[i].width != a->frames[0].width || a->frames[i].height != a->frames[0].height)
            mismatch = "Width/height mismatch reading .seq";
        else if (a->frames[i].channels != a->frames[0].channels)
            mismatch = "Depth mismatch reading .seq";
        if (mismatch) {
            show_message(mismatch);
            free_animation(a, N);
            return 0;
        }
    }
    a->shown = a->sequence[0];
    a->start_tick = 0;
    a->stopped = 0;
    const AnimationFrame& f = a->frames[a->shown];
    int id = upload_texture(f.pixels, f.width, f.height, f.channels, flags);
    a->texture_id = (unsigned)id;
    // Without a table entry the texture stays a still picture of its first sequence entry, and its
    // id is returned all the same.
    if (grow_array_append(&texture_animations, &a) < 0) free_animation(a, N);
    return id;
}

void animate_textures(int tick) {
    if (tick < 0) return;
    for (int i = 0; i < texture_animations.count; i++) {
        TextureAnimation* a = animation_at(i);
        if (a->stopped) continue;
        int since = tick - a->start_tick;
        // A tick before start_tick counts as 0. With period 5 and 4 entries, 23 ticks give entry
        // 4: a looping animation wraps to 0, any other stays on its last entry, 3. The division
        // relies on load_animation having refused a period below 1.
        int entry = (since > 0 ? since : 0) / a->period;
        entry = a->loop ? entry % a->sequence_length
                        : (entry < a->sequence_length - 1 ? entry : a->sequence_length - 1);
        int frame = a->sequence[entry];
        if (frame == a->shown) continue;
        const AnimationFrame& f = a->frames[frame];
        GLenum format = f.channels == 3 ? GL_RGB : GL_RGBA;
        glBindTexture(GL_TEXTURE_2D, a->texture_id);
        const unsigned char* p = f.pixels;
        int w = f.width, h = f.height;
        // Overwrites the levels in place, so the texture's id doesn't change. The walk matches
        // that of upload_texture and needs the same full chain in every frame.
        for (int level = 0; w >= 1 && h >= 1; level++) {
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, p);
            if (w == 1 && h == 1) break;
            p += (size_t)w * h * f.channels;
            w = w / 2 > 1 ? w / 2 : 1;
            h = h / 2 > 1 ? h / 2 : 1;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        a->shown = frame;
    }
}

static TextureAnimation* animation_of(int texture) {
    for (int i = 0; i < texture_animations.count; i++)
        if ((int)animation_at(i)->texture_id == texture) return animation_at(i);
    return nullptr;
}

void start_texture_animation(int texture, int tick) {
    if (TextureAnimation* a = animation_of(texture)) {
        a->start_tick = tick;
        a->stopped = 0;
    }
}

// The shown frame stays on the texture. There is no resuming in the middle:
// start_texture_animation counts from the first entry again.
void stop_texture_animation(int texture) {
    if (TextureAnimation* a = animation_of(texture)) a->stopped = 1;
}

// ---- Loading -----------------------------------------------------------------

static int load_texture_at(const char* name, int depth);

// A LINK file: the texture of the name it holds.  The row stands for the
// fallback while its target loads, so a link back to itself ends there.
static int load_link(Stream* s, const char* name, int depth) {
    // If a.png links to b.png and b.png back to a.png, the second request for a.png finds this row
    // and loads the fallback, and both links end at it.
    TextureLink row = {intern_string(name), intern_string(FALLBACK_TEXTURE)};
    int index = grow_array_append(&texture_links, &row);
    char target[1024];
    int n = read_bytes(s, target, sizeof target - 1);
    close_stream(s);
    if (n < 0) n = 0;
    target[n] = 0;
    char* start = target;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') start++;
    size_t length = strlen(start);
    while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t' || start[length - 1] == '\n' ||
                          start[length - 1] == '\r'))
        start[--length] = 0;
    const char* next = start;
    // Bounds long chains, and also ends a circle when no row could be appended.
    if (depth >= TEXTURE_LINK_DEPTH) {
        post("Warning: LINK chain too long at '%.900s'", name);
        next = FALLBACK_TEXTURE;
    } else if (!check_outside_name(start)) {
        // A refused name leaves no row, so a later request reads the file again instead of getting
        // the fallback.
        if (index >= 0) grow_array_remove(&texture_links, index);
        return 0;
    }
    int id = load_texture_at(next, depth + 1);
    TextureRecord* r = record_of(id);
    // The row is fetched afresh because loading the target may have appended rows and moved the
    // table; those come after this one, so its index still holds. Storing the final record's name
    // lets a whole chain take one step next time. Without a record the row keeps the fallback.
    if (r && index >= 0) grow_array_item<TextureLink>(&texture_links, index)->target = intern_string(r->name);
    return id;
}

// Opens a texture file and reads its first token; NULL when it can't be
// opened (said only at a debug level) or holds no token.
static Stream* open_texture_file(const char* name, char token[16]) {
    Stream* s = open_stream(name, "rb");
    if (!s) {
        if (debug_level) post("Can't open texture \"%.900s\"", name);
        return nullptr;
    }
    if (scan_formatted(s, "%15s", token) != 1) {
        close_stream(s);
        return nullptr;
    }
    return s;
}

// Reads the text-headed formats by their token: Z7 (4 channels), Z6, P3
// and P6 (3 channels).  0 for other tokens or a failed read.
static int read_headed_image(const char* token, Stream* s, unsigned char** pixels, int* w, int* h, int* channels) {
    *channels = 3;
    if (strcmp(token, "Z7") == 0) {
        *channels = 4;
        return read_predictive_image(token, s, pixels, w, h, 4);
    }
    if (strcmp(token, "Z6") == 0) return read_predictive_image(token, s, pixels, w, h, 3);
    if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) return read_ppm(token, s, pixels, w, h);
    return 0;
}

// The levels to drop for a name and the name without its "!" prefix,
// which keeps the full detail.
static const char* take_detail_prefix(const char* name, int* drop) {
    *drop = name[0] == '!' ? 0 : texture_mip_drop;
    // "!road.png" gives "road.png" with drop 0. The caches see only the bare name, so both
    // spellings share one record, with the detail of whichever was loaded first.
    return name[0] == '!' ? name + 1 : name;
}

static int load_texture_at(const char* name, int depth) {
    if (!name) return 0;
    make_tables();
    int drop;
    name = take_detail_prefix(name, &drop);
    // One step is enough, as a finished row names a cached texture and not another link. Case must
    // match here, unlike in find_texture.
    for (int i = 0; i < texture_links.count; i++) {
        const TextureLink* row = grow_array_item<TextureLink>(&texture_links, i);
        if (strcmp(row->name, name) == 0) {
            name = row->target;
            break;
        }
    }
    if (TextureRecord* hit = find_texture(name)) {
        restamp(&hit->generation, hit->bytes);
        return (int)hit->texture_id;
    }

    char token[16] = "";
    Stream* s = open_texture_file(name, token);
    if (!s) return 0;
    int flags = 0;
    // The marks need their dash and dot: "grass-hrepeat.png" sets only the S direction, because
    // "-repeat." doesn't occur in it.
    if (strstr(name, "-hrepeat.")) flags |= TEXTURE_REPEAT_S;
    if (strstr(name, "-vrepeat.")) flags |= TEXTURE_REPEAT_T;
    if (strstr(name, "-repeat.")) flags |= TEXTURE_REPEAT_S | TEXTURE_REPEAT_T;

    int memory_before = texture_memory;
    int id = 0, width = 0, height = 0;
    char* text = nullptr;
    // load_link closes the stream itself. The target is cached under its own name, so the repeat
    // marks are taken from that name and not from the link's.
    if (strcmp(token, "LINK") == 0) return load_link(s, name, depth);
    if (strcmp(token, "ANIM1") == 0) {
        id = load_animation(s, name, flags);
        if (id) {
            close_stream(s);
            cache_texture(id, name, texture_memory - memory_before, nullptr);
            return id;
        }
    } else {
        unsigned char* pixels = nullptr;
        int channels = 3;
        if (read_headed_image(token, s, &pixels, &width, &height, &channels)) {
            id = upload_reduced_texture(pixels, width, height, channels, drop, flags);
            free(pixels);
        }
    }
    close_stream(s);
    if (!id) {
        unsigned char* pixels = nullptr;
        int channels = 0;
        // Whatever gave no id so far is tried as a PNG, opened anew by name. A real PNG comes this
        // way because its signature matches none of the tokens.
        if (!read_png(name, &pixels, &width, &height, &channels, &text)) return 0;
        if (text && strstr(text, "[compress]")) flags |= TEXTURE_COMPRESSED;
        // Mode 0 turns compression off and mode 2 turns it on for all textures that get here; with
        // other values the mark in the PNG's text decides.
        if (texture_compress_mode == 0) flags &= ~TEXTURE_COMPRESSED;
        if (texture_compress_mode == 2) flags |= TEXTURE_COMPRESSED;
        id = upload_reduced_texture(pixels, width, height, channels, drop, flags);
        free(pixels);
    }
    if (!is_power_of_two(width) || !is_power_of_two(height)) post("Warning: Non power of 2 texture '%.950s'", name);
    cache_texture(id, name, texture_memory - memory_before, text);
    return id;
}

int load_texture(const char* name) { return load_texture_at(name, 0); }

// The pixels handed out belong to the cache record: the caller must not free them, and they go
// when release_old_textures drops the record. They have 4 channels whatever the file had. The out
// parameters are set only when the result is 1, and link rows are not followed.
int load_image(const char* name, unsigned char** pixels, int* width, int* height) {
    if (!name) return 0;
    make_tables();
    int drop;
    name = take_detail_prefix(name, &drop);
    for (int i = 0; i < image_records.count; i++) {
        ImageRecord* r = image_at(i);
        if (strcasecmp(r->name, name) == 0) {
            if (strcmp(r->name, name) != 0) post("Warning: case mismatch on '%.900s'", name);
            if (r->generation != 0 && r->generation != texture_generation) r->generation = texture_generation;
            *pixels = r->pixels;
            *width = r->width;
            *height = r->height;
            return 1;
        }
    }
    char token[16] = "";
    Stream* s = open_texture_file(name, token);
    if (!s) return 0;
    unsigned char* image = nullptr;
    int w = 0, h = 0, channels = 3;
    int ok = read_headed_image(token, s, &image, &w, &h, &channels);
    close_stream(s);
    if (!ok) {
        char* text = nullptr;
        if (!read_png(name, &image, &w, &h, &channels, &text)) return 0;
        free(text);
    }
    image = reduce_image(image, &w, &h, channels, drop);
    if (channels == 3) {
        // The whole chain is widened, not only its first level, and alpha 255 makes each pixel
        // opaque.
        size_t count = mip_chain_pixels(w, h);
        unsigned char* wide = static_cast<unsigned char*>(alloc_or_die(count * 4));
        for (size_t i = 0; i < count; i++) {
            memcpy(wide + i * 4, image + i * 3, 3);
            wide[i * 4 + 3] = 255;
        }
        free(image);
        image = wide;
    }
    size_t length = strlen(name);
    ImageRecord* r = static_cast<ImageRecord*>(alloc_or_die(offsetof(ImageRecord, name) + length + 1));
    r->width = w;
    r->height = h;
    r->channels = 4;
    r->pixels = image;
    r->generation = texture_generation;
    r->bytes = w * h * 4;
    memcpy(r->name, name, length + 1);
    if (grow_array_append(&image_records, &r) < 0) {
        // Without a record nothing would own the pixels, so the load fails, while a texture id can
        // live uncached.
        free(r->pixels);
        free(r);
        return 0;
    }
    *pixels = image;
    *width = w;
    *height = h;
    return 1;
}

// ---- Number plates -------------------------------------------------------------

static void clear_edges(unsigned char* level, int w, int h) {
    static const unsigned char clear[4] = {255, 255, 255, 0};
    for (int x = 0; x < w; x++) {
        memcpy(level + (size_t)x * 4, clear, 4);
        memcpy(level + ((size_t)(h - 1) * w + x) * 4, clear, 4);
    }
    for (int y = 0; y < h; y++) {
        memcpy(level + (size_t)y * w * 4, clear, 4);
        memcpy(level + ((size_t)y * w + w - 1) * 4, clear, 4);
    }
}

// Returns 0 for a refused size. The texture isn't cached, so release_old_textures passes it by and
// its owner has to delete it.
int make_number_texture(const char* text, int width, int height, const uint8_t colour1[3],
                        const uint8_t colour2[3]) {
    if (!image_size_ok(width, height)) return 0;
    size_t count = mip_chain_pixels(width, height);
    unsigned char* px = static_cast<unsigned char*>(alloc_or_die(count * 4));
    for (size_t i = 0; i < (size_t)width * height; i++) {
        px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
        px[i * 4 + 3] = 0;
    }
    blit_number_text(px, width, height, 1, 1, 1, 1, text);
    // The drawn brightness mixes the colours: 255 gives colour1 and 0 gives colour2. With colour1
    // 200 and colour2 100, a value of 51 gives 100 + 100 * 51 / 255 = 120. Alpha stays as drawn.
    for (size_t i = 0; i < (size_t)width * height; i++)
        for (int c = 0; c < 3; c++)
            px[i * 4 + c] = (unsigned char)(colour2[c] + (colour1[c] - colour2[c]) * (float)px[i * 4 + c] / 255.0f);
    make_mip_chain(px, width, height, 4, 0);
    unsigned char* level = px;
    int w = width, h = height;
    for (;;) {
        // Each level visited gets its own clear border, so this has to follow make_mip_chain,
        // which fills the smaller levels. At a side of 1 every pixel is an edge and halving would
        // reach 0, so the walk ends.
        clear_edges(level, w, h);
        if (w == 1 || h == 1) break;
        level += (size_t)w * h * 4;
        w /= 2;
        h /= 2;
    }
    int id = upload_texture(px, width, height, 4, 0);
    free(px);
    return id;
}

// ---- Release -------------------------------------------------------------------

static int is_old(int generation) { return generation != 0 && generation != texture_generation; }

// A record is kept by a request made under the current generation, so the loads of a new
// generation have to come first; what they didn't ask for is freed here.
void release_old_textures() {
    char line[1024];
    // Walks backwards, so that a removal neither skips a record nor leaves the index beyond the
    // shrunken table.
    for (int i = texture_records.count - 1; i >= 0; i--) {
        TextureRecord* r = texture_at(i);
        if (!is_old(r->generation)) continue;
        if (debug_level) {
            snprintf(line, sizeof line, "deleting tid %d (%.900s)", (int)r->texture_id, r->name);
            show_message(line);
        }
        GLuint id = r->texture_id;
        glDeleteTextures(1, &id);
        free(r->text);
        free(r);
        grow_array_remove(&texture_records, i);
    }
    for (int i = image_records.count - 1; i >= 0; i--) {
        ImageRecord* r = image_at(i);
        if (!is_old(r->generation)) continue;
        if (debug_level) post("deleting image %.900s", r->name);
        free(r->pixels);
        free(r);
        grow_array_remove(&image_records, i);
    }
    // Must follow the texture pass: an animation goes when its texture has no record, whether that
    // was freed just now, deleted earlier or never made.
    for (int i = texture_animations.count - 1; i >= 0; i--) {
        TextureAnimation* a = animation_at(i);
        if (record_of((int)a->texture_id)) continue;
        if (debug_level) {
            snprintf(line, sizeof line, "deleting anim %d for tid %d", i, (int)a->texture_id);
            show_message(line);
        }
        free_animation(a, a->frame_count);
        grow_array_remove(&texture_animations, i);
    }
}
