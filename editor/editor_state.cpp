// The editor state, the panel's widget records, the view mathematics, and
// setting the editor up for a loaded track (with its edinfo) and releasing
// it again.
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "editor/editor.h"
#include "engine/engine_settings.h"
#include "engine/streams.h"
#include "track/terrain.h"
#include "track/track_loader.h"

// The one record shared by the key handler, the panel and the view mathematics. Its terrain
// pointer is set by editor_init and cleared by editor_free, so view_span and mark_track_edited
// test it before use.
EditorState editor_state;

namespace {
// A choice's value indexes its table, so the order matters, and the count in each widget record
// below must equal its table's length.
const char* const submode_names[] = {"Assign", "Raise Only", "Lower Only"};
const char* const segment_type_names[] = {"Line", "Curve"};
const char* const no_yes_names[] = {"No", "Yes"};
const char* const orientation_names[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* const level_names[] = {"Top", "Under Current", "Over Current", "Bottom"};
// Marks a widget that has not been drawn, so the mouse cannot hit it before the first frame.
constexpr WidgetRect NO_RECT = {-1, -1, -1, -1};
// The Tile number's maximum before a track set it.
constexpr double TILE_MAX_UNSET = 255;
}  // namespace

// The position in this table is the mode number: select_mode receives it from the panel, and the
// drawing loop compares it with e.mode.
ButtonWidget editor_mode_buttons[EDITOR_MODE_COUNT] = {
    {"Raise", NO_RECT},
    {"Lower", NO_RECT},
    {"Smooth", NO_RECT},
    {"Smudge", NO_RECT},
    {"Snap", NO_RECT},
    {"Gradient Linear Paint", NO_RECT},
    {"Gradient Linear Add", NO_RECT},
    {"Gradient Radial Paint", NO_RECT},
    {"Gradient Radial Add", NO_RECT},
    {"Gradient Placement", NO_RECT},
    {"Gradient Edit", NO_RECT},
    {"Timing Gate", NO_RECT},
    {"Billboards", NO_RECT},
    {"Statues", NO_RECT},
    {"Tilemap Edit", NO_RECT},
    {"Decals", NO_RECT},
};
ChoiceWidget submode_option = {"SubMode", submode_names, 3, 0, NO_RECT};
ButtonWidget save_button = {"Save", NO_RECT};
// After the label come value, step, minimum and maximum. Zoom -3 shows 8 times the world's size
// over the window's height, zoom 8 shows 1/256 of it.
NumberWidget zoom_option = {"Zoom", 1, 0.125, -3, 8, NO_RECT, 0, 0};
NumberWidget strength_option = {"Strength", 3, 0.25, -5, 5, NO_RECT, 0, 0};
NumberWidget focus_option = {"Focus", 0.5, 0.03125, 0, 1, NO_RECT, 0, 0};
NumberWidget radius_option = {"Radius", 64, 1, 1, 128, NO_RECT, 0, 0};
NumberWidget billboard_spacing_option = {"Spacing", 1, 0.25, 0.25, 1000, NO_RECT, 0, 0};
NumberWidget billboard_height_option = {"Height", 0, 0.25, -50, 50, NO_RECT, 0, 0};
ButtonWidget new_gradient_button = {"New Gradient", NO_RECT};
ButtonWidget copy_gradient_button = {"Copy Gradient", NO_RECT};
ChoiceWidget segment_type_option = {"Segment Type", segment_type_names, 2, 0, NO_RECT};
NumberWidget granularity_option = {"Granularity", 0, 0.0625, 0, 1, NO_RECT, 0, 0};
ButtonWidget set_from_terrain_button = {"Set From Terrain", NO_RECT};
ButtonWidget flatten_button = {"Flatten", NO_RECT};
ButtonWidget set_switch_point_button = {"Set AI Switch Point", NO_RECT};
ButtonWidget clear_switch_point_button = {"Clear AI Switch Point", NO_RECT};
// The maximum is replaced for each track in editor_init.
NumberWidget tile_option = {"Tile", 0, 1, 0, TILE_MAX_UNSET, NO_RECT, 0, 0};
ChoiceWidget show_collidable_option = {"Show Collidable", no_yes_names, 2, 0, NO_RECT};
ButtonWidget snap_to_gradient_button = {"Snap to Gradient", NO_RECT};
NumberWidget decal_spacing_option = {"Spacing", 0.75, 0.0625, 0.25, 4, NO_RECT, 0, 0};
ChoiceWidget orientation_option = {"Orientation", orientation_names, 5, 2, NO_RECT};
ChoiceWidget hide_different_option = {"Hide different", no_yes_names, 2, 0, NO_RECT};
ChoiceWidget decal_level_option = {"Level", level_names, 4, 2, NO_RECT};
ButtonWidget panel_area_widget = {"dummy", NO_RECT};

// The position is the widget number and must agree with the WIDGET_ constants: 16 mode buttons at
// 0 to 15, the submode at 16, on to the panel area at 39. A null pointer closes the list.
const WidgetRect* const editor_hit_list[EDITOR_WIDGET_COUNT + 1] = {
    &editor_mode_buttons[0].rect, &editor_mode_buttons[1].rect, &editor_mode_buttons[2].rect,
    &editor_mode_buttons[3].rect, &editor_mode_buttons[4].rect, &editor_mode_buttons[5].rect,
    &editor_mode_buttons[6].rect, &editor_mode_buttons[7].rect, &editor_mode_buttons[8].rect,
    &editor_mode_buttons[9].rect, &editor_mode_buttons[10].rect, &editor_mode_buttons[11].rect,
    &editor_mode_buttons[12].rect, &editor_mode_buttons[13].rect, &editor_mode_buttons[14].rect,
    &editor_mode_buttons[15].rect,
    &submode_option.rect, &save_button.rect, &zoom_option.rect, &strength_option.rect,
    &focus_option.rect, &radius_option.rect, &billboard_spacing_option.rect,
    &billboard_height_option.rect, &new_gradient_button.rect, &copy_gradient_button.rect,
    &segment_type_option.rect, &granularity_option.rect, &set_from_terrain_button.rect,
    &flatten_button.rect, &set_switch_point_button.rect, &clear_switch_point_button.rect,
    &tile_option.rect, &show_collidable_option.rect, &snap_to_gradient_button.rect,
    &decal_spacing_option.rect, &orientation_option.rect, &hide_different_option.rect,
    &decal_level_option.rect, &panel_area_widget.rect, nullptr,
};

// Keeps only the pointer, so the text must outlive the call: a literal or a buffer such as
// e.status_buffer, not a local array.
void set_status(const char* text) { editor_state.status_text = text; }

void mark_track_edited() {
    if (editor_state.terrain) editor_state.terrain->dirty = TERRAIN_CHANGED | TERRAIN_UNSAVED;
}

// ---- View mathematics ------------------------------------------------------------

float view_span() {
    const Terrain* t = editor_state.terrain;
    if (!t) return 0;
    // World units over the window's height. A world of 2048 gives 2048 at zoom 0, 1024 at zoom 1
    // and 4096 at zoom -1.
    return t->world_size / (float)exp2(zoom_option.value);
}

float pixel_size() {
    int h = viewport_size[1];
    // A span of 1024 in a window 512 high is 2 units per pixel. A window without height gives 0
    // instead of dividing by zero.
    return h > 0 ? view_span() / (float)h : 0.0f;
}

// One hundredth of the span, but at least one world unit: 10.24 for a span of 1024, and 1 for a
// span of 50.
float symbol_unit() { return fmaxf(view_span() * 0.01f, 1.0f); }

float pick_radius() { return symbol_unit() * 0.5f; }

// The option is in pixels, so the brush keeps its size on the screen while the world area it
// covers shrinks as the view zooms in.
float brush_radius() { return (float)radius_option.value * pixel_size(); }

// Converts in place: pixels go in, world x and z come out. The window's centre maps to view_x,
// view_z.
void screen_to_world(float p[2]) {
    float w = (float)viewport_size[0], h = (float)viewport_size[1];
    if (h <= 0) {
        p[0] = editor_state.view_x;
        p[1] = editor_state.view_z;
        return;
    }
    float v = view_span();
    // Both axes are divided by the height, which keeps the scale equal in x and z. At 1280 by 1024
    // with a span of 1024, pixel x 896 lies 256 units right of view_x.
    p[0] = (p[0] - w / 2) / h * v + editor_state.view_x;
    p[1] = (p[1] - h / 2) / h * v + editor_state.view_z;
}

void mouse_world(float p[2]) {
    p[0] = (float)mouse_pos[0];
    p[1] = (float)mouse_pos[1];
    screen_to_world(p);
}

// ---- edinfo --------------------------------------------------------------------------

namespace {

// The text after a keyword that ends in a blank or the line's end, else NULL.
const char* after_keyword(const char* line, const char* keyword) {
    size_t n = strlen(keyword);
    if (strncmp(line, keyword, n) != 0) return nullptr;
    // The strings matched over n characters, so line[n] is at worst the terminator. The test keeps
    // "add_points" from passing as "add_point".
    char c = line[n];
    if (c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return nullptr;
    return line + n;
}

// Reads count floats; 1 when all were read and finite.
int read_floats(const char** text, float* out, int count) {
    for (int k = 0; k < count; k++) {
        char* end;
        float v = strtof(*text, &end);
        // strtof also accepts "nan" and "inf", which are refused here. On failure the values read
        // so far remain in out, so callers must not use them.
        if (end == *text || !isfinite(v)) return 0;
        out[k] = v;
        *text = end;
    }
    return 1;
}

}  // namespace

// Lines depend on their order: add_gradient creates and selects a gradient, and each add_point
// extends the selected one. "add_point 1 10 2.5" appends a curve point at distance 10. Lines with
// other keywords or missing numbers are ignored.
void read_edinfo_line(const char* line) {
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n' || *line == '\v' || *line == '\f')
        line++;
    if (const char* rest = after_keyword(line, "add_gradient")) {
        float v[4];
        // All four numbers are read before anything is created, so a malformed line leaves no
        // gradient behind.
        if (!read_floats(&rest, v, 4)) return;
        new_gradient();
        Gradient* g = selected_gradient_record();
        if (!g) return;
        // The profile is emptied so that it consists only of the add_point lines that follow.
        clear_profile(g);
        g->x0 = v[0], g->z0 = v[1], g->x1 = v[2], g->z1 = v[3];
        return;
    }
    if (const char* rest = after_keyword(line, "add_point")) {
        char* end;
        long type = strtol(rest, &end, 10);
        // No digits were found, so the line is dropped.
        if (end == rest) return;
        rest = end;
        float v[2];
        if (!read_floats(&rest, v, 2)) return;
        Gradient* g = selected_gradient_record();
        if (!g) return;
        // Distances must ascend: a point not beyond the last one is dropped.
        if (g->points.count > 0 &&
            !(v[0] > grow_array_items<ProfilePoint>(&g->points)[g->points.count - 1].distance))
            return;
        // Type 1 makes a curve; every other number becomes a line.
        append_profile_point(g, v[0], v[1], type == 1 ? SEGMENT_CURVE : SEGMENT_LINE);
    }
}

// Passes on complete lines only. A line that does not fit the buffer arrives in pieces, and all of
// them are dropped, since a cut number could still parse as a valid but different one.
void read_edinfo_stream(Stream* s) {
    char line[EDINFO_LINE_BYTES];
    bool skipping = false;   // inside a line longer than the buffer
    while (read_line(s, line, sizeof line)) {
        size_t n = strlen(line);
        bool whole = n > 0 && line[n - 1] == '\n';
        if (!whole && peek_char(s) < 0) whole = true;   // the last line without an end
        if (skipping) {
            // The piece with the line end is the tail of the long line: it ends the skipping but
            // is dropped too.
            if (whole) skipping = false;
            continue;
        }
        if (!whole) {
            skipping = true;
            continue;
        }
        read_edinfo_line(line);
    }
}

namespace {

void read_edinfo() {
    if (!track_folder) return;
    char name[1100];
    snprintf(name, sizeof name, "@%s/edinfo", track_folder);
    Stream* s = open_stream(name, "rb");
    // A track without edinfo is normal and simply starts with no gradients.
    if (!s) return;
    read_edinfo_stream(s);
    close_stream(s);
}

void free_gradients() {
    GrowArray& list = editor_state.gradients;
    for (int k = 0; k < list.count; k++) {
        Gradient* g = grow_array_item<Gradient>(&list, k);
        // The points and types are reached through the list, so they go before the list itself.
        grow_array_free(&g->points);
        grow_array_free(&g->types);
    }
    grow_array_free(&list);
}

// The leading pure tile types: the materials the Tile number chooses from.
int material_count(const Terrain* t) {
    int k = 0;
    while (k < t->tile_count) {
        int code = t->blend_codes[k];
        // Bits 16 to 23 and 8 to 15 must both equal the tile's own index. At index 2 the code
        // 0x020200 counts, while 0x020100 ends the run.
        if (((code >> 16) & 0xff) != k || ((code >> 8) & 0xff) != k) break;
        k++;
    }
    return k;
}

}  // namespace

// Needs a terrain that is not null. A second call without a release first frees the earlier
// track's data, so nothing is leaked between tracks.
void editor_init(VelkWindow* window, Terrain* terrain) {
    EditorState& e = editor_state;
    if (e.initialised) editor_free();
    e.held_button = 0;
    e.pan_drag = 0;
    // The next hover test looks afresh, wherever the mouse is.
    e.hover_mouse_x = INT_MIN;
    e.window = window;
    e.terrain = terrain;
    e.anchor_x = e.anchor_z = -1;
    // The view starts centred on the world.
    e.view_x = e.view_z = terrain->world_size * 0.5f;
    e.stroke_ticks = 0;
    e.mode = MODE_RAISE;
    // -1 stands for nothing selected.
    e.selected_gradient = e.selected_gate = e.selected_point = e.placed_billboard = -1;
    e.selected_billboard = e.selected_statue = e.current_decal = 0;
    grow_array_init(&e.gradients, sizeof(Gradient));
    grow_array_init(&e.selected_decals, sizeof(int));
    // The cast comes first so that the product is computed in size_t and cannot overflow an int.
    size_t samples = (size_t)terrain->grid_size * terrain->grid_size;
    clear_undo_ring();
    // Three bytes per height sample; the normal map copy exists only if the terrain has such a
    // map.
    e.newest_shading = (uint8_t*)alloc_or_die(samples * 3);
    e.newest_normal_map = terrain->normal_map ? (uint8_t*)alloc_or_die(samples * 3) : nullptr;
    e.stroke_heights = (float*)alloc_or_die(samples * sizeof(float));
    e.initialised = 1;
    e.snapshot_pending = 1;
    set_status("OK");
    // Taken after the buffers are allocated and before any edit, so it starts from the track as
    // loaded.
    take_undo_snapshot();
    int materials = material_count(terrain);
    // 8 materials give a maximum of 7. The clamp below matters when the number was left high by a
    // track with more materials.
    tile_option.max = materials > 0 ? materials - 1 : 0;
    if (tile_option.value > tile_option.max) tile_option.value = tile_option.max;
    // Gradients from the file go through the same new_gradient as the button, so the status and
    // the dirty flags are reset afterwards and loading does not count as an edit.
    read_edinfo();
    set_status("OK");
    terrain->dirty = 0;
}

// Does nothing when the editor is not set up, so repeated calls are harmless. Clearing initialised
// at the end makes editor_key and draw_editor_panel return at once.
void editor_free() {
    EditorState& e = editor_state;
    if (!e.initialised) return;
    free(e.stroke_heights);
    e.stroke_heights = nullptr;
    clear_undo_ring();
    free(e.newest_shading);
    // May be null when the terrain had no normal map, which free accepts.
    free(e.newest_normal_map);
    e.newest_shading = e.newest_normal_map = nullptr;
    free_gradients();
    grow_array_free(&e.selected_decals);
    e.terrain = nullptr;
    e.initialised = 0;
}
