// Drawing the editor view: the top-down terrain with the ground textures
// following the cursor, the statues and their wireframes, the collidable
// spheres, the current mode's symbols and then the panel.
#include "editor/editor_view.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "engine/shape_cache.h"
#include "track/decals.h"
#include "track/ground_textures.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_mesh.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace {

constexpr float PI = 3.14159265358979f;
// A full circle is 64 chords of 5.625 degrees each; brush_outline spends half as many on each of
// its two half circles.
constexpr int CIRCLE_STEPS = 64;
// Serves both as half the side of the square that is queried for decals and as the radius of the
// round cut made afterwards.
constexpr float DECAL_REACH = 100;
constexpr float GATE_NUMBER_HEIGHT = 25;

// Borrowed, not copied: the table must stay alive for as long as frames are drawn. Null until it
// is set, which draw_editor tests for.
const EditorDrawing* drawing = nullptr;

void circle(float x, float z, float r) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < CIRCLE_STEPS; k++) {
        // Angles run from +z towards +x, the same sense as the atan2f(x, z) headings used below.
        // The line loop closes itself, so the last step is left out.
        float a = 2 * PI * k / CIRCLE_STEPS;
        glVertex3f(x + r * sinf(a), 0, z + r * cosf(a));
    }
    glEnd();
}

void grey(float g, float a = 1) { glColor4f(g, g, g, a); }

// Ring pair at (x, z): the first colour's wide band, the second's narrow.
void ring_pair(float x, float z, float u, float c1, float c2) {
    // Both bands are centred on radius 0.5u. The wide one covers 0.3125u to 0.6875u and the narrow
    // one 0.375u to 0.625u, so a rim of the first colour, 0.0625u wide, remains on either side.
    // The order matters: the symbols are drawn with a depth test that passes everything, so the
    // later band wins.
    grey(c1);
    draw_ring(x, z, 0.5f * u, 0.375f * u);
    grey(c2);
    draw_ring(x, z, 0.5f * u, 0.25f * u);
}

// The object symbol in an object's frame: position, heading, unit u.
void symbol_at(float x, float z, float angle, float u, float c1, float c2) {
    glPushMatrix();
    // A vertex is scaled first, then turned, then moved, so the symbol is built once in units of
    // u. Its arrow points along local -z: angle 0 points to world -z, and PI / 2 to world -x.
    glTranslatef(x, 0, z);
    glRotatef(angle * 180 / PI, 0, 1, 0);
    glScalef(u, u, u);
    grey(c1);
    draw_object_symbol(0.5f, 4, 0.375f);
    grey(c2);
    draw_object_symbol(0.5f, 4, 0.25f);
    glPopMatrix();
}

// One outline of the brush: a circle, or with a line anchor the outline of
// the straight stroke from the anchor to the cursor.
void brush_outline(const float p[2], float r) {
    const EditorState& e = editor_state;
    // A negative anchor_x is the mark for no line anchor.
    if (e.anchor_x < 0) {
        circle(p[0], p[1], r);
        return;
    }
    // With the anchor under the cursor atan2f(0, 0) gives 0, and the two half circles below join
    // into one plain circle.
    float heading = atan2f(p[0] - e.anchor_x, p[1] - e.anchor_z);
    glBegin(GL_LINE_LOOP);
    // The half circle ahead of the cursor, from heading - 90 to heading + 90 degrees. Both ends
    // are included, because the loop draws the straight sides of the stroke from there to the
    // matching ends at the anchor. For an anchor at (10, 0) and a cursor at (20, 0) the heading is
    // 90 degrees and the arc bulges towards +x.
    for (int k = 0; k <= CIRCLE_STEPS / 2; k++) {
        float a = heading - PI / 2 + PI * k / (CIRCLE_STEPS / 2);
        glVertex3f(p[0] + r * sinf(a), 0, p[1] + r * cosf(a));
    }
    for (int k = 0; k <= CIRCLE_STEPS / 2; k++) {
        float a = heading + PI / 2 + PI * k / (CIRCLE_STEPS / 2);
        glVertex3f(e.anchor_x + r * sinf(a), 0, e.anchor_z + r * cosf(a));
    }
    glEnd();
}

void draw_brush_circle(const float p[2]) {
    glColor4f(1, 1, 1, 1);
    float r = brush_radius();
    brush_outline(p, r);
    // The focus value is a multiple of the brush radius; at zero or below there is no second
    // outline.
    if (focus_option.value > 0) brush_outline(p, r * (float)focus_option.value);
}

