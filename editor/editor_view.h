// The editor view: the track from straight above with its statues and the
// current mode's symbols, under the tool panel.
#pragma once

// What the editor view borrows from the front end, which draws the
// statues; set once at start-up (none: no statues drawn).
struct EditorDrawing {
    void (*draw_statues)(const float eye[3]);
};
void set_editor_drawing(const EditorDrawing* table);

// One editor frame, between the begin and end of the frame.
void draw_editor();

// The side of the Snap cell: the smallest cell_size x 2^k (k >= 0) not
// below 2^strength.
float snap_cell_side(float cell_size, double strength);

// The primitives, in the ground plane (y = 0) of the current transform and
// the current colour.
void draw_ring(float x, float z, float radius, float width);
void draw_object_symbol(float radius, float length, float width);
