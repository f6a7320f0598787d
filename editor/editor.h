// The track editor: one editor state over the loaded Terrain and the
// track's object lists, the tool panel of 40 widgets, the key handler the
// main loop feeds while the editor view is shown, the per-tick update that
// runs the height brushes, Snap and tile painting, the gradients (ramps with
// a height profile), the undo ring of height states, saving the track and
// the editor's own files (edinfo, track.pov).
//
// Units are the Terrain's (feet); world x grows to the right of the view and
// world z downwards.  Everything runs on the main thread (the undo ring
// packs and unpacks its bands on helper threads it joins before returning)
// and headless: the editor reads the mouse from mouse_pos and the window
// from viewport_size (engine/engine_settings.h) and the panel's rectangles
// from its widgets, which the drawing sets each frame (tests set them
// themselves).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/core_utils.h"
#include "engine/widgets.h"

struct VelkWindow;
struct Terrain;
struct Stream;

// Tool modes, in the order of the mode buttons.
enum EditorMode {
    MODE_RAISE, MODE_LOWER, MODE_SMOOTH, MODE_SMUDGE, MODE_SNAP,
    MODE_GRADIENT_LINEAR_PAINT, MODE_GRADIENT_LINEAR_ADD,
    MODE_GRADIENT_RADIAL_PAINT, MODE_GRADIENT_RADIAL_ADD,
    MODE_GRADIENT_PLACEMENT, MODE_GRADIENT_EDIT, MODE_TIMING_GATE,
    MODE_BILLBOARDS, MODE_STATUES, MODE_TILEMAP_EDIT, MODE_DECALS,
    EDITOR_MODE_COUNT
};

// Panel widgets, in the order of editor_hit_list.
enum EditorWidget {
    WIDGET_SUBMODE = 16, WIDGET_SAVE, WIDGET_ZOOM, WIDGET_STRENGTH, WIDGET_FOCUS,
    WIDGET_RADIUS, WIDGET_BILLBOARD_SPACING, WIDGET_HEIGHT, WIDGET_NEW_GRADIENT,
    WIDGET_COPY_GRADIENT, WIDGET_SEGMENT_TYPE, WIDGET_GRANULARITY,
    WIDGET_SET_FROM_TERRAIN, WIDGET_FLATTEN, WIDGET_SET_SWITCH_POINT,
    WIDGET_CLEAR_SWITCH_POINT, WIDGET_TILE, WIDGET_SHOW_COLLIDABLE,
    WIDGET_SNAP_TO_GRADIENT, WIDGET_DECAL_SPACING, WIDGET_ORIENTATION,
    WIDGET_HIDE_DIFFERENT, WIDGET_LEVEL, WIDGET_DUMMY, EDITOR_WIDGET_COUNT
};

enum {
    UNDO_SLOTS = 8,
    UNDO_BANDS = 4,             // bands of rows packed side by side
    HELD_WIDGET = 0x10000,      // held_button: pressed on widget (low bits)
    HELD_IN_VIEW = 1,
    SEGMENT_LINE = 0,
    SEGMENT_CURVE = 1,
    EDINFO_LINE_BYTES = 1000,
    BRUSH_PACE_TICKS = 32,      // a held brush applies every 32nd tick
    SNAP_PACE_TICKS = 16,
};

// SubMode choices.
enum { SUBMODE_ASSIGN, SUBMODE_RAISE_ONLY, SUBMODE_LOWER_ONLY };

// Profile point of a gradient: a height over the stroke-start surface at a
// distance from the start point.
struct ProfilePoint {
    float distance;
    float height;
};

// A ramp: a line from (x0, z0) to (x1, z1) and a height profile over the
// distance from the start.  points (ProfilePoint) and types (uint8_t, the
// segment from point k to k + 1) always have the same count; distances
// ascend strictly.
struct Gradient {
    float x0, z0, x1, z1;
    GrowArray points;
    GrowArray types;
};

// One state of the ring.  The newest state is held whole in
// stroke_heights, newest_shading and newest_normal_map; every slot holds
// what takes its state back to the one before it: the box of samples that
// differ (i0 > i1 when none) and those samples' older values, packed
// (against the newer values, split into byte planes, deflated), one stream
// for each of UNDO_BANDS bands of the box's rows.
struct UndoSlot {
    int i0, j0, i1, j1;
    unsigned char* packed[UNDO_BANDS];
    size_t packed_bytes[UNDO_BANDS];
};

struct EditorState {
    int hovered_widget;
    char status_buffer[112];
    int hover_mouse_x, hover_mouse_y;
    VelkWindow* window;
    Terrain* terrain;
    float* stroke_heights;          // S x S: heights of the newest undo state
    int snapshot_pending;
    float view_x, view_z;           // world point at the view's centre
    int held_button;                // 0, HELD_IN_VIEW or HELD_WIDGET | widget
    int pan_drag;
    int stroke_ticks;
    float pan_last_x, pan_last_y;
    float anchor_x, anchor_z;       // anchor_x < 0: none
    int mode;
    int selected_gate;
    int drag_kind;
    float smudge_x, smudge_z;
    GrowArray gradients;            // of Gradient
    int selected_point;
    int selected_gradient;
    int selected_billboard;
    int placed_billboard;
    int selected_statue;
    int current_decal;
    GrowArray selected_decals;      // of int
    UndoSlot undo_slots[UNDO_SLOTS];
    int undo_next;
    int undo_count;
    const char* status_text;
    // The newest state's shading and normal map (S x S x 3 each; the normal
    // map only when the terrain has one).
    uint8_t* newest_shading;
    uint8_t* newest_normal_map;
    int initialised;
};
extern EditorState editor_state;

