// The editor's per-tick update: hover, panning, a held panel widget, and the
// held tools: the height brushes (Raise, Lower, Smooth, Smudge and the four
// gradient brushes), Snap and tile painting.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "engine/engine_settings.h"
#include "track/ground_shading.h"
#include "track/terrain.h"

namespace {

constexpr int SMOOTH_RADIUS_MAX = 1024;

// floor or ceil of v clamped to 0 .. last, safe for any float.
int clamp_sample(float v, int last) {
    if (!(v > 0)) return 0;
    if (v >= (float)last) return last;
    return (int)v;
}

// A sample index clamped to the grid 0 .. size - 1 (the edge repeats).
int clamp_index(int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; }

void write_sample(Terrain* t, size_t at, float v) {
    if (t->locked || !isfinite(v)) return;
    t->dirty = TERRAIN_CHANGED | TERRAIN_UNSAVED;
    if (v > t->max_height) t->max_height = v;
    if (v < t->min_height) t->min_height = v;
    t->heights[at] = v;
}

void after_height_change(Terrain* t, int i0, int j0, int i1, int j1) {
    editor_state.snapshot_pending = 1;
    set_status("Update needed!");
    relight_terrain_rect(t, i0, j0, i1, j1);
    raise_terrain_version(t);
}

// The stroke segment of this application: from the anchor (or the cursor)
// to the cursor; the anchor moves on to the cursor.
void stroke_segment(float p0[2], float p1[2]) {
    EditorState& e = editor_state;
    if (e.anchor_x >= 0) {
        p0[0] = e.anchor_x;
        p0[1] = e.anchor_z;
    } else {
        p0[0] = p1[0];
        p0[1] = p1[1];
    }
    e.anchor_x = p1[0];
    e.anchor_z = p1[1];
}

// The disc mean of Smooth over one row of the box, with a window that
// slides along the row.
struct DiscMean {
    const float* h;
    int size, r, j;
    std::vector<int> half_width;
    double sum;
    int count;
    int column;     // the column the sum is for, or below i0 - 1 when none

    double row_sum(int row, int a, int b) const {
        const float* line = h + (size_t)clamp_index(row, size) * size;
        double s = 0;
        for (int i = a; i <= b; i++) s += line[clamp_index(i, size)];
        return s;
    }
    void start(int i) {
        sum = 0;
        count = 0;
        for (int k = -(r - 1); k <= r - 1; k++) {
            int w = half_width[abs(k)];
            sum += row_sum(j + k, i - w, i + w);
            count += 2 * w + 1;
        }
        column = i;
    }
    void slide() {
        int i = column + 1;
        for (int k = -(r - 1); k <= r - 1; k++) {
            int w = half_width[abs(k)];
            const float* line = h + (size_t)clamp_index(j + k, size) * size;
            sum += (double)line[clamp_index(i + w, size)] - line[clamp_index(i - w - 1, size)];
        }
        column = i;
    }
    float at(int i) {
        if (column != i - 1 || count == 0) start(i);
        else slide();
        return (float)(sum / count);
    }
};

// Smudge's trail: the stroke-start surface at the full resolution, read at
// a sample plus k half-cells along u for k = 0 .. count - 1.  The offsets
// are the same for every sample, so each reading's triangle corners and
// weights are worked out once per k (for both parities of its cell).
struct Trail {
    struct Reading {
        int bx, bz;             // the cell's corner: floor of the offset
        int corner[2][3][2];    // by cell parity (0 equal, 1 not): K1, K2, K3 offsets
        float s[2], t[2];
    };
    std::vector<Reading> readings;
    int reach = 1;              // largest offset in samples, either axis

