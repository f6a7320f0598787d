// Billboards and roost particles: keyed on their depth along the camera's
// back axis, culled at the camera plane, radix-sorted far to near, grouped
// by texture where no billboard in between overlaps, and drawn as upright
// quads turned to the camera in one quad batch per texture run.
#include "frontend/billboards.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

#include "engine/core_utils.h"
#include "frontend/option_records.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

int billboards_drawn = 0;
int texture_changes = 0;

namespace {

// Depth keys: 1/1024 ft steps, offset so that depths down to -16384 ft
// stay positive.
const double KEY_STEPS_PER_FOOT = 1024;
const double KEY_OFFSET = 16777216;

bool takes_part(const Billboard& b) { return b.texture != 0 && b.a != 0; }

// The two ends of a billboard's width seen from the eye, on the ground plane.
struct Extent {
    float ax, az, bx, bz;
};

Extent extent_from_eye(const Billboard& b, const float eye[3], const float right[3]) {
    const float h = 0.5f * b.height * b.width_ratio;
    return {b.x - h * right[0] - eye[0], b.z - h * right[2] - eye[2], b.x + h * right[0] - eye[0],
            b.z + h * right[2] - eye[2]};
}

// The in-between billboard lies wholly to one side of the match.
bool clear_of(const Extent& match, const Extent& between) {
    return between.bx * match.az - between.bz * match.ax >= 0 || match.bx * between.az - match.bz * between.ax >= 0;
}

}  // namespace

int billboard_depth_key(const float p[3], float extra, const float back[3]) {
    const double depth = (double)(p[0] * back[0] + p[1] * back[1] + p[2] * back[2] + extra);
    const double key = floor(depth * KEY_STEPS_PER_FOOT + KEY_OFFSET);
    // Far outside the tracks' range: the nearest int, so nothing is undefined.
    if (!(key == key) || key >= 2147483647.0) return 2147483647;
    if (key <= -2147483648.0) return -2147483647 - 1;
    return (int)key;
}

int cull_billboards(Billboard* billboards, int count, const float eye[3], const float back[3], int* order) {
    const int camera = billboard_depth_key(eye, 0, back);
    int n = 0;
    for (int i = 0; i < count; i++) {
        Billboard& b = billboards[i];
        if (!takes_part(b)) continue;
        const float at[3] = {b.x, b.y, b.z};
        // A roost particle counts by its near side.
        b.sort_key = billboard_depth_key(at, i < ROOST_POOL_SIZE ? b.height * b.width_ratio : 0, back);
        if (b.sort_key < camera) order[n++] = i;
    }
    return n;
}

// The keys travel with the indices through the passes: reading each key
// back from its billboard record by index jumps around the whole list,
// which stops fitting the cache at a few thousand billboards.  The buffer
// only grows.
static unsigned* radix_keys = nullptr;
static int radix_keys_room = 0;

void radix_sort_billboards(int* order, int n, const Billboard* billboards) {
    if (n > radix_keys_room) {
        void* grown = core_realloc(radix_keys, sizeof(unsigned) * 2 * (size_t)n);
        if (!grown) exit_out_of_memory();
        radix_keys = static_cast<unsigned*>(grown);
        radix_keys_room = n;
    }
    unsigned* keys_from = radix_keys;
    unsigned* keys_to = radix_keys + n;
    int counts[4][256];
    memset(counts, 0, sizeof counts);
    for (int i = 0; i < n; i++) {
        const unsigned key = (unsigned)billboards[order[i]].sort_key;
        keys_from[i] = key;
        for (int pass = 0; pass < 4; pass++) counts[pass][(key >> (8 * pass)) & 255]++;
    }
    int* from = order;
    int* to = order + n;
    for (int pass = 0; pass < 4 && n > 0; pass++) {
        const int shift = 8 * pass;
        int* offsets = counts[pass];
        // Every key has the same byte here: the order stays as it is.
        if (offsets[(keys_from[0] >> shift) & 255] == n) continue;
        int sum = 0;
        for (int b = 0; b < 256; b++) {
            const int k = offsets[b];
            offsets[b] = sum;
            sum += k;
        }
        for (int i = 0; i < n; i++) {
            const unsigned key = keys_from[i];
            const int at = offsets[(key >> shift) & 255]++;
            to[at] = from[i];
            keys_to[at] = key;
        }
        int* t = from;
        from = to;
        to = t;
        unsigned* u = keys_from;
        keys_from = keys_to;
        keys_to = u;
    }
    if (from != order) memcpy(order, from, sizeof(int) * (size_t)n);
    order[n] = -1;
}

void group_billboards_by_texture(int* order, int lookahead, const Billboard* billboards, const float eye[3],
                                 const float right[3]) {
    if (lookahead <= 1) return;
    for (int i = 0; order[i] != -1; i++) {
        const int texture = billboards[order[i]].texture;
        int j = 1;
        for (; j < lookahead && order[i + j] != -1; j++)
            if (billboards[order[i + j]].texture == texture) break;
        if (j >= lookahead || order[i + j] == -1 || j == 1) continue;
        const int match = order[i + j];
        const Extent m = extent_from_eye(billboards[match], eye, right);
        bool clear = true;
        for (int k = i + 1; k < i + j && clear; k++) clear = clear_of(m, extent_from_eye(billboards[order[k]], eye, right));
        if (!clear) continue;
        memmove(order + i + 2, order + i + 1, (size_t)(j - 1) * sizeof(int));
        order[i + 1] = match;
    }
}

void draw_billboards(const float eye[3], const float rotation[9]) {
    billboards_drawn = 0;
    const int count = track_billboards.count;
    Billboard* billboards = grow_array_items<Billboard>(&track_billboards);
    int* order = grow_array_items<int>(&billboard_order);
    // The sort's second buffer and the end mark need two entries each.
    if (count <= 0 || !billboards || !order || billboard_order.count < 2 * count) return;
    const float back[3] = {rotation[2], rotation[5], rotation[8]};
    float right[3] = {back[2], 0, -back[0]};
    const float length = sqrtf(right[0] * right[0] + right[2] * right[2]);
    if (!(length > 0)) return;   // looking straight up or down
    right[0] /= length, right[2] /= length;

    const int n = cull_billboards(billboards, count, eye, back, order);
    radix_sort_billboards(order, n, billboards);
    group_billboards_by_texture(order, billboard_lookahead, billboards, eye, right);

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    int bound = 0, drawn = 0;
    bool open = false;
    for (int i = 0; order[i] != -1; i++) {
        const Billboard& b = billboards[order[i]];
        if (!open || b.texture != bound) {
            if (open) glEnd();
            glBindTexture(GL_TEXTURE_2D, b.texture);
            texture_changes++;
            bound = b.texture;
            glBegin(GL_QUADS);
            open = true;
        }
        const float h = 0.5f * b.height * b.width_ratio;
        const float ox = h * right[0], oz = h * right[2], top = b.y + b.height;
        glColor4ub(b.r, b.g, b.b, b.a);
        glTexCoord2f(0, 1), glVertex3f(b.x - ox, b.y, b.z - oz);
        glTexCoord2f(1, 1), glVertex3f(b.x + ox, b.y, b.z + oz);
        glTexCoord2f(1, 0), glVertex3f(b.x + ox, top, b.z + oz);
        glTexCoord2f(0, 0), glVertex3f(b.x - ox, top, b.z - oz);
        drawn++;
    }
    billboards_drawn = drawn;
    if (open) glEnd();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}