void draw_snap_square(const Terrain* t, const float p[2]) {
    float c = snap_cell_side(t->cell_size, strength_option.value);
    // floorf keeps the square around the cursor at negative coordinates too: with c = 4 and a
    // cursor at -3 the square runs from -4 to 0, where truncation would start it at 0.
    float x0 = floorf(p[0] / c) * c, z0 = floorf(p[1] / c) * c;
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex3f(x0, 0, z0);
    glVertex3f(x0 + c, 0, z0);
    glVertex3f(x0 + c, 0, z0 + c);
    glVertex3f(x0, 0, z0 + c);
    glEnd();
}

void draw_gradient(int index) {
    const EditorState& e = editor_state;
    const Gradient* g = grow_array_item<Gradient>(&e.gradients, index);
    if (!g) return;
    float u = symbol_unit();
    bool selected = index == e.selected_gradient;
    // This alpha reaches only the lines; the rings set their own opaque colours.
    float a = selected && e.mode == MODE_GRADIENT_PLACEMENT ? 1.0f : 0.25f;
    glColor4f(1, 1, 1, a);
    glBegin(GL_LINES);
    glVertex3f(g->x0, 0, g->z0);
    glVertex3f(g->x1, 0, g->z1);
    // A cross reaching 2u each way marks the start point. The end point gets only its rings, so
    // the direction of the gradient can be read.
    glVertex3f(g->x0 - 2 * u, 0, g->z0);
    glVertex3f(g->x0 + 2 * u, 0, g->z0);
    glVertex3f(g->x0, 0, g->z0 - 2 * u);
    glVertex3f(g->x0, 0, g->z0 + 2 * u);
    glEnd();
    ring_pair(g->x0, g->z0, u, 0, 1);
    ring_pair(g->x1, g->z1, u, 0, 1);
    if (!selected) return;
    // The circle shows how far the profile reaches from the start point: the whole length by
    // default, or the distance of the selected profile point while editing. The range test matters
    // because selected_point is -1 when none is chosen.
    float reach = gradient_length(g);
    const ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
    if (e.mode == MODE_GRADIENT_EDIT && e.selected_point >= 0 && e.selected_point < g->points.count)
        reach = pts[e.selected_point].distance;
    glColor4f(1, 1, 1, 0.25f);
    circle(g->x0, g->z0, reach);
}

void profile_graph() {
    const EditorState& e = editor_state;
    const Gradient* g = selected_gradient_record();
    if (!g || g->points.count < 1) return;
    const ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
    const uint8_t* types = grow_array_items<uint8_t>(&g->types);
    int n = g->points.count;
    float d0 = pts[0].distance, d1 = pts[n - 1].distance;
    // The graph lies on the ground with the gradient's start as its origin: distance runs to +x
    // and height to -z, which is up on the screen, whatever way the gradient itself points.
    // press_gradient_point uses the same mapping to find points under the cursor, so the two must
    // change together.
    auto at = [&](float d, float h) { glVertex3f(g->x0 + d, 0, g->z0 - h); };
    glColor4f(1, 1, 1, 0.25f);
    glBegin(GL_QUADS);
    at(d0, 0), at(d1, 0), at(d1, 100), at(d0, 100);
    glEnd();
    // The faint 2.5 unit grid goes first, then the stronger 10 unit grid over it. Upright lines
    // are counted from the first point's distance, not from zero.
    for (int fine = 1; fine >= 0; fine--) {
        float step = fine ? 2.5f : 10;
        glColor4f(0, 0, 0, fine ? 1.0f / 16 : 0.25f);
        glBegin(GL_LINES);
        for (float h = 0; h <= 100; h += step) at(d0, h), at(d1, h);
        for (float d = d0; d <= d1; d += step) at(d, 0), at(d, 100);
        glEnd();
    }
    glColor4f(0, 0, 0, 1);
    glBegin(GL_LINE_LOOP);
    // Starting and ending at height 0 lets the loop close along the baseline.
    at(d0, 0);
    for (int k = 0; k < n; k++) {
        at(pts[k].distance, pts[k].height);
        if (k + 1 < n && types[k] == SEGMENT_CURVE) {
            // The curve takes its place along the segment as a fraction.
            float run = pts[k + 1].distance - pts[k].distance;
            // Samples lie strictly between the two points, whose own vertices come from the outer
            // loop. For points at 10 and 12 this gives seven samples, 10.25 to 11.75, the first at
            // fraction 0.125.
            for (float d = pts[k].distance + 0.25f; d < pts[k + 1].distance; d += 0.25f)
                at(d, profile_segment_value(k, (d - pts[k].distance) / run));
        }
    }
    at(d1, 0);
    glEnd();
    float u = symbol_unit();
    for (int k = 0; k < n; k++) {
        bool sel = k == e.selected_point;
        ring_pair(g->x0 + pts[k].distance, g->z0 - pts[k].height, u, sel ? 0.0f : 0.5f, sel ? 1.0f : 0.0f);
    }
}