    void set_up(float ux, float uz, int count) {
        readings.resize(count);
        reach = 1;
        for (int k = 0; k < count; k++) {
            float ox = ux * (k * 0.5f), oz = uz * (k * 0.5f);
            float wx = floorf(ox), wz = floorf(oz);
            float fx = ox - wx, fz = oz - wz;
            int bx = (int)wx, bz = (int)wz;
            Reading& r = readings[k];
            r.bx = bx, r.bz = bz;
            for (int odd = 0; odd < 2; odd++) {
                int k1x, k2x, k1z = bz, k3z = bz + 1;
                float ss, tt = fz;
                if (!odd) {
                    k1x = bx + 1, k2x = bx, ss = 1 - fx;
                } else {
                    k1x = bx, k2x = bx + 1, ss = fx;
                }
                if (ss + tt > 1) {
                    ss = 1 - ss, tt = 1 - tt;
                    k1z = bz + 1, k3z = bz;
                    int swap = k1x;
                    k1x = k2x, k2x = swap;
                }
                int (*c)[2] = r.corner[odd];
                c[0][0] = k1x, c[0][1] = k1z;
                c[1][0] = k2x, c[1][1] = k1z;
                c[2][0] = k1x, c[2][1] = k3z;
                r.s[odd] = ss, r.t[odd] = tt;
            }
            int most = abs(bx) + 1 > abs(bz) + 1 ? abs(bx) + 1 : abs(bz) + 1;
            if (most > reach) reach = most;
        }
    }
    // The mean over the trail from sample (i, j).
    float mean(const float* h, int size, int i, int j) const {
        if (readings.empty()) return h[(size_t)j * size + i];
        bool inside = i - reach >= 0 && j - reach >= 0 && i + reach < size && j + reach < size;
        float sum = 0;
        for (const Reading& r : readings) {
            // The diagonal alternates with the parity of the cell's corner.
            int odd = ((i + r.bx) ^ (j + r.bz)) & 1;
            const int (*c)[2] = r.corner[odd];
            float v[3];
            for (int q = 0; q < 3; q++) {
                int x = i + c[q][0], z = j + c[q][1];
                if (!inside) x = clamp_index(x, size), z = clamp_index(z, size);
                v[q] = h[(size_t)z * size + x];
            }
            sum += v[0] + r.s[odd] * (v[1] - v[0]) + r.t[odd] * (v[2] - v[0]);
        }
        return sum / readings.size();
    }
};

void apply_brush(Terrain* t) {
    EditorState& e = editor_state;
    float p1[2], p0[2];
    mouse_world(p1);
    if (e.mode == MODE_SMUDGE) {
        float dx = e.smudge_x - p1[0], dz = e.smudge_z - p1[1];
        float d2 = dx * dx + dz * dz;
        if (!(d2 >= 1)) return;
        float d = sqrtf(d2);
        e.smudge_x = p1[0] + dx / d;
        e.smudge_z = p1[1] + dz / d;
    }
    stroke_segment(p0, p1);
    float r = brush_radius(), f = r * (float)focus_option.value;
    float s = (float)exp2(strength_option.value);
    float c = t->cell_size;
    int size = t->grid_size;
    SampleBox box = stroke_box(t, p0[0], p0[1], p1[0], p1[1], r);
    const float* start = e.stroke_heights;
    DiscMean disc = {start, size, 1, 0, {}, 0, 0, -2};
    if (e.mode == MODE_SMOOTH) {
        int rr = (int)s;
        disc.r = rr < 1 ? 1 : rr > SMOOTH_RADIUS_MAX ? SMOOTH_RADIUS_MAX : rr;
        disc.half_width.resize(disc.r);
        for (int k = 0; k < disc.r; k++)
            disc.half_width[k] = (int)floor(sqrt((double)disc.r * disc.r - (double)k * k));
    }
    // Smudge: the trail from each sample towards the trailing point.
    Trail trail;
    if (e.mode == MODE_SMUDGE) {
        float dx = e.smudge_x - p1[0], dz = e.smudge_z - p1[1];
        float d = sqrtf(dx * dx + dz * dz);
        float ux = d > 0 ? dx / d : 0, uz = d > 0 ? dz / d : 0;
        int count = 0;
        for (float a = 0; a < s * c; a += c / 2) count++;
        trail.set_up(ux, uz, count);
    }
    float gradient_step = fminf(s, 1.0f);
    bool gradient_mode = e.mode >= MODE_GRADIENT_LINEAR_PAINT && e.mode <= MODE_GRADIENT_RADIAL_ADD;
    int submode = submode_option.selected;
    for (int j = box.j0; j <= box.j1; j++) {
        // Smooth's window holds one row at a time.
        disc.j = j;
        disc.column = -2;
        for (int i = box.i0; i <= box.i1; i++) {
            float qx = i * c, qz = j * c;
            float d = segment_distance(qx, qz, p0[0], p0[1], p1[0], p1[1]);
            if (!(d < r)) continue;
            float w = 1;
            if (!(d < f)) {
                float u = (d - f) / (r - f);
                w = 2 * u * u * u - 3 * u * u + 1;
            }
            size_t at = (size_t)j * size + i;
            float h0 = start[at], target;
            switch (e.mode) {
            case MODE_RAISE: target = h0 + s; break;
            case MODE_LOWER: target = h0 - s; break;
            case MODE_SMOOTH: target = disc.at(i); break;
            case MODE_SMUDGE: target = trail.mean(start, size, i, j); break;
            case MODE_GRADIENT_LINEAR_PAINT: target = linear_gradient_height(qx, qz); break;
            case MODE_GRADIENT_LINEAR_ADD: target = h0 + linear_gradient_height(qx, qz); break;
            case MODE_GRADIENT_RADIAL_PAINT: target = radial_gradient_height(qx, qz); break;
            default: target = h0 + radial_gradient_height(qx, qz); break;
            }
            float fresh = h0 + w * (target - h0);
            float cur = t->heights[at];
            if (!(fabsf(fresh - h0) > fabsf(cur - h0))) continue;
            float v = fresh;
            if (gradient_mode) {
                float step = gradient_step * (fresh - h0);
                v = step >= 0 ? fminf(fresh, cur + step) : fmaxf(fresh, cur + step);
            }
            if (submode == SUBMODE_RAISE_ONLY) v = fmaxf(v, h0);
            if (submode == SUBMODE_LOWER_ONLY) v = fminf(v, h0);
            write_sample(t, at, v);
        }
    }
    after_height_change(t, box.i0, box.j0, box.i1, box.j1);
}

void apply_snap(Terrain* t) {
    float p1[2];
    mouse_world(p1);
    float c = t->cell_size;
    int m = snap_shift(c, strength_option.value);
    int level = t->level - m, last = t->grid_size - 1;
    int block = 1 << m;
    int i0 = clamp_sample(floorf(p1[0] / c), last) & ~(block - 1);
    int j0 = clamp_sample(floorf(p1[1] / c), last) & ~(block - 1);
    int i1 = i0 + block > last ? last : i0 + block;
    int j1 = j0 + block > last ? last : j0 + block;
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++)
            write_sample(t, (size_t)j * t->grid_size + i, stroke_height_coarse(t, level, i, j));
    after_height_change(t, i0 - 1, j0 - 1, i1 + 1, j1 + 1);
}