// ---- The panel ---------------------------------------------------------------

extern ButtonWidget editor_mode_buttons[EDITOR_MODE_COUNT];
extern ChoiceWidget submode_option;
extern ButtonWidget save_button;
extern NumberWidget zoom_option, strength_option, focus_option, radius_option;
extern NumberWidget billboard_spacing_option, billboard_height_option;
extern ButtonWidget new_gradient_button, copy_gradient_button;
extern ChoiceWidget segment_type_option;
extern NumberWidget granularity_option;
extern ButtonWidget set_from_terrain_button, flatten_button;
extern ButtonWidget set_switch_point_button, clear_switch_point_button;
extern NumberWidget tile_option;
extern ChoiceWidget show_collidable_option;
extern ButtonWidget snap_to_gradient_button;
extern NumberWidget decal_spacing_option;
extern ChoiceWidget orientation_option, hide_different_option, decal_level_option;
extern ButtonWidget panel_area_widget;      // widget 39: the panel's empty area
// The 40 rectangles in widget order, then NULL.
extern const WidgetRect* const editor_hit_list[EDITOR_WIDGET_COUNT + 1];

// Draws the panel over the current frame (the overlay's projection set) and
// records the widgets' rectangles; the editor view's top-down picture is
// drawn before it.
void draw_editor_panel();

// ---- Set-up, keys, tick --------------------------------------------------------

void editor_init(VelkWindow* window, Terrain* terrain);
void editor_free();
// 1 when the editor consumed the event, 0 when the main loop handles it.
int editor_key(int code, int pressed);
void editor_widget_action(int code);
void editor_update();
// Finds the widget under the mouse when the mouse moved since the last test.
void editor_hover_test();
// Reads one line of an edinfo file (without a line end or with one).
void read_edinfo_line(const char* line);
// Reads an open edinfo stream to its end, line by line; lines longer than
// EDINFO_LINE_BYTES - 2 are skipped whole.
void read_edinfo_stream(Stream* s);
// The status for a key echo or an action.
void set_status(const char* text);
// Flags the terrain changed and unsaved after an edit of the track.
void mark_track_edited();

// ---- View mathematics ------------------------------------------------------------

// World units shown over the window's height: world_size / 2^Zoom.
float view_span();
// World units per pixel (0 while the window has no height).
float pixel_size();
float symbol_unit();
float pick_radius();
// The brush radius in world units: Radius pixels.
float brush_radius();
// How many doublings of the terrain's cell make the Snap cell: the smallest
// k >= 0 with cell_size x 2^k not below 2^strength (at most 30).  The Snap
// tool writes that block and the view outlines it.
int snap_shift(float cell_size, double strength);
// Pixel (p[0], p[1]) to world (x, z) in place.
void screen_to_world(float p[2]);
// The mouse in world units.
void mouse_world(float p[2]);

// ---- Gradients --------------------------------------------------------------------

// The selected gradient, or NULL.
Gradient* selected_gradient_record();
float gradient_length(const Gradient* g);
float profile_value(float t);
float profile_segment_value(int i, float x);
float profile_slope(int k);
float linear_gradient_height(float x, float z);
float radial_gradient_height(float x, float z);
float stroke_height_coarse(const Terrain* terrain, int k, int i, int j);
float stroke_height_coarse_at(const Terrain* terrain, int k, float x, float z);
void press_gradient_point();
void new_gradient();
void flatten_gradient();
// Appends a point with its type byte to g; both or neither.
int append_profile_point(Gradient* g, float distance, float height, int type);
void clear_profile(Gradient* g);

// ---- Undo ring and saving -------------------------------------------------------

// Frees every slot's packed delta and empties the ring.
void clear_undo_ring();
void take_undo_snapshot();
void snapshot_if_pending();
// Posts "OK" and takes the snapshot an edit left pending: the editor does
// this at each press and release of a height tool, a change of mode, the
// 'u' key and before an undo.
void settle_edit();
void undo_last_edit();
// Every writer; "Saved!" only when all succeeded.  1 when saved.
int save_track();
// Bytes the ring holds beside stroke_heights.
size_t undo_ring_bytes();

// ---- Editor files -----------------------------------------------------------------

// 1 when edinfo was written whole.
int save_edinfo();
// 1 when track.pov was written whole.
int export_pov();
void pov_identifier(Stream* stream, const char* name);

// ---- Stroke samples ------------------------------------------------------------------

// The samples a stroke of radius r from (x0, z0) to (x1, z1) can reach,
// clamped to the grid.
struct SampleBox {
    int i0, j0, i1, j1;
};
SampleBox stroke_box(const Terrain* t, float x0, float z0, float x1, float z1, float r);

// ---- Tile painting and gradient panel operations ----------------------------------

void paint_tiles(float x0, float z0, float x1, float z1, float radius);
void pick_tile_for_corners(Terrain* terrain, int tx, int tz, int material, int mask);
void copy_gradient();
void set_segment_type();
void set_gradient_from_terrain();
void snap_statue_to_gradient();

// Distance from q to the segment p0-p1 (to p1 for a zero-length one).
float segment_distance(float qx, float qz, float p0x, float p0z, float p1x, float p1z);