void draw_gates() {
    if (!track_checkpoints) return;
    const EditorState& e = editor_state;
    float u = symbol_unit();
    for (int i = 0; i < checkpoint_count; i++) {
        const TimingGate& g = track_checkpoints[i];
        bool sel = i == e.selected_gate;
        grey(sel ? 1.0f : 0.0f);
        // The half circle bulges to the side that (nx, nz) points to, and the closing edge of the
        // loop is the straight line through the gate's centre.
        float heading = atan2f(g.nx, g.nz);
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k <= 32; k++) {
            float a = heading - PI / 2 + PI * k / 32;
            glVertex3f(g.x + g.radius * sinf(a), 0, g.z + g.radius * cosf(a));
        }
        glEnd();
        float c1 = sel ? 0.0f : 0.5f, c2 = sel ? 1.0f : 0.0f;
        ring_pair(g.x, g.z, u, c1, c2);
        float h[2];
        // The second pair of rings appears only when gate_handle reports a position.
        if (gate_handle(g, h)) ring_pair(h[0], h[1], u, c1, c2);
    }
    char text[16];
    // The numbers take a second pass so that no later gate's outline or rings cover them. They
    // count from 0.
    for (int i = 0; i < checkpoint_count; i++) {
        const TimingGate& g = track_checkpoints[i];
        glPushMatrix();
        glTranslatef(g.x, 0, g.z);
        glRotatef(90, 1, 0, 0);
        // Text is laid out upright in x and y. The negative scale followed by the quarter turn
        // sends its up direction to -z, the top of the view, so the digits read the right way
        // round.
        glScalef(GATE_NUMBER_HEIGHT, -GATE_NUMBER_HEIGHT, GATE_NUMBER_HEIGHT);
        snprintf(text, sizeof text, "%d", i);
        draw_text_white(text);
        glPopMatrix();
    }
}

void draw_billboard_marker(const Billboard& b, float c1, float c2) {
    grey(c1);
    // The circle's diameter is the billboard's width: height 10 with ratio 2 gives radius 10.
    circle(b.x, b.z, b.height * b.width_ratio * 0.5f);
    ring_pair(b.x, b.z, symbol_unit(), c2, c1);
}

void draw_billboards() {
    const Billboard* b = grow_array_items<Billboard>(&track_billboards);
    // Billboards before first_file_billboard get no marker here; a negative value means start from
    // the beginning.
    for (int i = first_file_billboard < 0 ? 0 : first_file_billboard; i < track_billboards.count; i++)
        draw_billboard_marker(b[i], 0, 0.5f);
    int s = editor_state.selected_billboard;
    // The selected one is drawn again after the rest, so its colours lie on top of its own plain
    // marker and of its neighbours.
    if (s >= 0 && s < track_billboards.count) draw_billboard_marker(b[s], 1, 0);
}

void draw_statue_symbols() {
    const Statue* s = grow_array_items<Statue>(&track_statues);
    float u = symbol_unit();
    for (int i = 0; i < track_statues.count; i++) {
        bool sel = i == editor_state.selected_statue;
        symbol_at(s[i].x, s[i].z, s[i].angle, u, sel ? 0.0f : 0.5f, sel ? 1.0f : 0.0f);
    }
}

