// The gradient panel operations: Copy Gradient, Segment Type, Set From
// Terrain (the terrain under a gradient turned into a profile of few points)
// and Snap to Gradient (the selected statue placed on the selected
// gradient's line or one of its profile circles).
#include <math.h>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

constexpr float COPY_OFFSET = 10;
constexpr float RUN_SLOPE_TOLERANCE = 1.0f / 8192;      // 2^-13
constexpr float THIN_FIRST = 1.0f / 128, THIN_LAST = 1.0f / 4;
// Samples along a gradient beyond which Set From Terrain refuses: single
// precision steps stop growing long before 2^24.
constexpr float MAX_TERRAIN_SAMPLES = 1048576;          // 2^20

ProfilePoint* points_of(Gradient* g) { return grow_array_items<ProfilePoint>(&g->points); }
uint8_t* types_of(Gradient* g) { return grow_array_items<uint8_t>(&g->types); }

void remove_point(Gradient* g, int k) {
    grow_array_remove(&g->points, k);
    grow_array_remove(&g->types, k);
}

}  // namespace

void copy_gradient() {
    EditorState& e = editor_state;
    if (!selected_gradient_record()) {
        set_status("No gradient selected");
        return;
    }
    int source = e.selected_gradient;
    new_gradient();
    if (e.selected_gradient == source) return;
    Gradient* from = grow_array_item<Gradient>(&e.gradients, source);
    Gradient* to = selected_gradient_record();
    float dx = from->x1 - from->x0, dz = from->z1 - from->z0;
    float length = gradient_length(from);
    // A gradient of no length has no sideways: the copy moves up the view.
    float ox = 0, oz = -COPY_OFFSET;
    if (length > 0 && isfinite(length)) ox = COPY_OFFSET * dz / length, oz = -COPY_OFFSET * dx / length;
    to->x0 = from->x0 + ox, to->z0 = from->z0 + oz;
    to->x1 = from->x1 + ox, to->z1 = from->z1 + oz;
    clear_profile(to);
    for (int k = 0; k < from->points.count; k++) {
        const ProfilePoint& p = points_of(from)[k];
        append_profile_point(to, p.distance, p.height, types_of(from)[k]);
    }
}

void set_segment_type() {
    EditorState& e = editor_state;
    Gradient* g = selected_gradient_record();
    if (!g || e.selected_point < 0 || e.selected_point >= g->types.count) return;
    types_of(g)[e.selected_point] = (uint8_t)segment_type_option.selected;
    mark_track_edited();
}

void set_gradient_from_terrain() {
    EditorState& e = editor_state;
    mark_track_edited();
    Gradient* g = selected_gradient_record();
    Terrain* t = e.terrain;
    if (!g || !t) return;
    float length = gradient_length(g), c = t->cell_size;
    if (!isfinite(length) || length / c > MAX_TERRAIN_SAMPLES) {
        set_status("Gradient too long");
        return;
    }
    int n = t->level;
    clear_profile(g);
    int most = (int)ceilf(length / c) + 1;
    float d = 0;
    for (int k = 0; k < most && d < length; k++, d += c) {
        float f = d / length;
        append_profile_point(g, d, stroke_height_coarse_at(t, n, g->x0 + (g->x1 - g->x0) * f, g->z0 + (g->z1 - g->z0) * f),
                             SEGMENT_LINE);
    }
    // The end point; a gradient of no length has only its start.
    if (g->points.count == 0 || points_of(g)[g->points.count - 1].distance < length)
        append_profile_point(g, length, stroke_height_coarse_at(t, n, g->x1, g->z1), SEGMENT_LINE);
    for (int k = 0; k < g->types.count; k++) types_of(g)[k] = SEGMENT_CURVE;
    // Straight runs become one Line.
    float run_min = 2.0f * sqrtf(2.0f) * c;
    int end = g->points.count - 1;
    while (end > 1) {
        ProfilePoint* p = points_of(g);
        int start = 0;
        for (int b = end - 2; b >= 0; b--) {
            float s1 = (p[b + 1].height - p[b].height) / (p[b + 1].distance - p[b].distance);
            float s2 = (p[end].height - p[b + 1].height) / (p[end].distance - p[b + 1].distance);
            if (!(fabsf(s1 - s2) < RUN_SLOPE_TOLERANCE)) {
                start = b + 1;
                break;
            }
        }
        if (end - start - 1 > 0 && p[end].distance - p[start].distance >= run_min) {
            for (int k = end - 1; k > start; k--) remove_point(g, k);
            types_of(g)[start] = SEGMENT_LINE;
            end = start;
        } else {
            end--;
        }
    }
    // Curve points that lie close to the chord of their neighbours go.
    for (float tol = THIN_FIRST; tol <= THIN_LAST; tol *= 2)
        for (int k = g->points.count - 2; k >= 1; k--) {
            ProfilePoint* p = points_of(g);
            uint8_t* type = types_of(g);
            if (!type[k - 1] || !type[k]) continue;
            float lin = p[k - 1].height + (p[k].distance - p[k - 1].distance) /
                                              (p[k + 1].distance - p[k - 1].distance) *
                                              (p[k + 1].height - p[k - 1].height);
            if (fabsf(p[k].height - lin) < tol) remove_point(g, k);
        }
    e.selected_point = -1;
}

void snap_statue_to_gradient() {
    EditorState& e = editor_state;
    Terrain* t = e.terrain;
    Gradient* g = selected_gradient_record();
    Statue* s = grow_array_item<Statue>(&track_statues, e.selected_statue);
    if (!t || t->locked || !g || !s) return;
    float px = s->x - g->x0, pz = s->z - g->z0;
    float r = sqrtf(px * px + pz * pz);
    float best = 0, error_r = -r;
    for (int k = 0; k < g->points.count; k++) {
        float d = points_of(g)[k].distance;
        if (fabsf(d - r) < fabsf(error_r)) best = d, error_r = d - r;
    }
    float ux = g->x1 - g->x0, uz = g->z1 - g->z0, uu = ux * ux + uz * uz;
    float heading, nx, nz;
    bool line_nearer = false;
    float fx = 0, fz = 0;
    // A gradient of no length has no line to snap to.
    if (uu > 0 && isfinite(uu)) {
        float along = (px * ux + pz * uz) / uu;
        fx = along * ux, fz = along * uz;
        float ex = px - fx, ez = pz - fz;
        line_nearer = sqrtf(ex * ex + ez * ez) < fabsf(error_r);
    }
    if (line_nearer) {
        heading = atan2f(-fx, -fz);
        nx = g->x0 + fx, nz = g->z0 + fz;
    } else {
        // A statue on the start point has no circle direction: it stays.
        if (!(r > 0)) return;
        heading = atan2f(-pz, px);
        nx = g->x0 + px * best / r, nz = g->z0 + pz * best / r;
    }
    if (!isfinite(nx) || !isfinite(nz)) return;
    turn_statue(s, heading);
    s->x = nx, s->z = nz, s->y = 0;
    resnap_statue(s);
    // Riders must meet the statue where it now stands.
    rebuild_object_grid();
    mark_track_edited();
}
