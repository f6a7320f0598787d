// Drawing the tool panel down the left edge of the window: the mode
// buttons, the shared settings, the rows of the current mode, the read-outs
// and the status line.  Drawing records every widget's rectangle (hidden
// ones get -1, so the mouse cannot hit them) and sets the panel's empty
// area (widget 39).
#include <GL/gl.h>
#include <math.h>
#include <stdio.h>

#include "editor/editor.h"
#include "engine/engine_settings.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"
#include "track/art_services.h"

namespace {

constexpr float PANEL_UNITS = 64;       // units over the window's height
constexpr float PANEL_WIDTH = 21;       // the shaded background
constexpr float PANEL_FADE = 0.25f;     // its fading edge
constexpr float ROW_WIDTH = 20;
// The fullest case, gradient edit with its slope row, has 33 rows: 24 shared, 7 of the mode and 2
// at the end. At 1.5 units each they take 49.5 of the 64 units.
constexpr float ROW_STEP = 1.5f;
constexpr float MARGIN = 0.5f;
constexpr float SPLIT = 0.5f;           // label share of a choice or number row

// Where the next row goes and how panel units map to the window. The row helpers hand both to the
// widget drawing calls and then step down, so rows must be drawn from top to bottom.
struct PanelCursor {
    float pos[2];
    float scale[2];
};

// The step is negative because y grows upwards in the text frame. One row is 1.5 units down.
void next_row(PanelCursor* c, float rows = 1) { move_cursor(c->pos, c->scale, 0, -ROW_STEP * rows); }

// The number passed must be the widget's place in editor_hit_list, otherwise a different row
// lights up than the one that takes the click.
bool hovered(int widget) { return editor_state.hovered_widget == widget; }

// Labels have no widget record, so no rectangle is kept for them and the mouse meets only the
// panel area there. The cursor still moves on, which keeps the following widgets in line.
void label_row(PanelCursor* c, const char* text) {
    const WidgetColours& plain = widget_style.plain_colours;
    draw_label(text, plain.foreground, plain.background, ROW_WIDTH, 0);
    next_row(c);
}

void button_row(PanelCursor* c, ButtonWidget* b, int widget) {
    draw_button(b, hovered(widget), c->pos, c->scale, ROW_WIDTH, 0);
    next_row(c);
}
void number_row(PanelCursor* c, NumberWidget* n, int widget) {
    draw_number(n, hovered(widget), c->pos, c->scale, ROW_WIDTH, 0, SPLIT);
    next_row(c);
}
void choice_row(PanelCursor* c, ChoiceWidget* ch, int widget) {
    draw_choice(ch, hovered(widget), c->pos, c->scale, ROW_WIDTH, 0, SPLIT);
    next_row(c);
}

// The selected gate's standing in the lap sequences.
const char* switch_point_text() {
    int gate = editor_state.selected_gate;
    bool plain = false, uncounted = false;
    // Without a lap sequence or a selected gate the loop does not run, both flags stay false and
    // the last text is returned. With gate 2, entries 2 and 2 + LAP_UNCOUNTED set both flags and
    // give "Mixed".
    for (int k = 0; lap_sequence && gate >= 0 && k < first_lap_length + normal_lap_length; k++) {
        plain |= lap_sequence[k] == gate;
        uncounted |= lap_sequence[k] == gate + LAP_UNCOUNTED;
    }
    if (plain && uncounted) return "Switch Point: Mixed";
    if (uncounted) return "Switch Point: No";
    if (plain) return "Switch Point: Yes";
    return "Gate not referenced";
}

// Draws the rows of the current mode only. A widget added here also belongs in mode_widgets;
// otherwise its old rectangle stays hittable after the mode changes.
void mode_rows(PanelCursor* c) {
    EditorState& e = editor_state;
    char text[160];
    switch (e.mode) {
    case MODE_BILLBOARDS: {
        number_row(c, &billboard_spacing_option, WIDGET_BILLBOARD_SPACING);
        number_row(c, &billboard_height_option, WIDGET_HEIGHT);
        const Billboard* b = grow_array_item<Billboard>(&track_billboards, e.selected_billboard);
        // Both the billboard and its texture may be absent, in which case the row reads "[none]".
        const char* name = b && b->texture ? art_texture_name(b->texture) : nullptr;
        label_row(c, name ? name : "[none]");
        break;
    }
    case MODE_GRADIENT_PLACEMENT:
        button_row(c, &new_gradient_button, WIDGET_NEW_GRADIENT);
        button_row(c, &copy_gradient_button, WIDGET_COPY_GRADIENT);
        if (const Gradient* g = selected_gradient_record()) {
            snprintf(text, sizeof text, "Length: %.2f", gradient_length(g));
            label_row(c, text);
        }
        break;
    case MODE_GRADIENT_EDIT: {
        choice_row(c, &segment_type_option, WIDGET_SEGMENT_TYPE);
        number_row(c, &granularity_option, WIDGET_GRANULARITY);
        // An empty row sets the point's settings apart from the buttons for the whole gradient.
        next_row(c, 1);
        button_row(c, &set_from_terrain_button, WIDGET_SET_FROM_TERRAIN);
        button_row(c, &flatten_button, WIDGET_FLATTEN);
        const Gradient* g = selected_gradient_record();
        // The selection may be -1 or lie past the end of the gradient now selected, so it is
        // checked against this gradient's points before indexing.
        if (g && e.selected_point >= 0 && e.selected_point < g->points.count) {
            // A slope belongs to the segment from this point to the next. With 4 points, 0 to 2
            // show one and point 3 shows only its height.
            if (e.selected_point < g->points.count - 1) {
                snprintf(text, sizeof text, "Slope: %.3f", profile_slope(e.selected_point));
                label_row(c, text);
            }
            snprintf(text, sizeof text, "Height: %.2f",
                     grow_array_items<ProfilePoint>(&g->points)[e.selected_point].height);
            label_row(c, text);
        }
        break;
    }
    case MODE_TIMING_GATE:
        label_row(c, switch_point_text());
        button_row(c, &set_switch_point_button, WIDGET_SET_SWITCH_POINT);
        button_row(c, &clear_switch_point_button, WIDGET_CLEAR_SWITCH_POINT);
        break;
    case MODE_TILEMAP_EDIT:
        number_row(c, &tile_option, WIDGET_TILE);
        break;
    case MODE_STATUES:
        choice_row(c, &show_collidable_option, WIDGET_SHOW_COLLIDABLE);
        button_row(c, &snap_to_gradient_button, WIDGET_SNAP_TO_GRADIENT);
        break;
    case MODE_DECALS:
        number_row(c, &decal_spacing_option, WIDGET_DECAL_SPACING);
        choice_row(c, &orientation_option, WIDGET_ORIENTATION);
        choice_row(c, &hide_different_option, WIDGET_HIDE_DIFFERENT);
        choice_row(c, &decal_level_option, WIDGET_LEVEL);
        break;
    default:
        break;
    }
}

// The widgets only some modes show: hidden before each frame.
WidgetRect* const mode_widgets[] = {
    &billboard_spacing_option.rect, &billboard_height_option.rect, &new_gradient_button.rect,
    &copy_gradient_button.rect,     &segment_type_option.rect,     &granularity_option.rect,
    &set_from_terrain_button.rect,  &flatten_button.rect,          &set_switch_point_button.rect,
    &clear_switch_point_button.rect, &tile_option.rect,            &show_collidable_option.rect,
    &snap_to_gradient_button.rect,  &decal_spacing_option.rect,    &orientation_option.rect,
    &hide_different_option.rect,    &decal_level_option.rect,
};

}  // namespace