void draw_decal_symbols(Terrain* t, const float p[2]) {
    if (!t->decal_list.data) return;
    const EditorState& e = editor_state;
    const Decal* current = grow_array_item<Decal>(&t->decal_list, e.current_decal);
    bool hide = hide_different_option.selected == 1;
    // The query returns a square, so its corners are cut off below: a decal 80 away on both axes
    // is inside the square but about 113 from the cursor, and is skipped.
    const GrowArray* near = decals_in_rect(t, p[0] - DECAL_REACH, p[1] - DECAL_REACH, p[0] + DECAL_REACH,
                                           p[1] + DECAL_REACH);
    const int* idx = grow_array_items<int>(near);
    const int* sel = grow_array_items<int>(&e.selected_decals);
    float u = symbol_unit();
    for (int k = 0; k < near->count; k++) {
        const Decal* d = grow_array_item<Decal>(&t->decal_list, idx[k]);
        if (!d || hypotf(d->x - p[0], d->z - p[1]) >= DECAL_REACH) continue;
        // With hiding on, only decals that share both texture and image with the current one stay;
        // without a current decal all are hidden.
        if (hide && !(current && current->texture == d->texture && current->image == d->image)) continue;
        float c1 = 0.5f, c2 = 0;
        // The current decal's colours take precedence over those of a decal that is merely in the
        // selection.
        if (idx[k] == e.current_decal) c1 = 0, c2 = 1;
        else
            for (int j = 0; j < e.selected_decals.count; j++)
                if (sel[j] == idx[k]) c1 = 0, c2 = 0.5f;
        symbol_at(d->x, d->z, d->angle, u, c1, c2);
    }
}

void draw_statue_overlay() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor4f(0, 0, 0, 1);
    const Statue* s = grow_array_items<Statue>(&track_statues);
    for (int i = 0; i < track_statues.count; i++) {
        if (!s[i].model) continue;
        const float (*m)[3] = s[i].orientation;
        // Rows of the placement matrix as GL's column-major 4 x 4.
        float g[16] = {m[0][0], m[1][0], m[2][0], 0, m[0][1], m[1][1], m[2][1], 0,
                       m[0][2], m[1][2], m[2][2], 0, s[i].x,  s[i].y,  s[i].z,  1};
        glPushMatrix();
        glMultMatrixf(g);
        for (const Model* part = s[i].model; part; part = part->next_part) draw_model_wireframe(part);
        glPopMatrix();
    }
}

void draw_collidable_spheres() {
    const Statue* s = grow_array_items<Statue>(&track_statues);
    glColor4f(0, 0, 0, 1);
    for (int i = 0; i < track_statues.count; i++) {
        const CollisionShape* shape = s[i].shape;
        if (!shape) continue;
        // The spheres are wanted in the model's own coordinates, since the statue's placement is
        // applied below.
        const CollisionShape* local = shape->source ? shape->source : shape;
        float c[3], r;
        for (int k = 0; shape_sphere(local, k, c, &r); k++) {
            const float (*m)[3] = s[i].orientation;
            // The y row is left out because the view is from straight above. The radius is used as
            // it is, which relies on the orientation holding no scale.
            float x = m[0][0] * c[0] + m[0][1] * c[1] + m[0][2] * c[2] + s[i].x;
            float z = m[2][0] * c[0] + m[2][1] * c[1] + m[2][2] * c[2] + s[i].z;
            circle(x, z, r);
        }
    }
}

void mode_overlay(Terrain* t, const float p[2]) {
    const EditorState& e = editor_state;
    switch (e.mode) {
    case MODE_RAISE:
    case MODE_LOWER:
    case MODE_SMOOTH:
    case MODE_SMUDGE:
    case MODE_TILEMAP_EDIT: draw_brush_circle(p); break;
    case MODE_SNAP: draw_snap_square(t, p); break;
    case MODE_GRADIENT_LINEAR_PAINT:
    case MODE_GRADIENT_LINEAR_ADD:
    case MODE_GRADIENT_RADIAL_PAINT:
    case MODE_GRADIENT_RADIAL_ADD:
        // Gradients go down first so that the brush outline stays visible over them.
        for (int i = 0; i < e.gradients.count; i++) draw_gradient(i);
        draw_brush_circle(p);
        break;
    case MODE_GRADIENT_PLACEMENT:
    case MODE_GRADIENT_EDIT:
        for (int i = 0; i < e.gradients.count; i++) draw_gradient(i);
        if (e.mode == MODE_GRADIENT_EDIT) profile_graph();
        break;
    case MODE_TIMING_GATE: draw_gates(); break;
    case MODE_BILLBOARDS: draw_billboards(); break;
    case MODE_STATUES: draw_statue_symbols(); break;
    case MODE_DECALS: draw_decal_symbols(t, p); break;
    default: break;
    }
}

}  // namespace

void set_editor_drawing(const EditorDrawing* table) { drawing = table; }

float snap_cell_side(float cell_size, double strength) {
    // Written as a negation so that a NaN cell size also takes the plain power of two, not the
    // shift.
    if (!(cell_size > 0)) return (float)exp2(strength);
    return cell_size * (float)(1 << snap_shift(cell_size, strength));
}