// Pacing: the tick of the press and then every `period`th.
bool paced(int period) { return editor_state.stroke_ticks++ % period == 0; }

}  // namespace

SampleBox stroke_box(const Terrain* t, float x0, float z0, float x1, float z1, float r) {
    int last = t->grid_size - 1;
    float c = t->cell_size;
    return SampleBox{clamp_sample(floorf((fminf(x0, x1) - r) / c), last),
                     clamp_sample(floorf((fminf(z0, z1) - r) / c), last),
                     clamp_sample(ceilf((fmaxf(x0, x1) + r) / c), last),
                     clamp_sample(ceilf((fmaxf(z0, z1) + r) / c), last)};
}

int snap_shift(float cell_size, double strength) {
    float want = (float)exp2(strength);
    int k = 0;
    while (k < 30 && cell_size * (float)(1 << k) < want) k++;
    return k;
}

float segment_distance(float qx, float qz, float p0x, float p0z, float p1x, float p1z) {
    float dx = p1x - p0x, dz = p1z - p0z;
    float l2 = dx * dx + dz * dz;
    float t = (qx - p0x) * dx + (qz - p0z) * dz;
    float ex, ez;
    if (t >= l2) {
        ex = qx - p1x, ez = qz - p1z;
    } else if (t <= 0) {
        ex = qx - p0x, ez = qz - p0z;
    } else {
        ex = qx - (p0x + dx * t / l2), ez = qz - (p0z + dz * t / l2);
    }
    return sqrtf(ex * ex + ez * ez);
}

void editor_update() {
    EditorState& e = editor_state;
    if (!e.initialised || !e.terrain) return;
    editor_hover_test();
    if (e.pan_drag) {
        float k = pixel_size();
        e.view_x += (e.pan_last_x - (float)mouse_pos[0]) * k;
        e.view_z += (e.pan_last_y - (float)mouse_pos[1]) * k;
        e.pan_last_x = (float)mouse_pos[0];
        e.pan_last_y = (float)mouse_pos[1];
    }
    if (e.held_button & HELD_WIDGET) {
        if ((e.held_button & 0xffff) == e.hovered_widget) editor_widget_action(WIDGET_DRAG_KEY);
        return;
    }
    if (e.held_button != HELD_IN_VIEW) return;
    // A minimised window has no view to map the mouse into.
    if (viewport_size[1] <= 0) return;
    Terrain* t = e.terrain;
    switch (e.mode) {
    case MODE_RAISE:
    case MODE_LOWER:
    case MODE_SMOOTH:
    case MODE_SMUDGE:
    case MODE_GRADIENT_LINEAR_PAINT:
    case MODE_GRADIENT_LINEAR_ADD:
    case MODE_GRADIENT_RADIAL_PAINT:
    case MODE_GRADIENT_RADIAL_ADD:
        if (paced(BRUSH_PACE_TICKS)) apply_brush(t);
        break;
    case MODE_SNAP:
        if (paced(SNAP_PACE_TICKS)) apply_snap(t);
        break;
    case MODE_TILEMAP_EDIT:
        if (paced(BRUSH_PACE_TICKS)) {
            float p0[2], p1[2];
            mouse_world(p1);
            stroke_segment(p0, p1);
            paint_tiles(p0[0], p0[1], p1[0], p1[1], brush_radius());
        }
        break;
    default:
        object_tool_update();
        break;
    }
}