// Has to run each frame for hovering to work, since it renews the rectangles that
// editor_hover_test reads. It hides the mode widgets, draws the shared rows, then lets mode_rows
// put back those in use.
void draw_editor_panel() {
    EditorState& e = editor_state;
    if (!e.initialised) return;
    int height = viewport_size[1];
    // Pixels per panel unit: a window 768 high gives 12, so a row 20 units wide is 240 pixels.
    float unit = height / PANEL_UNITS;
    // The three bits cover what is changed below: the enable switches, the current colour and the
    // blend function. glPopAttrib restores them for the caller.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    begin_text_frame(PANEL_UNITS);
    // The frame's origin is the bottom of the top line; the window spans
    // 1 unit above it to 63 below.
    fill_quad(0, 0, 0, 0.5f, 0, 1, PANEL_WIDTH, 1 - PANEL_UNITS);
    // The strip needs blending because its alpha runs from 0.5 at the panel's edge to 0 a quarter
    // unit further right.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(PANEL_WIDTH, 1);
    glVertex2f(PANEL_WIDTH, 1 - PANEL_UNITS);
    glColor4f(0, 0, 0, 0);
    glVertex2f(PANEL_WIDTH + PANEL_FADE, 1 - PANEL_UNITS);
    glVertex2f(PANEL_WIDTH + PANEL_FADE, 1);
    glEnd();
    glDisable(GL_BLEND);
    // Makes the gaps between rows count as a widget, so a click there does not start a stroke in
    // the view behind the panel.
    panel_area_widget.rect = {0, 0, (int)(ROW_WIDTH * unit), height};
    // Must come before mode_rows, which records new rectangles for the widgets it draws.
    for (WidgetRect* r : mode_widgets) hide_widget(r);

    PanelCursor c = {{0, -1}, {unit, -unit}};
    move_cursor(c.pos, c.scale, MARGIN, -MARGIN);
    for (int k = 0; k < EDITOR_MODE_COUNT; k++) {
        // The button is lit for the current mode as well as under the mouse.
        draw_button(&editor_mode_buttons[k], k == e.mode || hovered(k), c.pos, c.scale, ROW_WIDTH, 0);
        next_row(&c);
    }
    choice_row(&c, &submode_option, WIDGET_SUBMODE);
    button_row(&c, &save_button, WIDGET_SAVE);
    number_row(&c, &zoom_option, WIDGET_ZOOM);
    number_row(&c, &strength_option, WIDGET_STRENGTH);
    number_row(&c, &focus_option, WIDGET_FOCUS);
    number_row(&c, &radius_option, WIDGET_RADIUS);
    char text[160];
    // The radius in world units, then the same scaled by focus: 64 pixels at one unit per pixel
    // with focus 0.5 reads "64.00 (32.00)".
    float r = brush_radius();
    snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", r, r * focus_option.value);
    label_row(&c, text);
    // The option is an exponent: 3 shows 8.000 and -5 shows 0.031.
    snprintf(text, sizeof text, "Actual Strength: %.3f", exp2(strength_option.value));
    label_row(&c, text);
    mode_rows(&c);
    float p[2];
    mouse_world(p);
    // The order is x, ground height, z; the height reads 0 when there is no terrain.
    snprintf(text, sizeof text, "%.2f %.2f %.2f", p[0], e.terrain ? height_grid_sample(e.terrain, p[0], p[1]) : 0.0f,
             p[1]);
    label_row(&c, text);
    label_row(&c, e.status_text ? e.status_text : "");
    end_frame();
    glPopAttrib();
}