void draw_ring(float x, float z, float radius, float width) {
    glBegin(GL_TRIANGLE_STRIP);
    // Unlike a line loop, a strip doesn't close itself, so the last step repeats the first pair of
    // vertices.
    for (int k = 0; k <= CIRCLE_STEPS; k++) {
        float a = 2 * PI * k / CIRCLE_STEPS, s = sinf(a), c = cosf(a);
        glVertex3f(x + (radius - width / 2) * s, 0, z + (radius - width / 2) * c);
        glVertex3f(x + (radius + width / 2) * s, 0, z + (radius + width / 2) * c);
    }
    glEnd();
}

void draw_object_symbol(float radius, float length, float width) {
    // With radius 0.5 and length 4, the bar runs from z = -0.5 to -3.5 between the rings, and the
    // head from -4.5 to its tip at -5.5. The near ring is centred on the object's position.
    draw_ring(0, 0, radius, width);
    draw_ring(0, -length, radius, width);
    float h = width / 2;
    glBegin(GL_QUADS);
    glVertex3f(-h, 0, -radius), glVertex3f(h, 0, -radius);
    glVertex3f(h, 0, -length + radius), glVertex3f(-h, 0, -length + radius);
    glEnd();
    // The arrow head beyond the far ring, half as wide as a quarter length.
    float tip = -length - radius - length / 4, base = -length - radius;
    glBegin(GL_TRIANGLES);
    glVertex3f(-length / 4, 0, base), glVertex3f(length / 4, 0, base), glVertex3f(0, 0, tip);
    glEnd();
}

void draw_editor() {
    EditorState& e = editor_state;
    Terrain* t = e.terrain;
    // Without a terrain the panel is still drawn, so the editor's controls remain on screen.
    if (!e.initialised || !t) {
        draw_editor_panel();
        return;
    }
    float p[2];
    mouse_world(p);
    // The ground textures take their viewpoint from these fields, so the cursor stands in for the
    // camera. This comes before the viewport and matrices are set, so any change made to those
    // during the updates doesn't reach the view.
    t->camera_pos[0] = p[0], t->camera_pos[1] = 0, t->camera_pos[2] = p[1];
    t->view_dir[0] = t->view_dir[1] = t->view_dir[2] = 0;
    for (int k = 0; k < 8; k++) update_ground_textures(t);

    glViewport(0, 0, viewport_size[0], viewport_size[1]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-overlay_extent[0], overlay_extent[0], -overlay_extent[1], overlay_extent[1], -1000, 1000);
    if (shaders_active) {
        static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        set_env_matrix(identity);
    }
    glEnable(GL_DEPTH_TEST);
    // GL writes depth only while the depth test is enabled, so it is on with a comparison that
    // passes everything.
    glDepthFunc(GL_ALWAYS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -1, 0);
    // At zoom 0 the world's side fills the height of the view, and each zoom step doubles it. With
    // world_size 1000 and an extent of 400, s is 0.8 and the terrain spans 800, from -400 to 400.
    float s = (float)exp2(zoom_option.value) * 2 / t->world_size * overlay_extent[1];
    glScalef(s, s, s);
    glTranslatef(-e.view_x, 0, -e.view_z);

    int level = ground_texture_level;
    // The level is a global, so it is overridden only for this draw and put back straight after.
    if (e.mode != MODE_DECALS) ground_texture_level = 6;
    draw_terrain(t);
    ground_texture_level = level;

    const SceneLighting& l = scene_lighting;
    const float sun[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float colour[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    // GL transforms a light position by the modelview matrix current at this call, so it must
    // follow the view transform above. The zero w makes the light directional.
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    // Statues need real depth comparison among themselves. Equal depths pass, so a surface that
    // coincides with wireframe lines drawn before it can still cover them.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);
    draw_statue_overlay();
    if (drawing && drawing->draw_statues) {
        const float eye[3] = {e.view_x, 1000, e.view_z};
        drawing->draw_statues(eye);
    }
    // The statue callback may leave texturing or lighting on, which would tint the flat-coloured
    // lines that follow.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    if (e.mode == MODE_STATUES && show_collidable_option.selected == 1) draw_collidable_spheres();
    glDisable(GL_ALPHA_TEST);
    // From here on drawing order alone decides what is on top, so symbols on the ground aren't
    // lost beneath terrain or statues.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mode_overlay(t, p);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    draw_editor_panel();
}
